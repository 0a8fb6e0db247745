#pragma once
// The transcript as JSON, for scripts: the source's file name, its language, the model, the audio's length
// and every segment with its words (times in whole ms). The README describes the document; its key
// names are kept stable. Always UTF-8 without a byte-order mark, as JSON requires.

#include "core/app/output/OutputFormats.h"

TOutputFormat JsonFormat();

// The document's lines (one word a line, so a diff of two runs stays readable).
QStringList JsonLines(const TTranscript& transcript);
// A document of JsonLines (or any JSON of that shape) back into the transcript it was written from.
std::optional<TTranscript> ReadJson(const QStringList& lines, QString* problem);
