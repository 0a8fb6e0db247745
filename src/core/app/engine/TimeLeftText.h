#pragma once
// The time-left figures as the window's status bar and veltrino-cli's progress line show them.

#include <QString>

// "0:42 left" for a one-file run; "file 0:42 left, all 3:10 left" for longer runs, "about" before
// a run figure that counts files of unknown length. A figure below 0 is not known yet and is left
// out; "" when neither is known.
QString TimeLeftText(qint64 fileMs, qint64 runMs, bool runApproximate, bool severalFiles);
