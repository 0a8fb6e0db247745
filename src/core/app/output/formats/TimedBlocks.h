#pragma once
// What the styled cue formats (ASS, TTML) show and when: blocks of one or more lines, each line
// with its words when word times are used. With word times and "Two-Line Subtitles" the blocks are
// the subtitle cues (LayOutCues), with word times and "Word-Timed Lyrics" the lyric lines
// (LyricLineEnds) or, with KeepLines, one per segment as it stands, else the recognizer's segments. Blocks without text are left out, so a
// transcript with no words gives none.

#include "core/app/output/OutputFormats.h"

struct TTimedBlock {
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    QStringList Lines;                  // the text shown, one entry per line, never empty
    QList<QList<TTimedWord>> LineWords; // each line's words when word times are used, else empty
    int Speaker = -1;                   // who speaks it (a block has one speaker); -1 not known
};

// Blocks carry their words (LineWords) only with word times and "Word-Timed Lyrics": karaoke
// tags and word spans are written then.
QList<TTimedBlock> TimedBlocks(const TTranscript& transcript, const TWriteOptions& options);
