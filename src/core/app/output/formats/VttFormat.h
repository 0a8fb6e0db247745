#pragma once
// WebVTT subtitles: "WEBVTT", a blank line, then cues "HH:MM:SS.mmm --> HH:MM:SS.mmm", their
// lines with "&", "<" and ">" escaped, a blank line.

#include "core/app/output/OutputFormats.h"

TOutputFormat VttFormat();

// Cues of at most two balanced lines laid out from the word times (LayOutCues in CueLayout.h),
// none ending after durationMs when it is known.
QStringList TwoLineVttLines(const QList<TTimedWord>& words, int lineLength,
                            qint64 durationMs = 0);
// One cue per segment.
QStringList PlainVttLines(const TTranscript& transcript);
// The header, then cues (NOTE, STYLE and REGION blocks skipped); tags are removed from the text and
// its character references decoded.
std::optional<TTranscript> ReadVtt(const QStringList& lines, QString* problem);

// Text with "&", "<" and ">" written as character references, as cue text needs them.
QString VttEscaped(QString text);
