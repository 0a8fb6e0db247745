#pragma once
// A recognition's result kept as data: the segments the recognizer found, each with its text and
// times and, where word times were recognised, its words. Every output format is written from a
// transcript and every format that carries times can be read back into one, so a result can be
// shown, corrected, re-timed and written again in any format. Times are whole milliseconds.

#include <QList>
#include <QString>

// No time of a transcript is later than this (a thousand hours): times read from files are held
// to it, so the arithmetic on them can never overflow.
inline constexpr qint64 kLatestTimeMs = 1000LL * 3600 * 1000;

// A word (or, in scripts written without blanks, a unit of one or a few characters) with the
// time it is spoken.
struct TTimedWord {
    QString Text; // without the leading blank
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    bool Glued = false;      // follows the previous word with no blank (scripts without blanks)
    bool SegmentEnd = false; // the last word of one of the recognizer's segments
    double Probability = -1; // the recognizer's confidence 0..1; below 0 when not known
    int Speaker = -1;        // 0, 1, ... once speakers are known; -1 when not

    friend bool operator==(const TTimedWord&, const TTimedWord&) = default;
};

struct TTranscriptSegment {
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    QString Text;          // as written in a plain output: without the recognizer's leading blank
    int Speaker = -1;      // 0, 1, ... once speakers are known; -1 when not
    QList<TTimedWord> Words; // empty when no word times were recognised

    friend bool operator==(const TTranscriptSegment&, const TTranscriptSegment&) = default;
};

struct TTranscript {
    QString Source;         // the source file's name as the user knows it
    QString Language;       // the spoken language's code ("de"), "" when not known
    QString Model;          // the speech model's file name, "" when not known
    qint64 DurationMs = 0;  // the audio's length, 0 when not known
    // The source's own tags, "" when it has none (or they were not read).
    QString Title;
    QString Artist;
    QString Album;
    QList<TTranscriptSegment> Segments;

    // Whether any segment carries word times.
    bool HasWords() const;
    // Every word in order, each segment's last word marked SegmentEnd.
    QList<TTimedWord> Words() const;

    // The segments of a word list: a segment ends at each word marked SegmentEnd (and at the
    // last word), its times those of its words and its text the words joined.
    static QList<TTranscriptSegment> SegmentsOfWords(const QList<TTimedWord>& words);

    friend bool operator==(const TTranscript&, const TTranscript&) = default;
};

// The running text of words: joined with one blank, glued units with none.
QString JoinWords(const QList<TTimedWord>& words);
