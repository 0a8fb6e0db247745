// Start-up time to the first painted main window, and the idle process's resident memory.
// The parent starts this program again as a child that builds the window exactly as the
// application does; the child reports when the window's first paint has happened, with the
// processor time it has used until then (loading its libraries included), then idles. The
// processor time hardly changes with the machine's load, the wall time does.
// Each figure is measured twice, side by side: in English (no language file) and with German
// loaded (the shipped German.lang.txt, or, before it ships, a stand-in with every text 40 %
// longer), so the cost of translating every text at start shows. Usage: bench_startup [runs] (runs
// on the platform in QT_QPA_PLATFORM, offscreen by default)

#include "core/platform/Paths.h"
#include "core/services/translation/Lcid.h"
#include "gui/app/AppForm.h"
#include "gui/app/Application.h"
#include "gui/platform/QtPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FReported) {
            FReported = true;
            // Report after the paint has finished.
            QTimer::singleShot(0, [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
                std::printf("shown %.3f\n", ms);
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FReported = false;
};

// The child: argv[2] is the program folder to start in (its Languages folder decides the
// language), argv[3] the user's interface language identifier.
int child(int argc, char** argv) {
    TApplication app(argc, argv);
    if (argc > 3) {
        platform::setProgramFolderForTests(QString::fromLocal8Bit(argv[2]));
        const quint16 lcid = quint16(atoi(argv[3]));
        SetUserDefaultUILanguageSource([lcid] { return lcid; });
    }
    platform::QtDialogs dialogs;
    platform::QtShell shell;
    platform::setDialogs(&dialogs);
    platform::setShell(&shell);
    TAppForm form;
    FirstPaint watcher;
    form.installEventFilter(&watcher);
    form.resize(789, 491 + form.menuBar()->sizeHint().height());
    form.show();
    return app.exec();
}

long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The German file to load: the shipped one, else every English text 40 % longer.
QByteArray germanFile(QString* origin) {
    QFile shipped(QStringLiteral(VELTRINO_SOURCE_DIR "/resources/Languages/German.lang.txt"));
    if (shipped.open(QIODevice::ReadOnly)) {
        *origin = QStringLiteral("German.lang.txt");
        return shipped.readAll();
    }
    *origin = QStringLiteral("a stand-in German, every text 40 % longer");
    QFile keys(QStringLiteral(VELTRINO_SOURCE_DIR "/resources/Languages/keys.txt"));
    QByteArray bytes;
    if (!keys.open(QIODevice::ReadOnly))
        return bytes;
    for (const QByteArray& key : keys.readAll().split('\n')) {
        if (key.isEmpty() || key.startsWith("## "))
            continue;
        bytes +=
            '{' + key + '}' + key + key.left(int(key.size() * 2 / 5)).replace('&', "") + "\r\n";
    }
    return bytes;
}

struct TFigures {
    double MedianMs = 0, WorstMs = 0, MedianCpuMs = 0, LeastCpuMs = 0;
    long RssKiB = -1;
};

// One start of the child in the program folder: its wall and processor time to the first paint,
// and, when asked, its idle resident memory; false when the window did not show.
bool startOnce(const QProcessEnvironment& env, const QString& programFolder, const QString& lcid,
               double& wallMs, double& cpuMs, long* rssKiB) {
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    proc.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--child"), programFolder, lcid});
    while (!proc.canReadLine() && proc.waitForReadyRead(10000)) {
    }
    if (!proc.canReadLine()) {
        // A box that waits for an answer, or a crash: no start-up time to report.
        proc.kill();
        proc.waitForFinished();
        return false;
    }
    wallMs = clock.nsecsElapsed() / 1e6;
    cpuMs = proc.readLine().mid(6).trimmed().toDouble();
    if (rssKiB) {
        // Let the window settle, then read what the idle process holds.
        QThread::msleep(1000);
        *rssKiB = residentKiB(proc.processId());
    }
    proc.kill();
    proc.waitForFinished();
    return true;
}

struct TRuns {
    std::vector<double> Wall, Cpu;
    long RssKiB = -1;

    TFigures Figures() {
        std::sort(Wall.begin(), Wall.end());
        std::sort(Cpu.begin(), Cpu.end());
        return {Wall[Wall.size() / 2], Wall.back(), Cpu[Cpu.size() / 2], Cpu.front(), RssKiB};
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // Two program folders: one without languages, one with German mapped from 1031.
    QTemporaryDir english, german;
    QString origin;
    QDir(german.path()).mkdir(QStringLiteral("Languages"));
    QFile file(german.filePath(QStringLiteral("Languages/German.lang.txt")));
    QFile codes(german.filePath(QStringLiteral("Languages/LanguageCodes.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(germanFile(&origin)) <= 0 ||
        !codes.open(QIODevice::WriteOnly) || codes.write("1031,German.lang.txt\r\n") <= 0) {
        std::fprintf(stderr, "cannot write the German language file\n");
        return 1;
    }
    file.close();
    codes.close();

    // The two languages take turns, so a busy spell of the machine falls on both; one start
    // first warms the caches for both.
    const QString lcid = QStringLiteral("1031");
    double wall = 0, cpu = 0;
    startOnce(env, english.path(), lcid, wall, cpu, nullptr);
    TRuns englishRuns, germanRuns;
    for (int i = 0; i < runs; ++i) {
        const bool last = i == runs - 1;
        for (auto [folder, into] : {std::pair{english.path(), &englishRuns},
                                    std::pair{german.path(), &germanRuns}}) {
            if (!startOnce(env, folder, lcid, wall, cpu, last ? &into->RssKiB : nullptr)) {
                std::fprintf(stderr, "the window was not painted within 10 s (run %d)\n", i + 1);
                return 1;
            }
            into->Wall.push_back(wall);
            into->Cpu.push_back(cpu);
        }
    }
    const TFigures en = englishRuns.Figures();
    const TFigures de = germanRuns.Figures();
    std::printf("German: %s\n", qPrintable(origin));
    std::printf("%-58s %12s %12s\n", "", "English", "German");
    std::printf(
        "%-58s %9.1f ms %9.1f ms\n",
        qPrintable(QStringLiteral("start-up to first painted window, median of %1").arg(runs)),
        en.MedianMs, de.MedianMs);
    std::printf("%-58s %9.1f ms %9.1f ms\n", "start-up to first painted window, worst", en.WorstMs,
                de.WorstMs);
    std::printf("%-58s %9.1f ms %9.1f ms\n", "processor time until then, median", en.MedianCpuMs,
                de.MedianCpuMs);
    std::printf("%-58s %9.1f ms %9.1f ms\n", "processor time until then, least", en.LeastCpuMs,
                de.LeastCpuMs);
    std::printf("%-58s %9.1f MB %9.1f MB\n", "idle resident memory", en.RssKiB / 1024.0,
                de.RssKiB / 1024.0);
    std::printf("targets: start-up < 500 ms, idle memory < 80 MB\n");
    return 0;
}
