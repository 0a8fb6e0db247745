#pragma once
// Lines of text as files from every platform hold them.

#include <QString>
#include <QStringList>
#include <QStringView>

// Splits at CR LF, LF or CR, the line ends of every platform a text file may come from; a final
// line end adds no empty line.
QStringList SplitTextLines(const QString& text);

// The text without the characters of codes up to 32 (blanks and control characters) at either end.
QString TrimmedOfControls(QStringView text);
