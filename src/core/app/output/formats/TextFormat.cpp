/*
 * Writes plain text without times, one line per sentence from the word times or one line per
 * segment, and reads any text back as untimed segments, one per non-blank line.
 */
#include "core/app/output/formats/TextFormat.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"

QStringList SentenceTextLines(const QList<TTimedWord>& words) {
    QStringList lines;
    qsizetype first = 0;
    TSpeakerChanges speakers;
    // Each value is the index of a line's last word; first moves past it, so ends {3, 7} give
    // words 0..3 and 4..7.
    for (const qsizetype last : LineEndsBySpeaker(words, SentenceEnds)) {
        lines.append(speakers.PrefixFor(words[first].Speaker) +
                     JoinWords(words.mid(first, last - first + 1)));
        first = last + 1;
    }
    return lines;
}

QStringList PlainTextLines(const TTranscript& transcript) {
    QStringList lines;
    TSpeakerChanges speakers;
    for (const TTranscriptSegment& segment : transcript.Segments) {
        // Splitting gives at least one part, so the speaker prefix always has a first line to go
        // on.
        QStringList text = segment.Text.split(QLatin1Char('\n'));
        text.first().prepend(speakers.PrefixFor(segment.Speaker));
        lines.append(text);
    }
    return lines;
}

std::optional<TTranscript> ReadText(const QStringList& lines, QString*) {
    TTranscript transcript;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        // Read lines get start and end 0 and speaker -1.
        if (!text.isEmpty())
            transcript.Segments.append({0, 0, text, -1, {}});
    }
    return transcript;
}

TOutputFormat TextFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("txt");
    format.SettingValue = QStringLiteral("TXT");
    format.Extension = QStringLiteral(".txt");
    format.Caption = QStringLiteral("TXT");
    format.InOutputChoice = true;
    format.RecognizerFlag = QStringLiteral(" -otxt");
    format.NeedsWords = [](const TWriteOptions& o) {
        return o.WordTimedLyrics || o.TwoLineSubtitles;
    };
    // The sentence layout is used when either word option is on and word times exist, else the
    // segments as they stand.
    format.Write = [](const TTranscript& t, const TWriteOptions& o) {
        return (o.WordTimedLyrics || o.TwoLineSubtitles) && t.HasWords()
                   ? SentenceTextLines(t.Words())
                   : PlainTextLines(t);
    };
    format.Read = ReadText;
    return format;
}
