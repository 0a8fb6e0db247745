#pragma once
// Reading the recognizer's console lines: the audio length from its "main: processing" line, each
// recognised segment "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text" with its times, the progress position
// they give, and a transcript of the segments when nothing better was asked for. Pure functions:
// no state, no locale (the recognizer always writes "." as its decimal point).

#include "core/app/output/Transcript.h"

#include <QString>
#include <QStringList>

#include <optional>

// The audio length in seconds from a "main: processing" line, or 0 when the line is not one.
// whisper-cli prints the input's path inside that line before the "(N samples, S sec)" group, so a
// file named "30 sec ad.mp3" must not be read as 30 seconds: the group is read when the line has
// it (the last one, as the path itself may hold a look-alike), and only otherwise the number just
// before the first " sec".
double ParseDurationLine(const QString& ALine);

// The end of a segment line "[hh:mm:ss.mmm --> hh:mm:ss.mmm]" in seconds; 0 for any other line.
double ParseSegmentEnd(const QString& line);

// A segment line as a transcript segment: its times and its text without the surrounding blanks;
// nothing for any other line.
std::optional<TTranscriptSegment> ParseSegmentLine(const QString& line);

// The segments of the recognizer's console lines, in the order it printed them.
TTranscript TranscriptOfConsoleLines(const QStringList& lines);

// Rounds to the nearest integer, halves to the even neighbour (49.5 -> 50, 50.5 -> 50).
int RoundHalfEven(double value);

// The progress position (0..100) for a segment ending at segmentEnd of audio lasting duration;
// nothing when the duration is not known yet, so the bar stays where it is.
std::optional<int> ProgressPosition(double segmentEnd, double duration);
