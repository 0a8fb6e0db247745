#pragma once
// The edits a review makes to a transcript's lines, and the rules that keep their times honest.
//
// Every edit is one change of the same shape: from a line on, some lines are replaced by others.
// Its inverse is an edit of that shape too, so undo, redo and the crash journal all deal in one
// kind of record. The functions that build edits only propose them: they answer an edit or the
// reason it is refused, and change nothing.
//
// The rules:
// - a text edit with the same number of words keeps each word's times (a changed word keeps the
//   times of the word it replaces); a changed number of words spreads the line's time over its
//   words by their length. A line without word times gets none.
// - moving a line's start or end scales its words into the new times.
// - lines never overlap: an edit that would make a line reach into its neighbour is refused (an
//   overlap that is already there may be made smaller, never larger).

#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct TSegmentEdit {
    qsizetype First = 0;
    QList<TTranscriptSegment> Removed;
    QList<TTranscriptSegment> Inserted;
    QString Caption; // what the user did, for the undo menu ("Edit text", "Join lines")

    // The edit that takes the lines back.
    TSegmentEdit Inverse() const;
    friend bool operator==(const TSegmentEdit&, const TSegmentEdit&) = default;
};

// A proposed edit, or the reason it is refused (in words for the user).
struct TEditOutcome {
    std::optional<TSegmentEdit> Edit;
    QString Refusal;

    static TEditOutcome Refused(const QString& why) { return {std::nullopt, why}; }
};

// Applies an edit whose First and Removed fit the lines.
void ApplyEdit(QList<TTranscriptSegment>& lines, const TSegmentEdit& edit);

// ---- Word times

// The words of a text, split at blanks and line breaks.
QStringList TextWords(const QString& text);
// Words over [start, end], each taking a share of the time as long as its text.
QList<TTimedWord> SpreadWords(const QStringList& words, qint64 start, qint64 end);
// The words of a line whose text becomes text (see the rules above).
QList<TTimedWord> WordsForText(const TTranscriptSegment& line, const QString& text);
// The words of a line moved from [oldStart, oldEnd] to [start, end], scaled.
QList<TTimedWord> ScaledWords(const QList<TTimedWord>& words, qint64 oldStart, qint64 oldEnd,
                              qint64 start, qint64 end);

// ---- Edits

// The line's text replaced (its words by the rules); an empty text is refused.
TEditOutcome TextEdit(const QList<TTranscriptSegment>& lines, qsizetype row, const QString& text);
// The times a line may take without reaching into a neighbour: its start no earlier than the
// previous line's end (or its own start, where it already overlaps), its end no later than the
// next line's start (or its own end).
std::pair<qint64, qint64> AllowedTimes(const QList<TTranscriptSegment>& lines, qsizetype row);
// The line moved to [start, end], its words scaled; refused when it would overlap a neighbour,
// start before 0 or not end after its start.
TEditOutcome TimesEdit(const QList<TTranscriptSegment>& lines, qsizetype row, qint64 start,
                       qint64 end, const QString& caption);
// The line and the next one as one line: the texts joined with a blank, the words one after the
// other (a line without word times gets them spread over its own time when the other has them).
TEditOutcome JoinWithNext(const QList<TTranscriptSegment>& lines, qsizetype row);
// The line split at a place in text (the line's text, or the text being typed into it): the part
// before and the part after, each with its words; the time is divided where the words divide it,
// or in proportion to the two parts' lengths. Refused when either part would be empty.
TEditOutcome SplitAt(const QList<TTranscriptSegment>& lines, qsizetype row, const QString& text,
                     qsizetype position);
// Where to split a line when no cursor says so: at the gap between two words nearest ms when ms
// falls inside the line, else at the blank nearest the middle of its text; -1 when the text has
// no blank between words.
qsizetype SplitPositionFor(const TTranscriptSegment& line, qint64 ms);
// Every occurrence of find replaced in every line, as one edit (lines that would be left empty
// keep their text); nothing when no line changes. changed: how many lines changed.
std::optional<TSegmentEdit> ReplaceAll(const QList<TTranscriptSegment>& lines, const QString& find,
                                       const QString& replacement, Qt::CaseSensitivity cs,
                                       int* changed);
// The next line from row + 1 on (wrapping round) whose text holds find; -1 when none does.
qsizetype FindLine(const QList<TTranscriptSegment>& lines, qsizetype row, const QString& find,
                   Qt::CaseSensitivity cs);

// ---- Where the playhead is

// The line being heard at ms: the last line that starts at or before ms, when ms is before its
// end; -1 when ms falls between lines or outside them. lines are in time order.
qsizetype LineAt(const QList<TTranscriptSegment>& lines, qint64 ms);
// The word of a line being heard at ms (the last one started at or before ms); -1 before the
// first or when the line has no words.
qsizetype WordAt(const TTranscriptSegment& line, qint64 ms);
// Where the line's word of that index stands in its text: start and length; {-1, 0} when it
// cannot be found.
std::pair<qsizetype, qsizetype> WordPlaceInText(const TTranscriptSegment& line, qsizetype word);
