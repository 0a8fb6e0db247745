#pragma once
// The outputs of an aligned text: they follow the text, not the recognizer.
//
// - LRC: a lyric line per line of the text, word-timed with "Word-Timed Lyrics"; a blank line of
//   the text is a line with only the time its stanza ends at, which clears the lyric there.
// - SRT and VTT: with "Two-Line Subtitles" the cues are laid out from the text's words by those
//   rules (the text's line ends are good places to break); otherwise one cue per line of the
//   text, split only where it would not fit two lines of the line length or last longer than the
//   longest cue.
// - TXT: the text's lines, blank lines kept.
// - Any other format is written by its own writer from the aligned transcript.
// A line whose segment names its speaker (speaker labels) is written as the formats write a
// speaker's line: "Speaker 1: " where the speaker changes, a voice tag, a field or a name.

#include "core/app/align/WordAlignment.h"
#include "core/app/output/OutputFormats.h"

#include <QStringList>

QStringList AlignedOutputLines(const TOutputFormat& format, const TAlignedText& aligned,
                               const TWriteOptions& options);

// The first word of each cue when every line of the text is a cue of its own (split where it does
// not fit); lineLength <= 0 is the cue layout's default.
QList<qsizetype> CueStartsOfLines(const TAlignedText& aligned, int lineLength);
