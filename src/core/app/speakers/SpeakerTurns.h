#pragma once
// Who speaks when, as the speaker helper (veltrino-diarize) finds it, and the transcript labelled
// with it. Pure functions; the engine runs the helper (SpeakerStep.h) and hands its lines here.

#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TSpeakerTurn {
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    int Speaker = 0; // 0, 1, ... in the order the speakers first speak

    friend bool operator==(const TSpeakerTurn&, const TSpeakerTurn&) = default;
};

struct TSpeakerReading {
    bool Ok = false;
    QString Problem;           // why the answer cannot be used, when not Ok
    QList<TSpeakerTurn> Turns; // by start time; turns of different speakers may overlap
    int Speakers = 0;          // how many speakers the turns name
};

// The helper's answer from its output lines (other lines, its progress and messages, are passed
// over): one {"start":s,"end":s,"speaker":n} a turn and the closing {"done":true,"segments":n}.
// An answer without the closing line, with a turn that cannot be read, or with another count is
// not Ok. The helper's speaker numbers may skip and start anywhere: they are renumbered in the
// order the speakers first speak. Times are held to the audio's length (durationMs, 0: not
// known); a turn left empty goes.
TSpeakerReading ReadSpeakerTurns(const QStringList& lines, qint64 durationMs);

// The speaker of a stretch of time: the one whose turns overlap it most (on a tie, the one who
// speaks first); for a stretch no turn overlaps, the speaker of the nearest turn (the earlier on a
// tie). -1 without turns.
int SpeakerOfStretch(const QList<TSpeakerTurn>& turns, qint64 startMs, qint64 endMs);

// Labels the transcript: with word times every word takes its speaker and a segment is split
// where the speaker changes (each segment then has one speaker); without them each segment takes
// the speaker of its whole time. No turns: the transcript is left as it is.
void AssignSpeakers(TTranscript& transcript, const QList<TSpeakerTurn>& turns);
// Labels a transcript whose segments are lines the user wrote (an aligned text): each line takes
// the speaker of its whole time and its words that speaker, and no line is split, so the outputs
// keep the text's lines. No turns: the transcript is left as it is.
void AssignSpeakersByLine(TTranscript& transcript, const QList<TSpeakerTurn>& turns);
