/*
 * Builds the lines of an output file from an aligned transcript whose words carry times. Each
 * segment covers a consecutive run of the flat word list, so the helpers walk the segments while
 * keeping the index of the segment's first word. LRC and text get one line per segment, with the
 * prefix TSpeakerChanges gives and an extra line after each stanza end. Plain SRT and VTT get one
 * cue per segment where it fits, else the cue layout's split.
 */
#include "core/app/align/AlignedOutputs.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/app/output/formats/SrtFormat.h"
#include "core/app/output/formats/VttFormat.h"
#include "core/app/output/formats/WordTimedLrc.h"

#include <algorithm>

namespace {

// Widths of word ranges from prefix sums, as the cue layout measures them.
class TRangeWidths {
public:
    // FSums[i + 1] is the width of words 0..i, with a blank before each later word that is not
    // Glued; for "a", "bc" and a glued "d" the sums are 0, 1, 4, 5.
    explicit TRangeWidths(const QList<TTimedWord>& words) {
        FSums.append(0);
        for (qsizetype i = 0; i < words.size(); ++i)
            FSums.append(FSums.last() + DisplayWidth(words[i].Text) +
                         (i > 0 && !words[i].Glued ? 1 : 0));
    }
    // Words first..last on one line (the blank before the first is not counted).
    qint64 Of(const QList<TTimedWord>& words, qsizetype first, qsizetype last) const {
        // Of(1, 2) on those words is 5 - 1 - 1 = 3, the width of "bcd".
        const qint64 blank = first > 0 && !words[first].Glued ? 1 : 0;
        return FSums[last + 1] - FSums[first] - blank;
    }

private:
    QList<qint64> FSums;
};

// Whether words first..last fit one cue: a single word, one line or two lines of the limit.
bool fitsCue(const QList<TTimedWord>& words, const TRangeWidths& widths, qsizetype first,
             qsizetype last, int limit) {
    const qint64 whole = widths.Of(words, first, last);
    if (first == last || whole <= limit)
        return true;
    // A range wider than kMaxCueLines lines of limit columns plus a blank each cannot fit, so the
    // break search is skipped.
    if (whole > qint64(wordlayout::kMaxCueLines) * (limit + 1))
        return false;
    // Tries each break p: words first..p on one line and p+1..last on the next, each within the
    // limit.
    for (qsizetype p = first; p < last; ++p)
        if (widths.Of(words, first, p) <= limit && widths.Of(words, p + 1, last) <= limit)
            return true;
    return false;
}

QStringList lrcLines(const TAlignedText& aligned, const QList<TTimedWord>& words, bool wordTimed) {
    const QList<TTranscriptSegment>& segments = aligned.Transcript.Segments;
    QStringList lines;
    TSpeakerChanges speakers;
    qsizetype first = 0;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        const TTranscriptSegment& segment = segments[k];
        // The segments' word counts must add up to words.size(); an empty segment gives last =
        // first - 1 and an empty run.
        const qsizetype last = first + segment.Words.size() - 1;
        QString line = wordTimed ? WordTimedLrcLine(words.mid(first, last - first + 1))
                                 : QLatin1Char('[') + LrcTime(segment.StartMs) +
                                       QStringLiteral("] ") + segment.Text;
        const QString prefix = speakers.PrefixFor(segment.Speaker);
        if (!prefix.isEmpty())
            line.insert(wordTimed ? line.indexOf(QLatin1Char(']')) + 1
                                  : line.indexOf(QStringLiteral("] ")) + 2,
                        prefix);
        lines.append(line);
        // A time with no lyric clears the stanza when it ends, never after the next one starts.
        if (aligned.StanzaEnds.contains(k) && k + 1 < segments.size())
            lines.append(QLatin1Char('[') +
                         LrcTime(std::min(segment.EndMs, segments[k + 1].StartMs)) +
                         QLatin1Char(']'));
        first = last + 1;
    }
    return lines;
}

QStringList textLines(const TAlignedText& aligned) {
    QStringList lines;
    TSpeakerChanges speakers;
    const QList<TTranscriptSegment>& segments = aligned.Transcript.Segments;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        lines.append(speakers.PrefixFor(segments[k].Speaker) + segments[k].Text);
        // A blank line marks each stanza end except after the last segment.
        if (aligned.StanzaEnds.contains(k) && k + 1 < segments.size())
            lines.append(QString());
    }
    return lines;
}

// One cue per line of the text as a transcript of cues, for the plain cue writers.
TTranscript lineCues(const TAlignedText& aligned, const QList<TTimedWord>& words, int lineLength) {
    TTranscript cues;
    // The lines of each cue, joined by line feeds, become one segment with the speaker of the
    // cue's first word.
    for (const TCue& cue : LayOutCuesAt(words, lineLength, CueStartsOfLines(aligned, lineLength)))
        cues.Segments.append({cue.StartMs,
                              cue.EndMs,
                              cue.Lines.join(QLatin1Char('\n')),
                              words[cue.FirstWord].Speaker,
                              {}});
    return cues;
}

} // namespace

QList<qsizetype> CueStartsOfLines(const TAlignedText& aligned, int lineLength) {
    // The default length applies only to the fit test; LayOutCues still gets lineLength as it was
    // passed.
    const int limit = lineLength > 0 ? lineLength : wordlayout::kDefaultLineLength;
    const QList<TTimedWord> words = aligned.Transcript.Words();
    const TRangeWidths widths(words);
    QList<qsizetype> starts;
    qsizetype first = 0;
    for (const TTranscriptSegment& segment : aligned.Transcript.Segments) {
        const qsizetype last = first + segment.Words.size() - 1;
        // A segment stays one cue only if it is a single word, or if it spans at most kMaxCueMs
        // and fits.
        const bool shortEnough =
            first == last || words[last].EndMs - words[first].StartMs <= wordlayout::kMaxCueMs;
        if (shortEnough && fitsCue(words, widths, first, last, limit)) {
            starts.append(first);
        } else {
            // Cue word indexes count from the segment's first word, so first is added to make them
            // indexes into words.
            for (const TCue& cue : LayOutCues(segment.Words, lineLength))
                starts.append(first + cue.FirstWord);
        }
        first = last + 1;
    }
    return starts;
}

QStringList AlignedOutputLines(const TOutputFormat& format, const TAlignedText& aligned,
                               const TWriteOptions& options) {
    const QList<TTimedWord> words = aligned.Transcript.Words();
    if (format.Key == QStringLiteral("lrc"))
        return lrcLines(aligned, words, options.WordTimedLyrics);
    if (format.Key == QStringLiteral("txt"))
        return textLines(aligned);
    // Two-line subtitles are built from the flat word list alone, without segment boundaries;
    // plain ones follow CueStartsOfLines.
    if (format.Key == QStringLiteral("srt"))
        return options.TwoLineSubtitles
                   ? TwoLineSrtLines(words, options.LineLength)
                   : PlainSrtLines(lineCues(aligned, words, options.LineLength));
    if (format.Key == QStringLiteral("vtt"))
        return options.TwoLineSubtitles
                   ? TwoLineVttLines(words, options.LineLength)
                   : PlainVttLines(lineCues(aligned, words, options.LineLength));
    return format.Write(aligned.Transcript, options);
}
