#pragma once
// Word-timed LRC as players read it: a header with the song's title, artist and album (from the
// source's tags, when it has them) and its length, then one lyric line each with every word's
// time and, after its last word, the time that word ends, so a player knows how long it lasts:
//   [00:12.00]<00:12.00>first <00:12.48>word <00:12.90>
// A line that holds no word is never written.

#include "core/app/output/Transcript.h"

#include <QStringList>

// "[ti:...]", "[ar:...]", "[al:...]" for the tags there are and "[length:mm:ss.xx]" when the length
// is known.
QStringList LrcHeaderLines(const TTranscript& transcript);
// One lyric line of the words (at least one), closed by the time its last word ends.
QString WordTimedLrcLine(const QList<TTimedWord>& words);
// The header and the lyric lines (lineLength <= 0: no limit; see LyricLineEnds in CueLayout.h),
// or with keepLines one line per segment as it stands (a reviewed transcript).
QStringList WordTimedLrcLines(const TTranscript& transcript, int lineLength, bool keepLines = false);
