/*
 * Speaker runs are the unit of every layout here: each run is laid out on its own as a slice of
 * the word list, and the slice's indexes are shifted back by the run's first index. With one run,
 * or no words at all, the plain layout is called unchanged.
 */
#include "core/app/output/SpeakerLabels.h"

#include <algorithm>

bool HasSpeakerLabels(const TTranscript& transcript) {
    return std::any_of(transcript.Segments.cbegin(), transcript.Segments.cend(),
                       [](const TTranscriptSegment& s) { return s.Speaker >= 0; });
}

QString SpeakerName(int speaker) {
    return speaker < 0 ? QString() : QStringLiteral("Speaker %1").arg(speaker + 1);
}

QString TSpeakerChanges::PrefixFor(int speaker) {
    // An unknown speaker neither gets a prefix nor resets FLast: speakers 0, -1, 0 give "Speaker
    // 1: " on the first line only.
    if (speaker < 0 || speaker == FLast)
        return {};
    FLast = speaker;
    return SpeakerName(speaker) + QStringLiteral(": ");
}

QList<qsizetype> SpeakerRunEnds(const QList<TTimedWord>& words) {
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (i + 1 == words.size() || words[i + 1].Speaker != words[i].Speaker)
            ends.append(i);
    return ends;
}

QList<qsizetype>
LineEndsBySpeaker(const QList<TTimedWord>& words,
                  const std::function<QList<qsizetype>(const QList<TTimedWord>&)>& ends) {
    const QList<qsizetype> runs = SpeakerRunEnds(words);
    if (runs.size() <= 1)
        return ends(words);
    QList<qsizetype> all;
    qsizetype first = 0;
    for (const qsizetype last : runs) {
        for (const qsizetype end : ends(words.mid(first, last - first + 1)))
            all.append(first + end);
        // A layout always ends its last line at the run's last word.
        if (all.isEmpty() || all.last() != last)
            all.append(last);
        first = last + 1;
    }
    return all;
}

QList<TCue> LayOutCuesBySpeaker(const QList<TTimedWord>& words, int lineLength, qint64 durationMs) {
    const QList<qsizetype> runs = SpeakerRunEnds(words);
    if (runs.size() <= 1)
        return LayOutCues(words, lineLength, durationMs);
    QList<TCue> cues;
    qsizetype first = 0;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const qsizetype last = runs[r];
        // A run's last cue may stay on into the silence after it, but not into the next speaker.
        const qint64 limit =
            r + 1 < runs.size()
                ? std::max(words[last].EndMs, words[last + 1].StartMs - wordlayout::kMinGapMs)
                : durationMs;
        // The limit keeps a run's last cue out of the next speaker's time, but never ends it
        // before the run's own last word ends, even when the next run starts closer than the gap.
        for (TCue cue : LayOutCues(words.mid(first, last - first + 1), lineLength, limit)) {
            // LayOutCues numbers words within its slice.
            cue.FirstWord += int(first);
            cues.append(cue);
        }
        first = last + 1;
    }
    return cues;
}
