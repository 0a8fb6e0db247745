#pragma once
// How the formats show who speaks: the speaker's name ("Speaker 1"), the runs of words one speaker
// says, and the word layouts (cues, lyric lines, sentences) broken where the speaker changes. A
// transcript without speakers (every Speaker -1) is laid out exactly as without this file.

#include "core/app/output/CueLayout.h"
#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>

#include <functional>

// Whether any segment of the transcript names its speaker.
bool HasSpeakerLabels(const TTranscript& transcript);

// "Speaker 1" for speaker 0; "" for -1 (not known).
QString SpeakerName(int speaker);

// Gives the prefix ("Speaker 2: ") of a line or cue where the speaker changes from the one of the
// line before, "" where it stays or is not known. One per output, fed the lines in order.
class TSpeakerChanges {
public:
    QString PrefixFor(int speaker);

private:
    int FLast = -1;
};

// The index of the last word of each run of words with one speaker, in order.
QList<qsizetype> SpeakerRunEnds(const QList<TTimedWord>& words);

// Line ends (last word indexes) of a word layout, with a break wherever the speaker changes:
// ends is applied to each speaker's run on its own. Without speakers: ends(words) unchanged.
QList<qsizetype>
LineEndsBySpeaker(const QList<TTimedWord>& words,
                  const std::function<QList<qsizetype>(const QList<TTimedWord>&)>& ends);

// LayOutCues with a new cue wherever the speaker changes; a run's cues end before the next run
// starts. Without speakers: LayOutCues unchanged.
QList<TCue> LayOutCuesBySpeaker(const QList<TTimedWord>& words, int lineLength, qint64 durationMs);
