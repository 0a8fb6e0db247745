#include "core/app/output/TimeText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Writes n in decimal with at least width digits (zeros in front) and returns the end. Times are
// written for every word of every output, so they are put together here rather than with
// QString::arg, which parses its pattern and makes a string for every field.
char* putNumber(char* at, qint64 n, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count < width)
        digits[count++] = '0';
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

} // namespace

QString LrcTime(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    char text[64];
    char* at = putNumber(text, ms / 60000, 2);
    *at++ = ':';
    at = putNumber(at, ms / 1000 % 60, 2);
    *at++ = '.';
    at = putNumber(at, ms % 1000 / 10, 2);
    return QString::fromLatin1(text, at - text);
}

QString ClockTime(qint64 ms, QChar decimal) {
    ms = std::max<qint64>(ms, 0);
    char text[64];
    char* at = putNumber(text, ms / 3600000, 2);
    *at++ = ':';
    at = putNumber(at, ms / 60000 % 60, 2);
    *at++ = ':';
    at = putNumber(at, ms / 1000 % 60, 2);
    const qsizetype decimalAt = at - text;
    *at++ = '.';
    at = putNumber(at, ms % 1000, 3);
    QString time = QString::fromLatin1(text, at - text);
    time[decimalAt] = decimal;
    return time;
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
