/*
 * Writes LRC lyrics and reads them back into a transcript. Output is either one line per segment
 * or, with word times, karaoke lines in which each word carries its own inline time tag. Reading
 * goes line by line: taggedLine splits the leading time tags from the text or recognises a
 * metadata tag, and wordsOf turns inline tags into timed words. ReadLrc then sorts the segments by
 * start, stretches each to the next one's start and drops the empty ones. A line with several time
 * tags becomes one segment for each time.
 */
#include "core/app/output/formats/LrcFormat.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/WordTimedLrc.h"

#include <QRegularExpression>

#include <algorithm>

// first and last are inclusive word indexes. The line is tagged with its first word's start and
// each word with its own start, and glued words get no blank; "Hi" at 1000 and "you" at 1500 give
// "[00:01.00]<00:01.00>Hi <00:01.50>you".
QString KaraokeLrcLine(const QList<TTimedWord>& words, qsizetype first, qsizetype last) {
    QString line = QLatin1Char('[') + LrcTime(words[first].StartMs) + QLatin1Char(']');
    for (qsizetype i = first; i <= last; ++i) {
        if (i > first && !words[i].Glued)
            line += QLatin1Char(' ');
        line += QLatin1Char('<') + LrcTime(words[i].StartMs) + QLatin1Char('>') + words[i].Text;
    }
    return line;
}

QStringList KaraokeLrcLines(const QList<TTimedWord>& words, int lineLength) {
    QStringList lines;
    qsizetype first = 0;
    TSpeakerChanges speakers;
    const auto lyricLines = [lineLength](const QList<TTimedWord>& run) {
        return LyricLineEnds(run, lineLength);
    };
    // Each value is the inclusive index of a line's last word; the next line starts on the word
    // after it.
    for (const qsizetype last : LineEndsBySpeaker(words, lyricLines)) {
        QString line = KaraokeLrcLine(words, first, last);
        // Whatever PrefixFor gives for the first word's speaker goes right after the line's time
        // tag and before the first word tag.
        line.insert(line.indexOf(QLatin1Char(']')) + 1, speakers.PrefixFor(words[first].Speaker));
        lines.append(line);
        first = last + 1;
    }
    return lines;
}

// One line per segment, tagged with its start only; ReadLrc takes each line to last until the next
// one starts.
QStringList PlainLrcLines(const TTranscript& transcript) {
    QStringList lines;
    TSpeakerChanges speakers;
    for (const TTranscriptSegment& segment : transcript.Segments) {
        // A lyric line is one line, whatever breaks the text had.
        const QString text = speakers.PrefixFor(segment.Speaker) +
                             QString(segment.Text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append(QLatin1Char('[') + LrcTime(segment.StartMs) + QStringLiteral("] ") + text);
    }
    return lines;
}

namespace {

// One line's leading time tags ("[01:02.03][01:30.00]") and what follows them.
struct TTaggedLine {
    QList<qint64> Times;
    QString Rest;
    bool IsMetadata = false; // "[ar:Someone]", "[length:03:20]"...
    QString Tag;             // its name ("ar") and value ("Someone")
    QString Value;
};

// Reads tags from the line's start for as long as each one parses as a time. A first tag that
// holds a colon and starts with a letter is metadata instead: "[ar:Someone]" gives Tag "ar" and
// Value "Someone". No time tag, or an unclosed bracket, gives nothing.
std::optional<TTaggedLine> taggedLine(const QString& line) {
    TTaggedLine tagged;
    qsizetype at = 0;
    while (at < line.size() && line.at(at) == QLatin1Char('[')) {
        const qsizetype close = line.indexOf(QLatin1Char(']'), at);
        if (close < 0)
            return std::nullopt;
        const QStringView inside = QStringView(line).mid(at + 1, close - at - 1);
        if (const std::optional<qint64> time = ParseLrcTime(inside)) {
            tagged.Times.append(*time);
        } else if (tagged.Times.isEmpty() && inside.contains(QLatin1Char(':')) &&
                   inside.front().isLetter()) {
            tagged.IsMetadata = true;
            const qsizetype colon = inside.indexOf(QLatin1Char(':'));
            // Lowercased, so "[AR:x]" is matched as "ar".
            tagged.Tag = inside.left(colon).trimmed().toString().toLower();
            tagged.Value = inside.mid(colon + 1).trimmed().toString();
            return tagged;
        } else {
            // A tag that is not a time, after the times, ends them and stays in Rest:
            // "[00:01.00][chorus]" keeps "[chorus]" as text.
            break;
        }
        at = close + 1;
    }
    if (tagged.Times.isEmpty())
        return std::nullopt;
    tagged.Rest = line.mid(at);
    return tagged;
}

// The words of "<mm:ss.xx>word <mm:ss.xx>word <mm:ss.xx>": each word starts at its tag and ends
// where the next tag starts; a tag with no word after it only ends the word before it. A line
// without such tags has no word times: no words.
QList<TTimedWord> wordsOf(const QString& text, qint64 lineStart) {
    static const QRegularExpression tag(QStringLiteral(R"(<(\d{1,9}:\d{1,2}(?:[.:]\d{1,3})?)>)"));
    QList<TTimedWord> words;
    qint64 start = lineStart;
    qsizetype from = 0;
    bool blankBefore = true;
    // The text between two tags becomes one word that starts at the earlier tag and ends at the
    // later one. A blank piece adds no word, but it still moves the previous word's end and
    // records whether a blank came before the next word.
    const auto addPiece = [&](QStringView piece, qint64 end) {
        const QString trimmed = piece.trimmed().toString();
        if (!words.isEmpty() && words.last().EndMs < start)
            words.last().EndMs = start;
        if (!trimmed.isEmpty())
            words.append({trimmed, start, std::max(start, end), !words.isEmpty() && !blankBefore});
        blankBefore = !piece.isEmpty() && piece.back().isSpace();
    };
    QRegularExpressionMatchIterator it = tag.globalMatch(text);
    // No inline tags means the line has no word times.
    if (!it.hasNext())
        return {};
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A capture that does not parse keeps the previous time.
        const qint64 time = ParseLrcTime(m.capturedView(1)).value_or(start);
        addPiece(QStringView(text).mid(from, m.capturedStart() - from), time);
        if (!words.isEmpty() && words.last().EndMs < time)
            words.last().EndMs = time;
        start = time;
        from = m.capturedEnd();
    }
    // Text after the last tag ends at that tag's time; ReadLrc later stretches such a zero-length
    // last word to the segment's end.
    addPiece(QStringView(text).mid(from), start);
    return words;
}

} // namespace

// Blank lines are skipped. Any other line without a leading time or metadata tag fails the whole
// read, reporting its 1-based line number.
std::optional<TTranscript> ReadLrc(const QStringList& lines, QString* problem) {
    TTranscript transcript;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<TTaggedLine> tagged = taggedLine(line);
        if (!tagged) {
            *problem = QStringLiteral("line %1 has no time tag: %2").arg(n + 1).arg(line);
            return std::nullopt;
        }
        if (tagged->IsMetadata) {
            // What the word-timed header says (see WordTimedLrc.h) comes back with the lines.
            if (tagged->Tag == QLatin1String("length")) {
                // Read in the LRC time form, so "03:20" gives 200000 ms; a value not in that form
                // is ignored.
                if (const std::optional<qint64> length = ParseLrcTime(tagged->Value))
                    transcript.DurationMs = *length;
            } else if (tagged->Tag == QLatin1String("ti")) {
                transcript.Title = tagged->Value;
            } else if (tagged->Tag == QLatin1String("ar")) {
                transcript.Artist = tagged->Value;
            } else if (tagged->Tag == QLatin1String("al")) {
                transcript.Album = tagged->Value;
            }
            continue;
        }
        for (const qint64 time : tagged->Times) {
            TTranscriptSegment segment;
            segment.StartMs = segment.EndMs = time;
            segment.Words = wordsOf(tagged->Rest, time);
            // With words, the text is rebuilt from them, so the inline tags do not end up in it.
            segment.Text = segment.Words.isEmpty() ? tagged->Rest.trimmed() : JoinWords(segment.Words);
            if (!segment.Words.isEmpty())
                segment.EndMs = std::max(time, segment.Words.last().EndMs);
            transcript.Segments.append(segment);
        }
    }
    // Stable, so segments with equal starts keep their order in the file.
    std::stable_sort(transcript.Segments.begin(), transcript.Segments.end(),
                     [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
    // A line lasts until the next one starts; an empty line only marks that end.
    for (qsizetype i = 0; i + 1 < transcript.Segments.size(); ++i) {
        TTranscriptSegment& segment = transcript.Segments[i];
        // Lines at 1000 and 4000 give the first one an EndMs of 4000.
        segment.EndMs = std::max(segment.EndMs, transcript.Segments[i + 1].StartMs);
        if (!segment.Words.isEmpty() && segment.Words.last().EndMs == segment.Words.last().StartMs)
            segment.Words.last().EndMs = segment.EndMs;
    }
    // Segments with empty text are dropped only after they have set the previous segment's end, so
    // a bare "[00:05.00]" line ends the line before it at 5000 ms.
    transcript.Segments.removeIf([](const TTranscriptSegment& s) { return s.Text.isEmpty(); });
    // Each remaining segment's last word is marked SegmentEnd, as Words() and the JSON reader also
    // leave it.
    for (TTranscriptSegment& segment : transcript.Segments)
        if (!segment.Words.isEmpty())
            segment.Words.last().SegmentEnd = true;
    return transcript;
}

TOutputFormat LrcFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("lrc");
    format.SettingValue = QStringLiteral("LRC");
    format.Extension = QStringLiteral(".lrc");
    format.Caption = QStringLiteral("LRC");
    format.InOutputChoice = true;
    format.RecognizerFlag = QStringLiteral(" -olrc");
    // The recognizer is asked for word times only when word-timed lyrics are wanted.
    format.NeedsWords = [](const TWriteOptions& o) { return o.WordTimedLyrics; };
    format.Write = [](const TTranscript& t, const TWriteOptions& o) {
        // Falls back to plain lines when word-timed lyrics are asked for but the transcript has no
        // word times.
        return o.WordTimedLyrics && t.HasWords()
                   ? WordTimedLrcLines(t, o.LineLength, o.KeepLines)
                   : PlainLrcLines(t);
    };
    format.Read = ReadLrc;
    return format;
}
