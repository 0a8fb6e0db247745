// A batch of 100,000 sources, side by side: the window taking them into its job list (as one drop
// of 100,000 files, and as a folder holding them), with the time until the rows are there and
// painted and the window's peak memory; then veltrino-cli converting them all with the recognizer
// double, its resident memory sampled as the jobs go by (flat is the target: nothing may grow
// with the jobs beyond the list itself) and its peak.
//
// Usage: bench_big_batch [--files N] [--recognizer PATH] [--cli PATH] [--no-cli] [--no-window]
// Defaults: 100,000 files, the recognizer double and veltrino-cli of this tree. Offscreen unless
// QT_QPA_PLATFORM says otherwise. Figures from a sanitizer tree are far above a Release tree's
// (memory most of all): meaningful figures need a Release tree on an otherwise idle machine.

#include "core/app/engine/JobListModel.h"
#include "core/platform/Paths.h"
#include "gui/app/AppForm.h"
#include "gui/app/Application.h"
#include "gui/platform/QtPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kFilesPerFolder = 1000;

QString Option(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM") in MB; -1 when it cannot be read.
double StatusMb(const QString& pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// N empty ".mp3" files (the double takes any file; nothing needs decoding) in folders of 1,000,
// and their paths in order.
QStringList MakeFiles(const QString& root, int count) {
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString folder =
            QStringLiteral("%1/f%2").arg(root).arg(i / kFilesPerFolder, 3, 10, QLatin1Char('0'));
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return {};
        const QString path =
            QStringLiteral("%1/track %2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return {};
        ::close(fd);
        paths.append(path);
    }
    return paths;
}

class TPaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Boxes are printed, never shown: a benchmark must not wait on a window.
class TPrintedDialogs final : public platform::IDialogs {
public:
    platform::QtDialogs real;
    void messageBox(const QString& t, const QString& c, int) override { report(c + ": " + t); }
    int captionedMessageDialog(const QString& m, platform::DialogKind, const QStringList&,
                               const QString&) override {
        report(m);
        return platform::IDNO;
    }
    void showException(const QString& m) override { report(m); }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QStringList pickFolders(const QString&, const QString&, bool) override { return {}; }
    void pushBusyCursor() override { real.pushBusyCursor(); }
    void popBusyCursor() override { real.popBusyCursor(); }

private:
    static void report(const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
};

struct TAddFigures {
    double Ms = 0;
    int Rows = 0;
};

// Adds the files through the window (a drop of every file, or the folder that holds them) and
// returns once the rows are in the list and the list has painted them.
TAddFigures AddThroughWindow(const std::function<void(TAppForm&)>& add) {
    TAppForm form;
    form.resize(789, 560);
    form.show();
    TPaintWatch watch;
    form.ListView1->viewport()->installEventFilter(&watch);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer clock;
    clock.start();
    watch.painted = false;
    add(form);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return {double(clock.nsecsElapsed()) / 1e6, form.Jobs().count()};
}

void WindowPart(const QString& root, const QStringList& files) {
    const double before = StatusMb(QStringLiteral("self"), "VmRSS");
    const TAddFigures drop = AddThroughWindow([&](TAppForm& form) { form.AddDroppedItems(files); });
    const double afterDrop = StatusMb(QStringLiteral("self"), "VmHWM");
    const TAddFigures folder = AddThroughWindow([&](TAppForm& form) { form.KlasorYukle(root); });
    const double peak = StatusMb(QStringLiteral("self"), "VmHWM");
    std::printf("\nwindow, %lld files                 time to add     rows  (target: under 3 s)\n",
                qlonglong(files.size()));
    std::printf("  one drop of every file           %8.0f ms  %7d\n", drop.Ms, drop.Rows);
    std::printf("  their folder (Add Folders)       %8.0f ms  %7d\n", folder.Ms, folder.Rows);
    std::printf("window memory: %.0f MB before the window, peak %.0f MB after the drop, %.0f MB "
                "at the end (target: under 300 MB)\n",
                before, afterDrop, peak);
    std::fflush(stdout);
}

// veltrino-cli over every file; its memory sampled at 1 %, 10 %, 25 %, 50 %, 75 % and just
// before its end.
void CliPart(const QString& cli, const QString& recognizer, const QStringList& files,
             const QString& scratch) {
    // A program folder of its own: veltrino-cli with the double as its recognizer.
    const QString program = scratch + QStringLiteral("/program");
    QDir().mkpath(program + QStringLiteral("/whisper"));
    QDir().mkpath(scratch + QStringLiteral("/run"));
    QFile::setPermissions(scratch + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::copy(cli, program + QStringLiteral("/veltrino-cli")) ||
        !QFile::copy(recognizer, program + QStringLiteral("/whisper/whisper-cli"))) {
        std::printf("cannot copy %s and %s\n", qPrintable(cli), qPrintable(recognizer));
        return;
    }
    QFile::setPermissions(program + QStringLiteral("/whisper/whisper-cli"),
                          QFile::permissions(recognizer));
    QFile::setPermissions(program + QStringLiteral("/veltrino-cli"), QFile::permissions(cli));
    QFile model(program + QStringLiteral("/whisper/ggml-base.bin"));
    if (!model.open(QIODevice::WriteOnly) || model.write("stand-in\n") < 0)
        return;
    model.close();
    // The list goes in as one folder argument per 1,000 files: no command line is too long.
    QStringList args{QStringLiteral("convert"), QStringLiteral("--json"),
                     QStringLiteral("--output-dir"), scratch + QStringLiteral("/out")};
    for (int i = 0; i < files.size(); i += kFilesPerFolder)
        args.append(files.at(i).section(QLatin1Char('/'), 0, -2));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch + QStringLiteral("/run"));
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qsizetype total = files.size();
    const QList<qsizetype> marks{total / 100, total / 10,    total / 4,
                                 total / 2,   total * 3 / 4, total - 1};
    qsizetype done = 0;
    qsizetype failed = 0;
    QList<std::pair<qsizetype, double>> samples;
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        pending += process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            if (!pending.left(end).contains("\"result\":\"OK\""))
                ++failed;
            pending.remove(0, end + 1);
            ++done;
            if (marks.contains(done))
                samples.append({done, StatusMb(QString::number(process.processId()), "VmRSS")});
        }
    });
    process.start(program + QStringLiteral("/veltrino-cli"), args);
    process.waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("\nveltrino-cli, %lld files with the recognizer double: %.0f s (%.1f ms a file), "
                "exit %d, %lld not OK\n",
                qlonglong(total), seconds, seconds * 1000.0 / double(std::max<qsizetype>(1, done)),
                process.exitCode(), qlonglong(failed));
    std::printf("  jobs done   resident MB   (target: flat)\n");
    for (const auto& [jobs, mb] : samples)
        std::printf("  %9lld   %11.1f\n", qlonglong(jobs), mb);
    std::printf("  peak of any child process of this benchmark (veltrino-cli's): %.1f MB\n",
                double(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int count = Option(args, QStringLiteral("--files"), QStringLiteral("100000")).toInt();
    const QString recognizer =
        Option(args, QStringLiteral("--recognizer"), QStringLiteral(VELTRINO_RECOGNIZER_DOUBLE));
    const QString cli = Option(args, QStringLiteral("--cli"),
                               QStringLiteral(VELTRINO_BIN_DIR) + QStringLiteral("/veltrino-cli"));

    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/music");
    std::printf("making %d files...\n", count);
    std::fflush(stdout);
    const QStringList files = MakeFiles(root, count);
    if (files.size() != count) {
        std::printf("could not make the files under %s\n", qPrintable(root));
        return 1;
    }
    if (!args.contains(QStringLiteral("--no-window"))) {
        TPrintedDialogs dialogs;
        platform::QtShell shell;
        platform::setDialogs(&dialogs);
        platform::setShell(&shell);
        platform::setProgramFolderForTests(home.path());
        WindowPart(root, files);
    }
    if (!args.contains(QStringLiteral("--no-cli")))
        CliPart(cli, recognizer, files, work.path());
    return 0;
}
