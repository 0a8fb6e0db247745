#pragma once
// SubRip subtitles: numbered cues "HH:MM:SS,mmm --> HH:MM:SS,mmm", their lines, a blank line.

#include "core/app/output/OutputFormats.h"

TOutputFormat SrtFormat();

// Cues of at most two balanced lines laid out from the word times (LayOutCues in CueLayout.h),
// none ending after durationMs when it is known.
QStringList TwoLineSrtLines(const QList<TTimedWord>& words, int lineLength,
                            qint64 durationMs = 0);
// One cue per segment, as the recognizer writes its SRT.
QStringList PlainSrtLines(const TTranscript& transcript);
// Cues with or without their numbers; a cue's lines become its segment's text, one per line.
std::optional<TTranscript> ReadSrt(const QStringList& lines, QString* problem);

// Shared by the cue formats: the cues of a file, each a time line and its text lines. A block that
// does not start with a time line (after an optional identifier line) is an error naming its line.
struct TCueBlock {
    qsizetype TimeLine = 0; // index of the time line
    QStringList Text;
};
QList<TCueBlock> CueBlocks(const QStringList& lines, qsizetype from);
// "start --> end [settings]" in ms; nothing when the line is not one.
std::optional<std::pair<qint64, qint64>> ParseCueTimes(const QString& line);
