// The review window with 3,000 cues over 3 hours: the worst stall of the interface's event loop
// (the longest gap between the ticks of a 1 ms timer) while the window opens (the files read, the
// window built and shown, the waveform of the 3-hour WAV computed on its thread and handed over),
// and while the lines are walked through and scrolled and the waveform zoomed; beside the same
// window with a tenth of the cues. Target: under 50 ms.
//
//   bench_review_stall [--cues N] [--hours H] [--seconds S]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "core/app/output/TimeText.h"
#include "core/app/review/ReviewFiles.h"
#include "gui/review/ReviewWindow.h"
#include "gui/review/WaveformView.h"

#include "LongAudio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

QByteArray cuesSrt(int cues, qint64 totalMs) {
    QByteArray out;
    const qint64 step = totalMs / cues;
    for (int i = 0; i < cues; ++i) {
        const qint64 start = i * step;
        const qint64 end = start + step - 120;
        out += QByteArray::number(i + 1) + "\r\n" +
               (ClockTime(start, QLatin1Char(',')) + QStringLiteral(" --> ") +
                ClockTime(end, QLatin1Char(',')))
                   .toLatin1() +
               "\r\n" + "Line " + QByteArray::number(i + 1) +
               " of the talk, where someone explains a thing\r\n"
               "and the second line of the cue goes on.\r\n\r\n";
    }
    return out;
}

// Milliseconds of processor time the calling thread has used.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest gap between ticks while something runs its course in the event loop, and the most
// processor time the interface thread itself spent between two ticks: on a busy machine a gap
// is mostly the scheduler's doing, while the processor time is the window's own work.
class TStallMeter {
public:
    TStallMeter() {
        FTick.setInterval(1);
        QObject::connect(&FTick, &QTimer::timeout, [this] {
            FWorst = std::max(FWorst, FSince.restart());
            const double cpu = threadCpuMs();
            FWorstCpu = std::max(FWorstCpu, cpu - FCpuSince);
            FCpuSince = cpu;
        });
    }
    void Start() {
        FWorst = 0;
        FWorstCpu = 0;
        FSince.start();
        FCpuSince = threadCpuMs();
        FTick.start();
    }
    qint64 Stop() {
        FTick.stop();
        return FWorst;
    }
    double WorstCpu() const { return FWorstCpu; }

private:
    QTimer FTick;
    QElapsedTimer FSince;
    qint64 FWorst = 0;
    double FCpuSince = 0;
    double FWorstCpu = 0;
};

void runLoopUntil(const std::function<bool()>& done, int limitMs) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

struct TFigures {
    qint64 OpenMs = 0;
    qint64 OpenStall = 0;
    double OpenCpu = 0;
    qint64 WaveformMs = 0;
    qint64 ScrollStall = 0;
    double ScrollCpu = 0;
    int Steps = 0;
};

TFigures measure(const QString& folder, const QString& wav, int cues, qint64 totalMs, int seconds) {
    const QString srt = QDir(folder).filePath(QStringLiteral("talk-%1.srt").arg(cues));
    QFile file(srt);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(cuesSrt(cues, totalMs));
    file.close();

    TFigures figures;
    TStallMeter meter;
    TReviewWindow* window = nullptr;
    QElapsedTimer clock;
    meter.Start();
    clock.start();
    // As the main window does it: read, build, show.
    QTimer::singleShot(20, [&] {
        QElapsedTimer open;
        open.start();
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles({srt}, wav, &problem);
        if (!source) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return;
        }
        window = new TReviewWindow(std::move(*source), {QString(), QString(), QString(), 42});
        window->resize(1000, 700);
        window->show();
        window->OfferRestore();
        figures.OpenMs = open.elapsed();
        clock.restart();
    });
    runLoopUntil([&] { return window && window->Waveform->hasPeaks(); }, 600000);
    figures.WaveformMs = clock.elapsed();
    figures.OpenStall = meter.Stop();
    figures.OpenCpu = meter.WorstCpu();
    if (!window)
        return figures;

    // Walking and scrolling through the lines, zooming and scrolling the waveform.
    meter.Start();
    QTimer steps;
    steps.setInterval(15);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        const int k = ++figures.Steps;
        window->SelectRow((k * 37) % cues);
        if (k % 5 == 0)
            window->LinesView->verticalScrollBar()->setValue(
                (k * 7919) % std::max(1, window->LinesView->verticalScrollBar()->maximum()));
        if (k % 7 == 0)
            (k % 14 == 0) ? window->Waveform->zoomOut() : window->Waveform->zoomIn();
        if (k % 3 == 0)
            window->Waveform->ensureVisible((k * 104729) % totalMs, (k * 104729) % totalMs + 1);
    });
    steps.start();
    runLoopUntil([] { return false; }, seconds * 1000);
    steps.stop();
    figures.ScrollStall = meter.Stop();
    figures.ScrollCpu = meter.WorstCpu();
    delete window;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cues = 3000;
    double hours = 3;
    int seconds = 6;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--cues"))
            cues = std::max(10, args[++i].toInt());
        else if (args[i] == QLatin1String("--hours"))
            hours = args[++i].toDouble();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[++i].toInt());
    }
    QTemporaryDir folder;
    const qint64 totalMs = qint64(hours * 3600 * 1000);
    const QString wav = folder.filePath(QStringLiteral("talk.wav"));
    if (!WriteLongWav(wav, totalMs / 1000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
        return 1;
    }
    std::printf("review window over %.1f h of sound; target: every stall under 50 ms\n", hours);
    std::printf(
        "(a stall: the longest gap between the ticks of a 1 ms timer; cpu: the most processor\n"
        " time the interface thread spent between two ticks, the window's own share of it)\n");
    std::printf("%8s %10s %24s %16s %24s\n", "cues", "open (ms)", "worst stall opening",
                "waveform (ms)", "worst stall scrolling");
    for (const int n : {cues / 10, cues}) {
        const TFigures f = measure(folder.path(), wav, n, totalMs, seconds);
        std::printf("%8d %10lld %8lld ms (cpu %5.1f) %16lld %8lld ms (cpu %5.1f)   (%d steps)\n", n,
                    static_cast<long long>(f.OpenMs), static_cast<long long>(f.OpenStall),
                    f.OpenCpu, static_cast<long long>(f.WaveformMs),
                    static_cast<long long>(f.ScrollStall), f.ScrollCpu, f.Steps);
    }
    return 0;
}
