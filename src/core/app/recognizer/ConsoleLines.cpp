/*
 * Reads whisper-cli's console lines. Segment lines "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text" give
 * times and text, and the "main: processing" line gives the audio length in seconds.
 * ProgressPosition turns a segment end and that length into a percentage. TranscriptOfConsoleLines
 * sends each line first to the segment reader and then to the duration reader. Fields that do not
 * parse read as 0 or as no result rather than raising an error.
 */
#include "core/app/recognizer/ConsoleLines.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Text that is not an integer reads as 0, so a damaged field adds nothing to the sum.
int twoDigits(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The C locale keeps "." as the decimal point whatever the user's locale. Unparsable text, NaN and
// infinities all give 0.
double parsePointNumber(QStringView text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// The number before the first " sec", back to the preceding space.
double plainDuration(const QString& line) {
    const qsizetype secAt = line.indexOf(QLatin1String(" sec"));
    if (secAt < 0)
        return 0.0;
    // The search runs back from just before " sec" to the blank ahead of the number, so "... 12.5
    // sec" gives "12.5". With no blank before it, the result is 0.
    const qsizetype spaceAt = line.lastIndexOf(QLatin1Char(' '), secAt - 1);
    if (spaceAt < 0)
        return 0.0;
    return parsePointNumber(QStringView(line).sliced(spaceAt + 1, secAt - spaceAt - 1));
}

} // namespace

double ParseDurationLine(const QString& ALine) {
    if (!ALine.startsWith(QLatin1String("main: processing")))
        return 0.0;
    static const QRegularExpression group(
        QStringLiteral("\\([0-9]+ samples, ([0-9]+(?:\\.[0-9]+)?) sec\\)"));
    QRegularExpressionMatch last;
    // Only the last match is kept, since a look-alike group in the path comes earlier in the line.
    for (auto it = group.globalMatch(ALine); it.hasNext();)
        last = it.next();
    if (last.hasMatch())
        return parsePointNumber(last.capturedView(1));
    return plainDuration(ALine);
}

double ParseSegmentEnd(const QString& line) {
    const qsizetype a = line.indexOf(QStringLiteral("--> "));
    if (a < 0)
        return 0.0;
    const qsizetype b = line.indexOf(QLatin1Char(']'));
    const qsizetype start = a + 4;
    // The time must lie between "--> " and the first "]"; a "]" before the arrow leaves nothing to
    // read.
    if (b < 0 || start >= b)
        return 0.0;
    const QStringView t = QStringView(line).mid(start, b - start);
    // Exactly 12 characters, "hh:mm:ss.mmm". For example "00:01:02.500" gives 62.5 seconds.
    if (t.size() != 12)
        return 0.0;
    const int hours = twoDigits(t.mid(0, 2));
    const int minutes = twoDigits(t.mid(3, 2));
    const int seconds = twoDigits(t.mid(6, 2));
    const int millis = twoDigits(t.mid(9, 3));
    return hours * 3600.0 + minutes * 60.0 + seconds + millis / 1000.0;
}

int RoundHalfEven(double value) {
    // std::nearbyint rounds in the current floating-point rounding mode, which by default is to
    // nearest with halves to even.
    return static_cast<int>(std::nearbyint(value));
}

std::optional<int> ProgressPosition(double segmentEnd, double duration) {
    // Written as a negation so that a NaN duration also counts as unknown.
    if (!(duration > 0.0))
        return std::nullopt;
    // For example, a segment ending at 30 s of 120 s gives 25. A last segment reaching past the
    // reported length is held at 100.
    double p = segmentEnd / duration * 100.0;
    if (p > 100.0)
        p = 100.0;
    return RoundHalfEven(p);
}

std::optional<TTranscriptSegment> ParseSegmentLine(const QString& line) {
    // "[00:00:01.000 --> 00:00:03.500]   text": whisper-cli puts two blanks after the bracket,
    // then the segment's own text with its leading blank.
    if (!line.startsWith(QLatin1Char('[')) || line.size() < 31 || line.at(30) != QLatin1Char(']') ||
        QStringView(line).mid(13, 5) != QLatin1String(" --> "))
        return std::nullopt;
    // Fixed columns: the start time at 1..12, " --> " at 13..17, the end time at 18..29, "]" at 30
    // and text from 31.
    const auto ms = [&line](qsizetype at) -> std::optional<qint64> {
        const QStringView t = QStringView(line).mid(at, 12);
        if (t[2] != QLatin1Char(':') || t[5] != QLatin1Char(':') || t[8] != QLatin1Char('.'))
            return std::nullopt;
        qint64 value = 0;
        // The nine digits are read as one number, hhmmssmmm. For example "01:02:03.456" gives
        // 10203456, which splits into 1 h, 2 min, 3 s and 456 ms, or 3723456 ms.
        for (const qsizetype i : {0, 1, 3, 4, 6, 7, 9, 10, 11}) {
            if (!t[i].isDigit())
                return std::nullopt;
            value = value * 10 + t[i].digitValue();
        }
        // hhmmssmmm as digits -> ms
        const qint64 hours = value / 10000000;
        const qint64 minutes = value / 100000 % 100;
        const qint64 seconds = value / 1000 % 100;
        return ((hours * 60 + minutes) * 60 + seconds) * 1000 + value % 1000;
    };
    const std::optional<qint64> start = ms(1);
    const std::optional<qint64> end = ms(18);
    if (!start || !end)
        return std::nullopt;
    TTranscriptSegment segment;
    segment.StartMs = *start;
    // An end before the start is raised to the start, so no segment has a negative length.
    segment.EndMs = std::max(*start, *end);
    // Trimming removes the two blanks after the bracket and the text's own leading blank.
    segment.Text = line.mid(31).trimmed();
    return segment;
}

TTranscript TranscriptOfConsoleLines(const QStringList& lines) {
    TTranscript transcript;
    for (const QString& line : lines) {
        if (std::optional<TTranscriptSegment> segment = ParseSegmentLine(line))
            transcript.Segments.append(*segment);
        else if (const double duration = ParseDurationLine(line); duration > 0)
            transcript.DurationMs = qint64(std::llround(duration * 1000.0));
    }
    return transcript;
}
