#pragma once
// Timed Text Markup Language 2 (.ttml), as delivery requirements and music servers ask for it: a
// "<p begin end>" per cue; with word times and "Word-Timed Lyrics" a "<span begin end>" per word.
// Always UTF-8, the encoding the XML declaration names.

#include "core/app/output/OutputFormats.h"

TOutputFormat TtmlFormat();

QStringList TtmlLines(const TTranscript& transcript, const TWriteOptions& options);
// "HH:MM:SS.mmm", a TTML clock time.
QString TtmlTime(qint64 ms);
// Text safe as XML character data or an attribute value: "&", "<", ">" and quotes escaped, and
// characters XML 1.0 does not allow (control characters, lone surrogates, U+FFFE, U+FFFF)
// replaced by U+FFFD.
QString XmlText(const QString& text);
// A TTML document back into a transcript: each "<p>" a segment, its "<span>"s with times its words.
std::optional<TTranscript> ReadTtml(const QStringList& lines, QString* problem);
