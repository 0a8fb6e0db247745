#pragma once
// How a run shows itself on standard error: on a terminal one line per job that is rewritten as
// the recognizer gets on, otherwise one line per finished job; quiet runs show errors only.

#include "cli/JobReport.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdio>

// The text as it may reach a terminal: every control character but line feed and tab (the C0
// set, DEL and the C1 set, which some terminals obey as well) is shown as "?", so a file name or
// a recognizer line is seen but cannot set the window title, clear the screen or move the cursor.
QString TerminalText(QString text);

// "m:ss", or "h:mm:ss" from an hour on.
QString ClockText(qint64 milliseconds);

// "[2/5] song.mp3  43%  0:12 elapsed, file 0:16 left, all 2:10 left": the percentage once there
// is one, the estimate of the time left (TimeLeftText) once it is known.
QString ProgressText(int number, int count, const QString& name, int percent, qint64 elapsedMs,
                     const QString& timeLeft);

// "OK     2.1 s  /music/song.mp3 -> /music/song.lrc" (outputs separated by ", "), or the error
// after a colon for a failed job.
QString FinishedText(const TJobRecord& record);

enum class TProgressStyle { Terminal, Lines, Quiet };

class TTerminalProgress : public QObject {
public:
    TTerminalProgress(TProgressStyle style, std::FILE* stream);

    void JobStarted(int number, int count, const QString& source);
    void Progress(int percent);
    // The estimate of the time left as the engine gives it; "" while not known.
    void TimeLeft(const QString& text);
    void JobFinished(const TJobRecord& record);
    // A warning between the progress lines (a fall-back, an empty folder); quiet runs skip it.
    void Message(const QString& text);
    qint64 JobElapsedMs() const { return FJobClock.elapsed(); }

private:
    void Redraw();
    void ClearLine();
    void Write(const QString& text);

    const TProgressStyle FStyle;
    std::FILE* const FStream;
    QTimer FTick; // the elapsed time moves on between the recognizer's segments
    QElapsedTimer FJobClock;
    int FNumber = 0;
    int FCount = 0;
    QString FName;
    int FPercent = -1;
    QString FTimeLeft;
    bool FLineShown = false;
};
