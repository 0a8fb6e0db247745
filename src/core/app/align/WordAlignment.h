#pragma once
// A text (lyrics, a script) timed by the recognized words.
//
// The text's units and the recognizer's are aligned (SequenceAlignment.h) by their keys
// (TextUnits.h). A text unit opposite a recognized unit of similar spelling is heard: it takes
// that unit's times exactly (a recognized unit of several characters in a script without blanks
// shares its times among them). Every run of units that were not heard is spread over the time
// between the heard units around it, in proportion to its width, so its units lie between them;
// where that time is too short the run also takes the second half of the unit before it. A run
// before the first heard unit or after the last one takes a natural pace up to the recording's
// start or end. No unit is dropped and times never go backwards.
//
// The text's lines stay its lines: each line that holds units is a segment of the transcript,
// and a blank line between two lines is a stanza break.
//
// The alignment fails, and nothing should be written, when the text has no words, nothing was
// recognized, the text has more words than the recording has room for, fewer than the wanted
// share of its words were heard, or a run of words finds too little time to be spoken in.

#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace textalign {

// The least time a unit that was not heard must find to be placed; less is no place to say it.
inline constexpr qint64 kMinUnitMs = 50;
// The pace at which words before the first or after the last heard word are placed.
inline constexpr qint64 kNaturalUnitMs = 300;
// The default least share of the text's words that must be heard, in percent.
inline constexpr int kDefaultMinHeardPercent = 30;
// How many lines a problem names before it says how many more there are.
inline constexpr int kNamedLines = 3;

} // namespace textalign

// A text laid out on the recording's time line.
struct TAlignedText {
    TTranscript Transcript;      // a segment per line of the text that holds words
    QList<qsizetype> StanzaEnds; // segments after which the text has a blank line
};

struct TAlignmentOutcome {
    bool Ok = false;
    QString Problem;        // one line saying why not
    qsizetype Words = 0;    // units of the text that have letters or digits
    qsizetype Heard = 0;    // of those, the ones opposite a recognized unit of similar spelling
    QStringList Unplaced{}; // the lines of runs that found too little time
    TAlignedText Aligned{}; // when Ok

    // Heard / Words, 0 for a text without words.
    double HeardShare() const { return Words > 0 ? double(Heard) / double(Words) : 0.0; }
};

// lines: the text's lines, blank ones included. durationMs: the recording's length, 0 unknown.
TAlignmentOutcome AlignTextToWords(const QStringList& lines, const QList<TTimedWord>& recognized,
                                   qint64 durationMs, int minHeardPercent);

// "87 %": a share as the user reads it, rounded down so that it never claims a threshold not met.
QString HeardPercentText(double share);
