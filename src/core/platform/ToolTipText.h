#pragma once
// Tooltips that carry text from outside the program (file names, the recognizer's lines, a
// server's answers). QToolTip guesses whether its text is markup, so a file named "<u>x.mp3"
// would be shown underlined and its tags lost; such text is handed over escaped instead.

#include <QString>

// The text as a tooltip that shows every character as it is, with its spaces, tabs and line
// breaks; "" for "" (no tooltip).
QString PlainTextToolTip(const QString& text);
