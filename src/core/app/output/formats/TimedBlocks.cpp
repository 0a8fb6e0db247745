/*
 * Builds the timed blocks the styled cue formats write, choosing in TimedBlocks between the
 * recognizer's segments, one block per segment's own words, subtitle cues from
 * LayOutCuesBySpeaker, and lyric lines from LyricLineEnds. The word-based layouts first pass the
 * words through shownWords, which puts each word on one line and drops blank ones. Only cue and
 * lyric blocks for "Word-Timed Lyrics" and kept-line blocks carry LineWords; cueBlocks finds each
 * line's words again with wordsOfLines by matching joined text.
 */
#include "core/app/output/formats/TimedBlocks.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"

namespace {

// A word's text on one line: breaks inside it become blanks; words of blanks only go, since no
// format shows them and a line of them would be an empty cue.
QList<TTimedWord> shownWords(const QList<TTimedWord>& words) {
    QList<TTimedWord> shown;
    shown.reserve(words.size());
    for (TTimedWord word : words) {
        // "\r\n" is replaced first so such a break becomes one blank, not two.
        word.Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        word.Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        word.Text = word.Text.trimmed();
        // A dropped word's segment end passes to the previous kept word, so "a" followed by a
        // blank word marked SegmentEnd leaves "a" marked; a blank first word's mark is lost.
        if (word.Text.isEmpty()) {
            if (!shown.isEmpty() && word.SegmentEnd)
                shown.last().SegmentEnd = true;
            continue;
        }
        shown.append(word);
    }
    return shown;
}

// The words of a cue's lines: each line is its words joined (see LayOutCues).
QList<QList<TTimedWord>> wordsOfLines(const QList<TTimedWord>& words, const QStringList& lines) {
    QList<QList<TTimedWord>> result;
    qsizetype at = 0;
    for (const QString& line : lines) {
        QList<TTimedWord> lineWords;
        // Words are taken until their join equals the line, at least one per line: words "Hi",
        // "there", "you" with lines "Hi there" and "you" give [Hi, there] and [you]. If a line
        // never matches, it takes all remaining words and later lines get none.
        while (at < words.size() && (lineWords.isEmpty() || JoinWords(lineWords) != line))
            lineWords.append(words[at++]);
        result.append(lineWords);
    }
    // Words the lines did not account for stay with the last line rather than being lost.
    while (at < words.size() && !result.isEmpty())
        result.last().append(words[at++]);
    return result;
}

QList<TTimedBlock> cueBlocks(const QList<TTimedWord>& words, const TWriteOptions& options,
                             qint64 durationMs) {
    QList<TTimedBlock> blocks;
    for (const TCue& cue : LayOutCuesBySpeaker(words, options.LineLength, durationMs)) {
        // The block's speaker is that of the cue's first word.
        TTimedBlock block{cue.StartMs, cue.EndMs, cue.Lines, {}, words[cue.FirstWord].Speaker};
        if (options.WordTimedLyrics)
            block.LineWords = wordsOfLines(words.mid(cue.FirstWord, cue.WordCount), cue.Lines);
        blocks.append(block);
    }
    return blocks;
}

QList<TTimedBlock> lyricBlocks(const QList<TTimedWord>& words, int lineLength) {
    QList<TTimedBlock> blocks;
    qsizetype first = 0;
    const auto lyricLines = [lineLength](const QList<TTimedWord>& run) {
        return LyricLineEnds(run, lineLength);
    };
    for (const qsizetype last : LineEndsBySpeaker(words, lyricLines)) {
        const QList<TTimedWord> line = words.mid(first, last - first + 1);
        // The end starts at the first start so the block never ends before it begins, and is the
        // latest word end, not the last word's.
        qint64 end = line.first().StartMs;
        for (const TTimedWord& word : line)
            end = std::max(end, word.EndMs);
        blocks.append({line.first().StartMs, end, {JoinWords(line)}, {line}, line.first().Speaker});
        first = last + 1;
    }
    return blocks;
}

QList<TTimedBlock> segmentBlocks(const TTranscript& transcript) {
    QList<TTimedBlock> blocks;
    for (const TTranscriptSegment& segment : transcript.Segments) {
        QStringList lines;
        // A lone "\r" then breaks the line too; the empty piece "\r\n" leaves is dropped with the
        // other blank lines.
        for (const QString& line : QString(segment.Text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        // Segments with no text give no block, which keeps every block's Lines non-empty.
        if (!lines.isEmpty())
            blocks.append({segment.StartMs, std::max(segment.StartMs, segment.EndMs), lines, {},
                           segment.Speaker});
    }
    return blocks;
}

// One block per segment with its own words, the lines as they stand (a reviewed transcript).
QList<TTimedBlock> keptLineBlocks(const TTranscript& transcript) {
    QList<TTimedBlock> blocks;
    for (const TTranscriptSegment& segment : transcript.Segments) {
        // Each segment's own words, so a block never spans two segments.
        const QList<TTimedWord> words = shownWords(segment.Words);
        if (words.isEmpty())
            continue;
        qint64 end = words.first().StartMs;
        for (const TTimedWord& word : words)
            end = std::max(end, word.EndMs);
        blocks.append({words.first().StartMs, end, {JoinWords(words)}, {words}, segment.Speaker});
    }
    return blocks;
}

bool laidOutFromWords(const TTranscript& transcript, const TWriteOptions& options) {
    return (options.WordTimedLyrics || options.TwoLineSubtitles) && transcript.HasWords();
}

} // namespace

QList<TTimedBlock> TimedBlocks(const TTranscript& transcript, const TWriteOptions& options) {
    if (!laidOutFromWords(transcript, options))
        return segmentBlocks(transcript);
    // Kept lines apply only to lyrics; with "Two-Line Subtitles" the cue layout wins.
    if (options.KeepLines && options.WordTimedLyrics && !options.TwoLineSubtitles)
        return keptLineBlocks(transcript);
    const QList<TTimedWord> words = shownWords(transcript.Words());
    if (words.isEmpty())
        return {};
    // With both options on, subtitle cues are chosen over lyric lines.
    return options.TwoLineSubtitles ? cueBlocks(words, options, transcript.DurationMs)
                                    : lyricBlocks(words, options.LineLength);
}
