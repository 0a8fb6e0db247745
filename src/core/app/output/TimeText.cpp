#include "core/app/output/TimeText.h"

#include <QRegularExpression>

#include <algorithm>

QString LrcTime(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

QString ClockTime(qint64 ms, QChar decimal) {
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(decimal)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

namespace {
// Digits after the decimal point as ms: "5" -> 500, "50" -> 500, "504" -> 504.
qint64 fractionMs(QStringView digits) {
    qint64 value = 0;
    int places = 0;
    for (const QChar c : digits.left(3)) {
        value = value * 10 + c.digitValue();
        ++places;
    }
    while (places++ < 3)
        value *= 10;
    return value;
}
// Minutes are capped so that no time of a file can overflow on its way to ms.
constexpr qint64 kMaxMinutes = 100'000'000;
} // namespace

std::optional<qint64> ParseLrcTime(QStringView text) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,9}):(\d{1,2})(?:[.:](\d{1,3}))?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed().toString());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 minutes = m.capturedView(1).toLongLong();
    const qint64 seconds = m.capturedView(2).toLongLong();
    if (seconds > 59 || minutes > kMaxMinutes)
        return std::nullopt;
    return (minutes * 60 + seconds) * 1000 + fractionMs(m.capturedView(3));
}

std::optional<qint64> ParseClockTime(QStringView text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:(\d{1,9}):)?(\d{1,2}):(\d{1,2})[,.](\d{1,3})$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed().toString());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 hours = m.capturedView(1).isEmpty() ? 0 : m.capturedView(1).toLongLong();
    const qint64 minutes = m.capturedView(2).toLongLong();
    const qint64 seconds = m.capturedView(3).toLongLong();
    if (minutes > 59 || seconds > 59 || hours > kMaxMinutes / 60)
        return std::nullopt;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + fractionMs(m.capturedView(4));
}
