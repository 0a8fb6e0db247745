#pragma once
// Plain text: no times, one line per segment, or with word times one sentence per line.

#include "core/app/output/OutputFormats.h"

TOutputFormat TextFormat();

// One line per sentence.
QStringList SentenceTextLines(const QList<TTimedWord>& words);
// One line per segment (a segment's own line breaks kept), as the recognizer writes its text.
QStringList PlainTextLines(const TTranscript& transcript);
// Every line that is not blank is a segment without times.
std::optional<TTranscript> ReadText(const QStringList& lines, QString* problem);
