#pragma once
// The recognizer's own output file made into the final output's lines.

#include <QStringList>

// Trims every line of characters up to code 32 and drops lines that are then "[by:whisper.cpp]",
// the tag line the recognizer writes into its LRC.
void CleanOutputLines(QStringList& lines);
