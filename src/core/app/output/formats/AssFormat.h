#pragma once
// Advanced SubStation Alpha subtitles (.ass), as video editors and karaoke tools read them: the
// script's header, one default style that reads well on video, and the events in time order. With
// word times and "Word-Timed Lyrics" every word carries a "{\k<centiseconds>}" karaoke tag.

#include "core/app/output/OutputFormats.h"

TOutputFormat AssFormat();

QStringList AssLines(const TTranscript& transcript, const TWriteOptions& options);
// "H:MM:SS.cc" (hundredths, cut, like the LRC times).
QString AssTime(qint64 ms);
// Text safe in an event: "{" and "}" (which open and close override tags) and "\" (which starts
// an escape such as "\N") are replaced by their full-width forms, since ASS has no escape for
// them that every renderer knows; line breaks become blanks.
QString AssText(QString text);
