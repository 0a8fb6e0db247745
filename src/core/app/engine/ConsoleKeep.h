#pragma once
// How much of a child's console the engine keeps for the failure report and the parsers that read
// it: the first lines of each run (where the recognizer names its device and ffmpeg its streams)
// and the last ones (where a failure gives its reason), with one line in between that says how
// many were left out. A child that prints without end then costs a bounded amount of memory.

#include <QString>
#include <QStringList>

// Characters of one console line kept (the runner cuts longer ones).
constexpr int ConsoleLineLength = 4096;
// ffprobe's answer with a lyrics tag holds the whole text on one line.
constexpr int LyricsTagLineLength = 1 << 20;
constexpr int ConsoleHeadLines = 200;
constexpr int ConsoleTailLines = 2000;

// Appends ALine to ALines; when the run that starts at index ARunStart has grown beyond its first
// ConsoleHeadLines and its last ConsoleTailLines lines, the lines between them are left out.
void KeepConsoleLine(QStringList& ALines, qsizetype ARunStart, const QString& ALine);
