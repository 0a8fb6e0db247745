/*
 * Trims each line and removes the recognizer's tag lines, walking backwards so removeAt never
 * shifts a line still to be visited.
 */
#include "core/app/output/RecognizerOutputFile.h"

#include "core/platform/TextLines.h"

void CleanOutputLines(QStringList& lines) {
    static const QString tag = QStringLiteral("[by:whisper.cpp]");
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString& line = lines[i];
        line = TrimmedOfControls(line);
        if (line == tag)
            lines.removeAt(i);
    }
}
