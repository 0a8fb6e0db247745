/*
 * Formats job progress, finished jobs and clock times, and draws them on a stream. Pure helpers
 * build the text. TTerminalProgress keeps the current job's number, name, percentage and time-left
 * text. In Terminal style it rewrites one live line in place, refreshed by a one-second timer and
 * by each change. JobStarted must come first for each job so that its clock and fields are set.
 * Full lines clear the live line before they print.
 */
#include "cli/TerminalProgress.h"

#include "core/platform/PathBytes.h"

// Each UTF-16 unit is checked on its own, so the string keeps its length.
QString TerminalText(QString text) {
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\n' && code != u'\t') || (code >= 0x7f && code <= 0x9f))
            c = u'?';
    }
    return text;
}

// 75000 ms gives "1:15"; 3725000 ms is 3725 s, one hour, minute 62 % 60 = 2, so "1:02:05".
QString ClockText(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    const qint64 hours = seconds / 3600;
    const QString minSec =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? QStringLiteral("%1").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                           : QString::number(seconds / 60))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minSec : minSec;
}

QString ProgressText(int number, int count, const QString& name, int percent, qint64 elapsedMs,
                     const QString& timeLeft) {
    QString text = QStringLiteral("[%1/%2] %3").arg(number).arg(count).arg(name);
    if (percent >= 0)
        text += QStringLiteral("  %1%").arg(percent);
    text += QStringLiteral("  %1 elapsed").arg(ClockText(elapsedMs));
    if (!timeLeft.isEmpty())
        text += QStringLiteral(", ") + timeLeft;
    return text;
}

// Result is left-aligned in 7 columns and seconds right-aligned in 6 with one decimal, so the
// sources line up.
QString FinishedText(const TJobRecord& record) {
    QString text = QStringLiteral("%1 %2 s  %3")
                       .arg(record.Result, -7)
                       .arg(record.Seconds, 6, 'f', 1)
                       .arg(record.Source);
    if (!record.Outputs.isEmpty())
        text += QStringLiteral(" -> ") + record.Outputs.join(QStringLiteral(", "));
    if (!record.Error.isEmpty())
        text += QStringLiteral(": ") + record.Error;
    return text;
}

TTerminalProgress::TTerminalProgress(TProgressStyle style, std::FILE* stream)
    : FStyle(style), FStream(stream) {
    FTick.setInterval(1000);
    connect(&FTick, &QTimer::timeout, this, &TTerminalProgress::Redraw);
}

void TTerminalProgress::JobStarted(int number, int count, const QString& source) {
    FJobClock.start();
    FNumber = number;
    FCount = count;
    // Keeps the name after the last '/', or the whole source when it has none; the percentage
    // stays hidden until the first Progress.
    FName = DisplayPathText(source.mid(source.lastIndexOf(QLatin1Char('/')) + 1));
    FPercent = -1;
    if (FStyle != TProgressStyle::Terminal)
        return;
    FTick.start();
    Redraw();
}

void TTerminalProgress::Progress(int percent) {
    if (FStyle != TProgressStyle::Terminal || percent == FPercent)
        return;
    FPercent = percent;
    Redraw();
}

void TTerminalProgress::TimeLeft(const QString& text) {
    if (FStyle != TProgressStyle::Terminal || text == FTimeLeft)
        return;
    FTimeLeft = text;
    // With no line on screen the text is only stored for the next redraw.
    if (FLineShown)
        Redraw();
}

void TTerminalProgress::Redraw() {
    ClearLine();
    QString line = TerminalText(
        ProgressText(FNumber, FCount, FName, FPercent, FJobClock.elapsed(), FTimeLeft));
    // One line, or the next redraw could not take it back.
    line.replace(u'\n', u'?');
    std::fputs(line.toLocal8Bit().constData(), FStream);
    std::fflush(FStream);
    FLineShown = true;
}

void TTerminalProgress::ClearLine() {
    // A carriage return and an erase to the end of the line; nothing is sent when no live line is
    // up, so printed lines are never erased.
    if (FLineShown)
        std::fputs("\r\033[K", FStream);
    FLineShown = false;
}

// FLineShown stays false afterwards, so the written line survives the next ClearLine.
void TTerminalProgress::Write(const QString& text) {
    ClearLine();
    std::fputs(TerminalText(text).toLocal8Bit().constData(), FStream);
    std::fputc('\n', FStream);
    std::fflush(FStream);
}

void TTerminalProgress::JobFinished(const TJobRecord& record) {
    FTick.stop();
    const bool failed = record.Result == QStringLiteral("Error");
    // Quiet runs print only jobs whose result is "Error"; for any other job the live line is just
    // taken away.
    if (FStyle == TProgressStyle::Quiet && !failed) {
        ClearLine();
        return;
    }
    Write(FinishedText(record));
}

void TTerminalProgress::Message(const QString& text) {
    if (FStyle == TProgressStyle::Quiet)
        return;
    Write(QStringLiteral("veltrino-cli: ") + text);
    // The timer runs only from JobStarted to JobFinished in Terminal style, so the progress line
    // comes back under the message only while a job runs.
    if (FStyle == TProgressStyle::Terminal && FTick.isActive())
        Redraw();
}
