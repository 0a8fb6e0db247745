/*
 * Flattens a transcript's segments into one list of words and rebuilds segments from such a list,
 * with JoinWords giving the text in both directions. Words() marks each segment's last word
 * SegmentEnd, and SegmentsOfWords cuts at those marks, so boundaries survive the round trip.
 */
#include "core/app/output/Transcript.h"

#include <algorithm>

bool TTranscript::HasWords() const {
    return std::any_of(Segments.cbegin(), Segments.cend(),
                       [](const TTranscriptSegment& s) { return !s.Words.isEmpty(); });
}

QList<TTimedWord> TTranscript::Words() const {
    QList<TTimedWord> words;
    for (const TTranscriptSegment& segment : Segments) {
        for (TTimedWord word : segment.Words) {
            // The copy may carry a stale mark; clearing it leaves the mark set below as the only
            // one in the segment.
            word.SegmentEnd = false;
            words.append(word);
        }
        if (!segment.Words.isEmpty())
            words.last().SegmentEnd = true;
    }
    return words;
}

QList<TTranscriptSegment> TTranscript::SegmentsOfWords(const QList<TTimedWord>& words) {
    QList<TTranscriptSegment> segments;
    TTranscriptSegment segment;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (segment.Words.isEmpty()) {
            segment.StartMs = words[i].StartMs;
            segment.Speaker = words[i].Speaker;
        }
        segment.Words.append(words[i]);
        // EndMs starts at 0 for each new segment, so this takes the latest end of any of its
        // words, not only the last word's.
        segment.EndMs = std::max(segment.EndMs, words[i].EndMs);
        // The last word always closes a segment, so no words are lost; three unmarked words make
        // one segment.
        if (words[i].SegmentEnd || i + 1 == words.size()) {
            segment.Words.last().SegmentEnd = true;
            segment.Text = JoinWords(segment.Words);
            segments.append(segment);
            segment = {};
        }
    }
    return segments;
}

QString JoinWords(const QList<TTimedWord>& words) {
    QString text;
    for (const TTimedWord& word : words) {
        if (!text.isEmpty() && !word.Glued)
            text += QLatin1Char(' ');
        text += word.Text;
    }
    return text;
}
