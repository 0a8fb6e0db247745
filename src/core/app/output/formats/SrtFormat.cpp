/*
 * Writes SubRip cues, either one per recognizer segment or laid out over the word times when
 * two-line subtitles are on and words exist, and reads SRT back into untimed-speaker segments.
 * Reading splits the lines into blank-separated blocks with CueBlocks and reads each block's arrow
 * line with ParseCueTimes; the VTT reader uses the same two. SrtFormat joins the writer and reader
 * into one TOutputFormat entry. Each writer makes its own TSpeakerChanges, so whatever it keeps
 * between cues starts over for every file written.
 */
#include "core/app/output/formats/SrtFormat.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"

namespace {
// The comma before the milliseconds is what makes this SRT's "HH:MM:SS,mmm" rather than VTT's
// dotted form.
QString srtTimes(qint64 start, qint64 end) {
    return ClockTime(start, QLatin1Char(',')) + QLatin1String(" --> ") +
           ClockTime(end, QLatin1Char(','));
}
} // namespace

QStringList TwoLineSrtLines(const QList<TTimedWord>& words, int lineLength, qint64 durationMs) {
    QStringList lines;
    // FirstWord indexes into words, so the same list passed here must be used below when looking
    // up the cue's speaker.
    const QList<TCue> cues = LayOutCuesBySpeaker(words, lineLength, durationMs);
    TSpeakerChanges speakers;
    for (qsizetype k = 0; k < cues.size(); ++k) {
        lines.append(QString::number(k + 1));
        lines.append(srtTimes(cues[k].StartMs, cues[k].EndMs));
        // Only the cue's first line gets the speaker prefix; the guard keeps first() off an empty
        // list.
        QStringList text = cues[k].Lines;
        if (!text.isEmpty())
            text.first().prepend(speakers.PrefixFor(words[cues[k].FirstWord].Speaker));
        lines.append(text);
        // The blank line ends the cue, as CueBlocks expects when reading.
        lines.append(QString());
    }
    return lines;
}

QStringList PlainSrtLines(const TTranscript& transcript) {
    QStringList lines;
    TSpeakerChanges speakers;
    for (qsizetype k = 0; k < transcript.Segments.size(); ++k) {
        const TTranscriptSegment& segment = transcript.Segments[k];
        lines.append(QString::number(k + 1));
        lines.append(srtTimes(segment.StartMs, segment.EndMs));
        // Splitting always yields at least one part, even for empty text, so first() is valid
        // here.
        QStringList text = segment.Text.split(QLatin1Char('\n'));
        text.first().prepend(speakers.PrefixFor(segment.Speaker));
        lines.append(text);
        lines.append(QString());
    }
    return lines;
}

// The start is everything left of the arrow, the end only the first blank-separated word after it,
// so VTT cue settings after the end time are ignored: "00:00:01.000 --> 00:00:02.500 align:start"
// reads as 1000..2500.
std::optional<std::pair<qint64, qint64>> ParseCueTimes(const QString& line) {
    const qsizetype arrow = line.indexOf(QLatin1String("-->"));
    if (arrow < 0)
        return std::nullopt;
    // Skips the three characters of the arrow.
    const QStringView after = QStringView(line).mid(arrow + 3).trimmed();
    const qsizetype blank = after.indexOf(QLatin1Char(' '));
    const std::optional<qint64> start = ParseClockTime(QStringView(line).left(arrow));
    const std::optional<qint64> end = ParseClockTime(blank < 0 ? after : after.left(blank));
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

// Blank lines between blocks are skipped, and a block's text runs to the next blank line, each
// text line trimmed.
QList<TCueBlock> CueBlocks(const QStringList& lines, qsizetype from) {
    QList<TCueBlock> blocks;
    qsizetype n = from;
    while (n < lines.size()) {
        if (lines[n].trimmed().isEmpty()) {
            ++n;
            continue;
        }
        TCueBlock block;
        // An identifier (SRT's number, VTT's optional name) may stand before the time line, which
        // is the one with the arrow, even when its times cannot be read.
        if (!lines[n].contains(QLatin1String("-->")) && n + 1 < lines.size() &&
            lines[n + 1].contains(QLatin1String("-->")))
            ++n;
        // When neither this line nor the next has an arrow, this line is taken as the time line
        // anyway, so the caller's ParseCueTimes reports it.
        block.TimeLine = n++;
        while (n < lines.size() && !lines[n].trimmed().isEmpty())
            block.Text.append(lines[n++].trimmed());
        blocks.append(block);
    }
    return blocks;
}

// problem must point somewhere: the first block whose time line cannot be read stops reading,
// naming that line counted from 1. Speakers and words are not restored.
std::optional<TTranscript> ReadSrt(const QStringList& lines, QString* problem) {
    TTranscript transcript;
    for (const TCueBlock& block : CueBlocks(lines, 0)) {
        const std::optional<std::pair<qint64, qint64>> times = ParseCueTimes(lines[block.TimeLine]);
        if (!times) {
            *problem = QStringLiteral("line %1 is not a cue's time line: %2")
                           .arg(block.TimeLine + 1)
                           .arg(lines[block.TimeLine].trimmed());
            return std::nullopt;
        }
        TTranscriptSegment segment;
        segment.StartMs = times->first;
        // A reversed cue becomes zero length at its start: "00:00:05,000 --> 00:00:03,000" gives
        // 5000..5000.
        segment.EndMs = std::max(times->first, times->second);
        segment.Text = block.Text.join(QLatin1Char('\n'));
        transcript.Segments.append(segment);
    }
    return transcript;
}

TOutputFormat SrtFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("srt");
    format.SettingValue = QStringLiteral("SRT");
    format.Extension = QStringLiteral(".srt");
    format.Caption = QStringLiteral("SRT");
    format.InOutputChoice = true;
    format.RecognizerFlag = QStringLiteral(" -osrt");
    // Word times are asked for only for the two-line layout; Write falls back to segments when the
    // transcript has none.
    format.NeedsWords = [](const TWriteOptions& o) { return o.TwoLineSubtitles; };
    format.Write = [](const TTranscript& t, const TWriteOptions& o) {
        return o.TwoLineSubtitles && t.HasWords() ? TwoLineSrtLines(t.Words(), o.LineLength, t.DurationMs)
                                                  : PlainSrtLines(t);
    };
    format.Read = ReadSrt;
    return format;
}
