// Loading a large folder tree into the job list: 100,000 audio files in 1,000 folders, made in a
// temporary folder. Prints, side by side, `find` listing the tree, our scan alone, and the whole
// folder load through the main window (scan, rows added, list painted), with when the busy
// cursor was shown; then the list's behaviour at that size (scrolling, deleting).
// Usage: bench_joblist_scan [runs]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "core/app/engine/JobListModel.h"
#include "core/app/media/FolderScan.h"
#include "core/platform/Paths.h"
#include "gui/app/AppForm.h"
#include "gui/app/Application.h"
#include "gui/platform/QtPlatform.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The tree is kGroups × kFoldersPerGroup folders with kFilesPerFolder files in each: 10 × 100 ×
// 100 = 100,000 empty files in 1,000 album folders.
constexpr int kGroups = 10;
constexpr int kFoldersPerGroup = 100; // 1,000 folders holding files
constexpr int kFilesPerFolder = 100;  // 100,000 files
// Picked by (g + f + i) % 5, so every folder mixes all five, upper-case "MP3" included; for
// example g=0, f=0, i=4 gives "MP3" and i=5 wraps back to "mp3".
const char* const kExtensions[] = {"mp3", "wav", "ogg", "flac", "MP3"};

// A single clock behind every figure, started in main before anything is measured, so the
// busy-cursor stamps, the row insertion and the paint all share one baseline in milliseconds.
QElapsedTimer gClock;
double nowMs() {
    return gClock.nsecsElapsed() / 1e6;
}

// Makes group<g>/album<f>/"track NNN.ext" with plain open and close calls; it stops at the first
// folder or file that cannot be made and returns false, leaving what was already made in place.
bool makeTree(const QString& root) {
    for (int g = 0; g < kGroups; ++g) {
        for (int f = 0; f < kFoldersPerGroup; ++f) {
            const QString folder = QStringLiteral("%1/group%2/album%3").arg(root).arg(g).arg(f);
            if (!QDir().mkpath(folder))
                return false;
            const QByteArray base = QFile::encodeName(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // The index is padded to three digits, so i=7 in album 3 of group 0 gives "track
                // 007.flac".
                const QByteArray path = base + QByteArray("/track ") +
                                        QByteArray::number(i).rightJustified(3, '0') + '.' +
                                        kExtensions[(g + f + i) % 5];
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
    }
    return true;
}

// For an even count this takes the upper of the two middle values without averaging: with four
// sorted values it returns v[2]. It needs at least one value, which runs >= 1 ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeFind(const QString& root) {
    QProcess find;
    // The listing goes to the null device, so the time is that of walking the tree rather than of
    // a reader draining a pipe.
    find.setStandardOutputFile(QProcess::nullDevice());
    const double start = nowMs();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return nowMs() - start;
}

// The real busy cursor, with the times it went on and off. Boxes are printed, never shown: a
// benchmark must not wait on a window.
class TTimedDialogs final : public platform::IDialogs {
public:
    // Busy-cursor calls are passed on to the real dialogs; the two vectors hold their times on the
    // shared clock.
    platform::QtDialogs real;
    std::vector<double> pushes, pops;
    void messageBox(const QString& t, const QString& c, int) override { report(c + ": " + t); }
    int captionedMessageDialog(const QString& m, platform::DialogKind, const QStringList&,
                               const QString&) override {
        report(m);
        // Every captioned question gets IDNO at once, so a load never waits on an answer.
        return platform::IDNO;
    }
    void showException(const QString& m) override { report(m); }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QStringList pickFolders(const QString&, const QString&, bool) override { return {}; }
    // The push is stamped before the real cursor goes on and the pop after it goes off, so the
    // recorded span covers the whole time the cursor was set.
    void pushBusyCursor() override {
        pushes.push_back(nowMs());
        real.pushBusyCursor();
    }
    void popBusyCursor() override {
        real.popBusyCursor();
        pops.push_back(nowMs());
    }

private:
    static void report(const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
};

// Notes that a widget has been painted since arm().
class TPaintWatch : public QObject {
public:
    bool painted = false;
    void arm() { painted = false; }
    // Only notes paint events and lets them through unchanged, so the view still paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Returns once the paint has been delivered and finished.
double waitForPaint(TPaintWatch& watch) {
    // Spins the event loop in slices of at most 50 ms until a paint is seen; the returned time is
    // taken after the slice that carried the paint had finished.
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return nowMs();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    // An empty runtime folder, like the other variables, keeps the run from touching the user's
    // own session.
    qputenv("XDG_RUNTIME_DIR", QByteArray());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    gClock.start();

    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/music");
    std::printf("making %d files in %d folders...\n", kGroups * kFoldersPerGroup * kFilesPerFolder,
                kGroups * kFoldersPerGroup);
    std::fflush(stdout);
    double made = nowMs();
    if (!makeTree(root)) {
        std::printf("could not make the tree under %s\n", qPrintable(root));
        return 1;
    }
    made = nowMs() - made;

    // Warm the file system's caches once for both sides, then alternate.
    timeFind(root);
    std::vector<double> findTimes, scanTimes;
    qsizetype found = 0;
    // Each run times find and then the scan, so neither side always gets the caches first.
    for (int i = 0; i < runs; ++i) {
        findTimes.push_back(timeFind(root));
        QStringList files;
        const double start = nowMs();
        ScanFolder(root, files);
        scanTimes.push_back(nowMs() - start);
        found = files.size();
    }

    TTimedDialogs dialogs;
    platform::QtShell shell;
    // Installed before any window exists, so the busy cursor of every load goes through the timing
    // wrapper.
    platform::setDialogs(&dialogs);
    platform::setShell(&shell);
    platform::setProgramFolderForTests(home.path());

    struct TAddRun {
        double total, busyOn, busyOff, rowsAt;
        bool busyAtRows;
    };
    std::vector<TAddRun> addRuns;
    double rowsAt = 0;
    bool busyAtRows = false;
    bool busyThroughout = true;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        // A new window in each run, so every load starts from an empty list.
        TAppForm form;
        form.resize(789, 560);
        form.show();
        TPaintWatch watch;
        form.ListView1->viewport()->installEventFilter(&watch);
        // Waits for the first paint after showing, so the paint awaited later is the one caused by
        // the load.
        waitForPaint(watch);
        QObject::connect(&form.Jobs(), &QAbstractItemModel::rowsInserted, [&] {
            rowsAt = nowMs();
            // A non-null override cursor at this moment means the busy cursor was still on when
            // the rows went in.
            busyAtRows = QApplication::overrideCursor() != nullptr;
        });
        dialogs.pushes.clear();
        dialogs.pops.clear();
        watch.arm();
        const double start = nowMs();
        form.KlasorYukle(root);
        const double painted = waitForPaint(watch);
        const TAddRun run{
            painted - start, dialogs.pushes.empty() ? -1 : dialogs.pushes.front() - start,
            dialogs.pops.empty() ? -1 : dialogs.pops.back() - start, rowsAt - start, busyAtRows};
        addRuns.push_back(run);
        // On before anything else happened, still on when the rows went in, off only after.
        busyThroughout = busyThroughout && run.busyOn >= 0 && run.busyOn < 1.0 && run.busyAtRows &&
                         run.busyOff >= run.rowsAt;
        rows = form.Jobs().count();

        // Only the last run measures scrolling and deleting, because they empty the list that run
        // built.
        if (i == runs - 1) {
            // The list at that size: a jump to the end and a repaint, then deletions.
            QTreeView* const view = form.ListView1;
            double t = nowMs();
            view->scrollToBottom();
            view->viewport()->repaint();
            const double scroll = nowMs() - t;
            t = nowMs();
            for (int step = 0; step < 50; ++step) {
                // The 50 steps spread evenly over the scroll range, from the top (step 0) to 49/50
                // of the maximum.
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step /
                                                    50);
                view->viewport()->repaint();
            }
            const double pages = (nowMs() - t) / 50;

            QList<int> everyOther;
            // For 100,000 rows this gives the 50,000 even indices 0, 2, 4, …, leaving 50,000 rows.
            for (int r = 0; r < rows; r += 2)
                everyOther.append(r);
            t = nowMs();
            form.Jobs().removeRowsAt(everyOther);
            const double scattered = nowMs() - t;
            const int left = form.Jobs().count();

            // Delete1Click acts on the selection, so selecting everything first makes it remove
            // the rest.
            view->selectAll();
            t = nowMs();
            form.Delete1Click();
            const double all = nowMs() - t;

            std::printf("\nthe list at %d rows:\n", rows);
            std::printf("  jump to the end and repaint        %8.1f ms\n", scroll);
            std::printf("  scroll by a page and repaint (avg) %8.1f ms\n", pages);
            std::printf("  remove every other row (%d)     %8.1f ms, %d left\n",
                        static_cast<int>(everyOther.size()), scattered, left);
            std::printf("  select all + Delete                %8.1f ms, %d left\n", all,
                        form.Jobs().count());
        }
    }
    // Unset before dialogs and shell are destroyed at the end of main.
    platform::setDialogs(nullptr);
    platform::setShell(nullptr);

    // Sorted by total time so that the printed busy times come from the very run whose total is
    // the median.
    std::sort(addRuns.begin(), addRuns.end(),
              [](const TAddRun& a, const TAddRun& b) { return a.total < b.total; });
    const TAddRun& mid = addRuns[addRuns.size() / 2];
    const double findMs = median(findTimes), scanMs = median(scanTimes), addMs = mid.total;
    std::printf("\ntree: %lld audio files found, %d rows added (made in %.0f ms), median of %d "
                "runs\n",
                static_cast<long long>(found), rows, made, runs);
    std::printf("  %-40s %9s\n", "", "ms");
    std::printf("  %-40s %9.1f\n", "find <tree> -type f", findMs);
    std::printf("  %-40s %9.1f   (%.2f x find; target <= 1.5 x)\n", "ScanFolder", scanMs,
                scanMs / findMs);
    std::printf("  %-40s %9.1f   (target < 3000 ms)\n", "KlasorYukle: scan + rows + painted",
                addMs);
    std::printf("  in that run: busy cursor on at +%.1f ms, rows inserted at +%.1f ms (busy: %s), "
                "cursor off at +%.1f ms, list painted at +%.1f ms\n",
                mid.busyOn, mid.rowsAt, mid.busyAtRows ? "yes" : "NO", mid.busyOff, mid.total);
    std::printf("  busy cursor shown throughout the load in every run: %s\n",
                busyThroughout ? "yes" : "NO");
    // Exit code 2 means the targets were missed, kept apart from 1 for a tree that could not be
    // made.
    const bool ok = scanMs <= 1.5 * findMs && addMs < 3000 && busyThroughout;
    std::printf("%s\n", ok ? "targets met" : "TARGETS MISSED");
    return ok ? 0 : 2;
}
