/*
 * Writes WebVTT cues, one per segment or laid out over the word times with two-line subtitles,
 * each starting with a "<v Name>" voice tag when the speaker is known and its text escaped by
 * VttEscaped. ReadVtt checks the WEBVTT header, skips the header block, and then uses CueBlocks
 * and ParseCueTimes from the SRT code to read the cues. NOTE, STYLE and REGION blocks are skipped,
 * and cue text is turned back into plain text by plainCueText, so speakers and styling are not
 * restored.
 */
#include "core/app/output/formats/VttFormat.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/SrtFormat.h"

#include <QRegularExpression>

namespace {
// VTT puts a dot before the milliseconds, where SRT has a comma.
QString vttTimes(qint64 start, qint64 end) {
    return ClockTime(start, QLatin1Char('.')) + QLatin1String(" --> ") +
           ClockTime(end, QLatin1Char('.'));
}

// Cue text as a person reads it: tags ("<i>", "<v Name>", "<00:01.000>") removed and the
// character references a writer uses decoded.
QString plainCueText(QString text) {
    // Anything from "<" to the next ">" is removed, so voice tags and word timestamps go with the
    // styling tags.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(tags);
    // "&amp;" is decoded last, so a written "&amp;lt;" becomes the literal text "&lt;" and not
    // "<".
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)))
        .replace(QLatin1String("&lrm;"), QString(QChar(0x200E)))
        .replace(QLatin1String("&rlm;"), QString(QChar(0x200F)))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// A cue's text lines with the speaker's voice tag ("<v Speaker 1>") before the first.
QStringList voicedLines(const QStringList& text, int speaker) {
    QStringList lines;
    for (const QString& line : text)
        lines.append(VttEscaped(line));
    // The voice tag is added after escaping, so its angle brackets stay a tag.
    if (speaker >= 0 && !lines.isEmpty())
        lines.first().prepend(QStringLiteral("<v %1>").arg(SpeakerName(speaker)));
    return lines;
}
} // namespace

// "&" must be escaped first; otherwise the "&" of each "&lt;" and "&gt;" would be escaped again,
// giving "&amp;lt;".
QString VttEscaped(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

QStringList TwoLineVttLines(const QList<TTimedWord>& words, int lineLength, qint64 durationMs) {
    // The header line and the blank line after it make the header block ReadVtt skips.
    QStringList lines{QStringLiteral("WEBVTT"), QString()};
    for (const TCue& cue : LayOutCuesBySpeaker(words, lineLength, durationMs)) {
        lines.append(vttTimes(cue.StartMs, cue.EndMs));
        lines.append(voicedLines(cue.Lines, words[cue.FirstWord].Speaker));
        lines.append(QString());
    }
    return lines;
}

QStringList PlainVttLines(const TTranscript& transcript) {
    QStringList lines{QStringLiteral("WEBVTT"), QString()};
    for (const TTranscriptSegment& segment : transcript.Segments) {
        lines.append(vttTimes(segment.StartMs, segment.EndMs));
        lines.append(voicedLines(segment.Text.split(QLatin1Char('\n')), segment.Speaker));
        lines.append(QString());
    }
    return lines;
}

std::optional<TTranscript> ReadVtt(const QStringList& lines, QString* problem) {
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("WEBVTT"))) {
        *problem = QStringLiteral("line 1 is not the WEBVTT header");
        return std::nullopt;
    }
    // The header block ends at the first blank line.
    qsizetype from = 1;
    while (from < lines.size() && !lines[from].trimmed().isEmpty())
        ++from;
    TTranscript transcript;
    // Cues are looked for from the blank line that ends the header block.
    for (const TCueBlock& block : CueBlocks(lines, from)) {
        const QString& timeLine = lines[block.TimeLine];
        const std::optional<std::pair<qint64, qint64>> times = ParseCueTimes(timeLine);
        if (!times) {
            static const QStringList skipped{QStringLiteral("NOTE"), QStringLiteral("STYLE"),
                                             QStringLiteral("REGION")};
            // Only the line's first word is compared, so "NOTE some text" is skipped; CueBlocks
            // has already taken the rest of such a block up to the next blank line as its text.
            const QString first = timeLine.trimmed().section(QLatin1Char(' '), 0, 0);
            if (skipped.contains(first))
                continue;
            *problem = QStringLiteral("line %1 is not a cue's time line: %2")
                           .arg(block.TimeLine + 1)
                           .arg(timeLine.trimmed());
            return std::nullopt;
        }
        TTranscriptSegment segment;
        segment.StartMs = times->first;
        // A reversed cue becomes zero length at its start.
        segment.EndMs = std::max(times->first, times->second);
        QStringList text;
        // Each line is read as plain text, so the voice tag is dropped and the segment keeps no
        // speaker.
        for (const QString& line : block.Text)
            text.append(plainCueText(line));
        segment.Text = text.join(QLatin1Char('\n'));
        transcript.Segments.append(segment);
    }
    return transcript;
}

TOutputFormat VttFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("vtt");
    format.SettingValue = QStringLiteral("VTT");
    format.Extension = QStringLiteral(".vtt");
    format.Caption = QStringLiteral("VTT");
    format.InOutputChoice = true;
    format.RecognizerFlag = QStringLiteral(" -ovtt");
    // Word times are asked for only for the two-line layout; without them Write falls back to
    // segments.
    format.NeedsWords = [](const TWriteOptions& o) { return o.TwoLineSubtitles; };
    format.Write = [](const TTranscript& t, const TWriteOptions& o) {
        return o.TwoLineSubtitles && t.HasWords() ? TwoLineVttLines(t.Words(), o.LineLength, t.DurationMs)
                                                  : PlainVttLines(t);
    };
    format.Read = ReadVtt;
    return format;
}
