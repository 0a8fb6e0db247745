#pragma once
// Laying timed words out: lyric lines, subtitle cues of at most two balanced lines, sentences. Pure
// functions; the format writers (formats/) turn the layout into text.
//
// Lengths are display widths (DisplayWidth): East Asian wide characters count two, combining
// marks none, so one line limit suits every script.

#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

// How good a place the gap after a word is for a break, best first.
enum class TBreakKind { Sentence, Pause, Clause, Plain };

namespace wordlayout {

// -- Karaoke lyrics
// A pause longer than this between two words starts a new lyric line.
inline constexpr qint64 kLyricPauseMs = 600;
// A stretch between sentence ends and such pauses that is wider than the line length takes as
// few lines as it can; among those layouts, breaks of each kind (see TBreakKind) cost this...
inline constexpr int kLyricBreakCost[] = {0, 10, 20, 40};
// ...and every line this much times the square of its unused share of the line length, so lines
// come out even.
inline constexpr int kLyricEvenCost = 40;

// -- Subtitle cues
inline constexpr int kMaxCueLines = 2;
// The line limit used when the chosen line length is 0 or less.
inline constexpr int kDefaultLineLength = 42;
// No layout line is wider than this, whatever the chosen line length: no screen shows a wider one,
// and the layout's work grows with the width a line may take.
inline constexpr int kWidestLine = 1000;
// A cue stays at least this long on screen, lengthened into the following silence where there
// is room (keeping kMinGapMs before the next cue).
inline constexpr qint64 kMinCueMs = 1000;
// No cue lasts longer; longer stretches of speech are split.
inline constexpr qint64 kMaxCueMs = 7000;
inline constexpr qint64 kMinGapMs = 80;
// Reading speed cap: a cue whose text needs longer to read than its words take stays on into
// the silence after it, and the breaks are chosen to give dense text that time. Never a reason
// to drop a word.
inline constexpr int kMaxCharsPerSecond = 21;
// A silence at least this long between two words is a good place for a cue break.
inline constexpr qint64 kCueBreakPauseMs = 500;
// A cue the next one crowds (word times that overlap or touch) is still shown this long; the
// next cue then starts later than its first word.
inline constexpr qint64 kCrowdedCueMs = 250;

// Characters that end a sentence or a clause when they end a word (closing quotes and brackets
// after them do not hide them).
inline constexpr char16_t kSentenceEnds[] = u".!?\u2026\u3002\uFF01\uFF1F\u061F\u0964";
inline constexpr char16_t kClauseEnds[] = u",;:\u3001\uFF0C\uFF1B\uFF1A\u060C";

// Costs of breaking a cue after a word of each kind, in the units of the cue cost (kCueCost is
// what one more cue costs).
inline constexpr int kCueCost = 10;
inline constexpr int kCueBreakCost[] = {0, 10, 20, 40};
// Keeping a pause of kCueBreakPauseMs or more inside a cue costs more than breaking there.
inline constexpr int kPauseInsideCueCost = 30;
// Each character (width unit) beyond what the reading speed allows in the time a cue has costs
// this much.
inline constexpr int kTooFastCostPerChar = 1;
// Costs of breaking the two lines of a cue after a word of each kind, in width units: the break
// with the smallest length difference plus this cost is chosen.
inline constexpr int kLineBreakCost[] = {0, 4, 4, 10};

} // namespace wordlayout

struct TCue {
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    QStringList Lines;
    int FirstWord = 0; // index of its first word in the list laid out
    int WordCount = 0;
};

// The width of text on screen: wide East Asian characters 2, combining marks and joiners 0,
// everything else 1.
int DisplayWidth(QStringView text);

// What kind of break the gap after words[index] is (the gap after the last word is a sentence
// end).
TBreakKind BreakKindAfter(const QList<TTimedWord>& words, qsizetype index);

// Cues of at most kMaxCueLines lines, each at most lineLength wide (a single longer word stands
// alone on its line); lineLength <= 0 means kDefaultLineLength, and no line is wider than
// kWidestLine.
// A cue never ends after durationMs (the audio's length; 0 when not known).
QList<TCue> LayOutCues(const QList<TTimedWord>& words, int lineLength, qint64 durationMs = 0);
// Cues that start at the given words (ascending, the first 0) instead of the best places, their
// lines and times laid out as LayOutCues does; the words of each cue must fit kMaxCueLines lines
// (or be a single word); none ends after durationMs (0: not known).
QList<TCue> LayOutCuesAt(const QList<TTimedWord>& words, int lineLength,
                         const QList<qsizetype>& starts, qint64 durationMs = 0);

// The last word of each lyric line: lines break after sentence punctuation and at pauses longer
// than kLyricPauseMs; a stretch wider than lineLength (<= 0: no limit; at most kWidestLine) takes
// as few lines as fit, broken preferably after a comma and into lines of even width.
QList<qsizetype> LyricLineEnds(const QList<TTimedWord>& words, int lineLength);
// The last word of each sentence (and the last word).
QList<qsizetype> SentenceEnds(const QList<TTimedWord>& words);
