#pragma once
// Times as the output formats write them, and read back. Writers clamp a negative time to 0;
// readers answer nothing for text that is not a time of their form.

#include <QString>
#include <QStringView>

#include <optional>

// "mm:ss.xx" (hundredths, cut, not rounded); minutes go on past 99.
QString LrcTime(qint64 ms);
// "HH:MM:SS,mmm" (SRT, decimal ',') or "HH:MM:SS.mmm" (VTT, decimal '.').
QString ClockTime(qint64 ms, QChar decimal);

// "mm:ss.xx", "mm:ss.xxx" or "mm:ss" (LRC tags, as players write them) in ms.
std::optional<qint64> ParseLrcTime(QStringView text);
// "HH:MM:SS,mmm", "HH:MM:SS.mmm" or "MM:SS.mmm" (VTT may leave the hours out) in ms.
std::optional<qint64> ParseClockTime(QStringView text);
