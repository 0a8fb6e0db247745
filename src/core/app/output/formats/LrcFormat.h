#pragma once
// LRC lyrics: "[mm:ss.xx]text" a line; with word times "[mm:ss.xx]<mm:ss.xx>word <mm:ss.xx>word".

#include "core/app/output/OutputFormats.h"

TOutputFormat LrcFormat();

// "[mm:ss.xx]<mm:ss.xx>word <mm:ss.xx>word", one lyric line each; minutes go on past 99. Lines
// break after sentence punctuation and at pauses (see LyricLineEnds in CueLayout.h); lineLength
// <= 0 means no limit.
QStringList KaraokeLrcLines(const QList<TTimedWord>& words, int lineLength);
// One such line of words first..last.
QString KaraokeLrcLine(const QList<TTimedWord>& words, qsizetype first, qsizetype last);
// "[mm:ss.xx] text", one line per segment, as the recognizer writes its LRC (without its tag line).
QStringList PlainLrcLines(const TTranscript& transcript);
// Plain and word-timed LRC; metadata tags ("[ar:...]") are skipped, a line with several time tags
// is a segment at each time, a time tag with no text ends the line before it.
std::optional<TTranscript> ReadLrc(const QStringList& lines, QString* problem);
