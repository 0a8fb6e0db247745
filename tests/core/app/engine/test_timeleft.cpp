// The time-left estimates, driven by a synthetic clock: a simulated recognizer reports progress
// the way whisper-cli does (a model load, then the segments of each 30-second window together
// when the window is done), and the estimates are compared with the times the simulation knows.

#include "TestEnvironment.h"
#include "core/app/engine/TimeLeft.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double WindowSec = 30.0;
constexpr int SegmentsPerWindow = 5;
constexpr qint64 OutputWriteMs = 200; // after the last window, before the file is done
constexpr qint64 GapBetweenFilesMs = 50;
constexpr qint64 PollMs = 250;

struct TReport {
    qint64 AtMs;
    double AudioSec;
};

struct TFileRun {
    double DurationSec;
    qint64 StartMs;
    QList<TReport> Reports;
    qint64 DoneMs;
};

// Audio seconds per wall second for the window with this index.
using TSpeed = std::function<double(int window)>;

TFileRun recognise(double durationSec, qint64 startMs, qint64 startupMs, const TSpeed& speed) {
    TFileRun file{durationSec, startMs, {}, 0};
    double t = static_cast<double>(startMs + startupMs);
    for (int k = 0; k * WindowSec < durationSec; ++k) {
        const double from = k * WindowSec;
        const double to = std::min(durationSec, from + WindowSec);
        t += (to - from) / speed(k) * 1000.0;
        // The segments of one window come a millisecond apart.
        for (int j = 1; j <= SegmentsPerWindow; ++j)
            file.Reports.append(
                {std::llround(t) + j - 1, from + (to - from) * j / SegmentsPerWindow});
    }
    file.DoneMs = file.Reports.last().AtMs + OutputWriteMs;
    return file;
}

QList<TFileRun> recogniseAll(const QList<double>& durations, qint64 startupMs,
                             const TSpeed& speed) {
    QList<TFileRun> files;
    qint64 start = 0;
    for (const double duration : durations) {
        files.append(recognise(duration, start, startupMs, speed));
        start = files.last().DoneMs + GapBetweenFilesMs;
    }
    return files;
}

// Feeds the estimator the run's events in time order, the way the engine will: each file's start
// with the list of the files after it, its reports, its end. Between events the check is called
// at every poll, and just before and just after every event.
class TReplay {
public:
    struct TMoment {
        qint64 NowMs;
        int File;                                    // the file running (or the last one started)
        bool AfterEvent;                             // the moment right after an event at NowMs
        std::optional<qint64> FileBefore, RunBefore; // just before that event
        bool MidBurst;                               // between two reports of one window's burst
    };
    using TCheck = std::function<void(const TTimeLeft&, const TMoment&)>;

    explicit TReplay(QList<TFileRun> files) : FFiles(std::move(files)) {}

    void run(TTimeLeft& estimator, const TCheck& check) const {
        estimator.StartRun(0);
        qint64 nextPoll = 0;
        const auto pollUntil = [&](qint64 limitMs, int file) {
            for (; nextPoll < limitMs; nextPoll += PollMs)
                check(estimator, {nextPoll, file, false, {}, {}, midBurst(file, nextPoll)});
        };
        const auto event = [&](qint64 at, int file, const std::function<void()>& apply) {
            pollUntil(at, file);
            const std::optional<qint64> fileBefore = estimator.FileLeftMs(at);
            const std::optional<qint64> runBefore = estimator.RunLeftMs(at);
            apply();
            check(estimator, {at, file, true, fileBefore, runBefore, midBurst(file, at)});
        };
        for (int i = 0; i < FFiles.size(); ++i) {
            const TFileRun& file = FFiles[i];
            event(file.StartMs, i, [&] {
                estimator.StartFile(file.DurationSec, file.StartMs);
                QList<double> toCome;
                for (int j = i + 1; j < FFiles.size(); ++j)
                    toCome.append(FFiles[j].DurationSec);
                estimator.SetRemainingDurations(toCome);
            });
            for (const TReport& report : file.Reports)
                event(report.AtMs, i,
                      [&] { estimator.FileProgress(report.AudioSec, report.AtMs); });
            event(file.DoneMs, i, [&] { estimator.FileDone(file.DoneMs); });
        }
    }

    // Whether a moment falls inside a burst: a report of the file came less than a burst's
    // length before it (or at it) and another follows within that length. The figures there
    // last milliseconds; no poll of a person's screen sees them.
    bool midBurst(int file, qint64 nowMs) const {
        const QList<TReport>& reports = FFiles[file].Reports;
        const auto next = std::upper_bound(reports.cbegin(), reports.cend(), nowMs,
                                           [](qint64 t, const TReport& r) { return t < r.AtMs; });
        return next != reports.cbegin() && next != reports.cend() &&
               nowMs - std::prev(next)->AtMs < SegmentsPerWindow &&
               next->AtMs - nowMs < SegmentsPerWindow;
    }

    // The true times left at a moment of file index `file`.
    qint64 fileLeft(int file, qint64 nowMs) const { return FFiles[file].DoneMs - nowMs; }
    qint64 runLeft(qint64 nowMs) const { return FFiles.last().DoneMs - nowMs; }
    qint64 fileWall(int file) const { return FFiles[file].DoneMs - FFiles[file].StartMs; }
    qint64 runWall() const { return FFiles.last().DoneMs; }
    const TFileRun& file(int index) const { return FFiles[index]; }

private:
    QList<TFileRun> FFiles;
};

// The first failed check of a replay (a check inside the replay's callback cannot end the test).
class TFirstFailure {
public:
    void expect(bool ok, const std::function<QString()>& what) {
        if (!ok && FText.isEmpty())
            FText = what();
    }
    bool ok() const { return FText.isEmpty(); }
    QByteArray text() const { return FText.toUtf8(); }

private:
    QString FText;
};

TSpeed steady(double speed) {
    return [speed](int) { return speed; };
}

// Reports every second from a file started at 0: speed 10 (audio seconds per second), no
// start-up.
void evenReports(TTimeLeft& estimator, int reports) {
    for (int i = 1; i <= reports; ++i)
        estimator.FileProgress(10.0 * i, 1000 * i);
}

} // namespace

Q_DECLARE_METATYPE(TSpeed)

class TestTimeLeft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A run at a steady speed (with a little wobble in one row): from a quarter of each file on,
    // the file's figure is within 10 % of the truth, and from a quarter of the run on, so is the
    // run's, until the last tenth, where a fraction of a second is a large share.
    void steadyRunWithinTenPercent_data() {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<qint64>("startupMs");
        QTest::addColumn<TSpeed>("speed");
        QTest::newRow("fast, short start-up")
            << QList<double>{310, 605, 452} << qint64(1500) << steady(8.0);
        QTest::newRow("slower than the audio, long start-up")
            << QList<double>{452, 905, 310} << qint64(6000) << steady(0.8);
        QTest::newRow("speed wobbles 5 % by window")
            << QList<double>{605, 310, 452} << qint64(2000)
            << TSpeed([](int k) { return 5.0 * (1.0 + 0.05 * std::sin(1.7 * k)); });
    }
    void steadyRunWithinTenPercent() {
        QFETCH(QList<double>, durations);
        QFETCH(qint64, startupMs);
        QFETCH(TSpeed, speed);
        const TReplay replay(recogniseAll(durations, startupMs, speed));
        TTimeLeft estimator;
        TFirstFailure failure;
        int fileChecks = 0;
        int runChecks = 0;
        replay.run(estimator, [&](const TTimeLeft& e, const TReplay::TMoment& m) {
            failure.expect(!e.RunIsApproximate(), [] { return QStringLiteral("approximate"); });
            if (m.MidBurst)
                return;
            const TFileRun& file = replay.file(m.File);
            const qint64 intoFile = m.NowMs - file.StartMs;
            const qint64 fileWall = replay.fileWall(m.File);
            if (intoFile >= fileWall / 4 && intoFile <= fileWall * 9 / 10 &&
                m.NowMs < file.DoneMs) {
                const std::optional<qint64> left = e.FileLeftMs(m.NowMs);
                const qint64 truth = replay.fileLeft(m.File, m.NowMs);
                failure.expect(left && std::abs(*left - truth) <= truth / 10, [&] {
                    return QStringLiteral("file %1 at %2 ms: %3 shown, %4 true")
                        .arg(m.File)
                        .arg(m.NowMs)
                        .arg(left.value_or(-1))
                        .arg(truth);
                });
                ++fileChecks;
            }
            if (m.NowMs >= replay.runWall() / 4 && m.NowMs <= replay.runWall() * 9 / 10) {
                const std::optional<qint64> left = e.RunLeftMs(m.NowMs);
                const qint64 truth = replay.runLeft(m.NowMs);
                failure.expect(left && std::abs(*left - truth) <= truth / 10, [&] {
                    return QStringLiteral("run at %1 ms: %2 shown, %3 true")
                        .arg(m.NowMs)
                        .arg(left.value_or(-1))
                        .arg(truth);
                });
                failure.expect(left.value_or(0) >= e.FileLeftMs(m.NowMs).value_or(0),
                               [] { return QStringLiteral("run figure below the file's"); });
                ++runChecks;
            }
        });
        QVERIFY2(failure.ok(), failure.text().constData());
        // The checks above ran all along the run.
        QVERIFY(fileChecks > 100);
        QVERIFY(runChecks > 100);
    }

    // Nothing is shown until the file's progress is steady: enough of it done, more than one
    // report, some time passed, and reports that are not one burst.
    void nothingBeforeSteady_data() {
        QTest::addColumn<double>("durationSec");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<double>>("audio");
        QTest::addColumn<qint64>("expected"); // -1: nothing shown
        QTest::newRow("steady") << 100.0 << QList<qint64>{2000, 4000} << QList<double>{10, 20}
                                << qint64(16000);
        QTest::newRow("under 5 % done")
            << 600.0 << QList<qint64>{2000, 4000, 6000} << QList<double>{10, 20, 29} << qint64(-1);
        QTest::newRow("5 % done") << 600.0 << QList<qint64>{2000, 4000, 6000}
                                  << QList<double>{10, 20, 30} << qint64(114000);
        QTest::newRow("one report")
            << 100.0 << QList<qint64>{3000} << QList<double>{50} << qint64(-1);
        QTest::newRow("too soon after the start")
            << 100.0 << QList<qint64>{500, 1400} << QList<double>{10, 20} << qint64(-1);
        QTest::newRow("one burst")
            << 100.0 << QList<qint64>{3000, 3002, 3004} << QList<double>{10, 20, 30} << qint64(-1);
        QTest::newRow("duration unknown")
            << 0.0 << QList<qint64>{2000, 4000} << QList<double>{10, 20} << qint64(-1);
        QTest::newRow("no progress")
            << 100.0 << QList<qint64>{2000, 4000} << QList<double>{0, 0} << qint64(-1);
    }
    void nothingBeforeSteady() {
        QFETCH(double, durationSec);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<double>, audio);
        QFETCH(qint64, expected);
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(durationSec, 0);
        estimator.SetRemainingDurations({100, 200});
        for (int i = 0; i < times.size(); ++i)
            estimator.FileProgress(audio[i], times[i]);
        const qint64 now = times.last();
        QCOMPARE(estimator.FileLeftMs(now).value_or(-1), expected);
        // The first file's own speed is all the run has: no file figure, no run figure.
        QCOMPARE(estimator.RunLeftMs(now).has_value(), expected >= 0);
    }

    // A long run of short files (too short for a speed of their own) is reckoned over all of them,
    // however many: 1,000 slow files then 300 fast ones give the speed of the whole run, not of
    // the latest files alone.
    void longRunCountsEveryFinishedFile() {
        TTimeLeft estimator;
        estimator.StartRun(0);
        qint64 now = 0;
        const auto runFile = [&](qint64 wallMs) {
            estimator.StartFile(3, now);
            now += wallMs;
            estimator.FileDone(now);
        };
        for (int i = 0; i < 1000; ++i)
            runFile(2000);
        for (int i = 0; i < 300; ++i)
            runFile(1000);
        estimator.SetRemainingDurations(QList<double>(10, 3.0));
        // Each file to come costs the run's wall time per file: (1000 * 2000 + 300 * 1000) / 1300.
        const double perFile = (1000.0 * 2000 + 300.0 * 1000) / 1300;
        QCOMPARE(estimator.RunLeftMs(now),
                 std::optional<qint64>(qint64(std::llround(10 * perFile))));
    }

    // Between reports both figures count down with the clock; past the expected end they stay 0.
    void countsDownAndNeverBelowZero() {
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(100, 0);
        estimator.SetRemainingDurations({50});
        evenReports(estimator, 3); // 30 s done at 3 s: 7 s left, the next file 5 s
        QCOMPARE(estimator.FileLeftMs(3000), std::optional<qint64>(7000));
        QCOMPARE(estimator.RunLeftMs(3000), std::optional<qint64>(12000));
        QCOMPARE(estimator.FileLeftMs(4500), std::optional<qint64>(5500));
        QCOMPARE(estimator.RunLeftMs(4500), std::optional<qint64>(10500));
        QCOMPARE(estimator.FileLeftMs(60000), std::optional<qint64>(0));
        QCOMPARE(estimator.RunLeftMs(60000), std::optional<qint64>(0));
        // A segment end past the duration (the duration line rounds) gives 0, not less.
        estimator.FileProgress(130, 4000);
        QCOMPARE(estimator.FileLeftMs(4000), std::optional<qint64>(0));
        QVERIFY(*estimator.RunLeftMs(4000) >= 0);
        // A clock that steps back counts nothing up and nothing below zero.
        QCOMPARE(estimator.FileLeftMs(1000), std::optional<qint64>(0));
        QCOMPARE(TTimeLeft::Format(-5000), QStringLiteral("0:00"));
    }

    // The speed falls suddenly (a noisy stretch, another program taking the processor): the
    // figures may climb only in small steps, seen from a poll just before and just after any
    // report, and from before and after a whole window's burst of reports. They do climb: by the
    // end of the file they are closer to the truth than they were when the speed fell.
    void speedDropRisesInSmallSteps_data() {
        QTest::addColumn<double>("fast");
        QTest::addColumn<double>("slow");
        QTest::newRow("10x to 3x") << 10.0 << 3.0;
        QTest::newRow("5x to 1x") << 5.0 << 1.0;
        QTest::newRow("2x to 0.5x") << 2.0 << 0.5;
    }
    void speedDropRisesInSmallSteps() {
        QFETCH(double, fast);
        QFETCH(double, slow);
        const QList<double> durations{900, 300};
        constexpr int DropWindow = 8; // after 240 s of the first file
        const TReplay replay(
            recogniseAll(durations, 1000, [=](int k) { return k < DropWindow ? fast : slow; }));
        const qint64 dropMs = replay.file(0).Reports[DropWindow * SegmentsPerWindow - 1].AtMs;
        TTimeLeft estimator;
        TFirstFailure failure;
        std::optional<qint64> fileErrorAtDrop, runErrorAtDrop;
        std::optional<qint64> lastFile, lastRun;
        int lastFileIndex = -1;
        const auto rise = [&](const char* figure, std::optional<qint64> from,
                              std::optional<qint64> to, qint64 at) {
            failure.expect(!from || !to || *to - *from <= timeleft::MaxRiseMs, [=] {
                return QStringLiteral("%1 figure at %2 ms: %3 -> %4")
                    .arg(QLatin1String(figure))
                    .arg(at)
                    .arg(*from)
                    .arg(*to);
            });
        };
        replay.run(estimator, [&](const TTimeLeft& e, const TReplay::TMoment& m) {
            const std::optional<qint64> file = e.FileLeftMs(m.NowMs);
            const std::optional<qint64> run = e.RunLeftMs(m.NowMs);
            if (m.AfterEvent) {
                // Every event, inside a burst too, a file's start and end too.
                rise("file", m.FileBefore, file, m.NowMs);
                rise("run", m.RunBefore, run, m.NowMs);
                return;
            }
            // From one poll to the next, across any burst of reports: one step at most.
            if (m.File == lastFileIndex)
                rise("file", lastFile, file, m.NowMs);
            rise("run", lastRun, run, m.NowMs);
            lastFile = file;
            lastRun = run;
            lastFileIndex = m.File;
            if (m.File == 0 && m.NowMs >= dropMs && !fileErrorAtDrop) {
                fileErrorAtDrop = replay.fileLeft(0, m.NowMs) - file.value_or(0);
                runErrorAtDrop = replay.runLeft(m.NowMs) - run.value_or(0);
            }
        });
        QVERIFY2(failure.ok(), failure.text().constData());
        QVERIFY(fileErrorAtDrop && *fileErrorAtDrop > 0);

        // They do catch up: halfway from the drop to the file's end, both figures have made up
        // more than a third of what they were short at the drop (a figure counting down at the
        // normal rate, climbing only by the steps, would have made up a tenth or less).
        TTimeLeft again;
        const qint64 halfwayMs = dropMs + (replay.file(0).DoneMs - dropMs) / 2;
        std::optional<qint64> fileHalfway, runHalfway;
        replay.run(again, [&](const TTimeLeft& e, const TReplay::TMoment& m) {
            if (!fileHalfway && m.NowMs >= halfwayMs) {
                fileHalfway = replay.fileLeft(0, m.NowMs) - e.FileLeftMs(m.NowMs).value_or(0);
                runHalfway = replay.runLeft(m.NowMs) - e.RunLeftMs(m.NowMs).value_or(0);
            }
        });
        QVERIFY(fileHalfway && runHalfway);
        QVERIFY2(std::abs(*fileHalfway) < *fileErrorAtDrop * 2 / 3,
                 qPrintable(QStringLiteral("file figure short by %1 ms at the drop, %2 ms later")
                                .arg(*fileErrorAtDrop)
                                .arg(*fileHalfway)));
        QVERIFY2(std::abs(*runHalfway) < *runErrorAtDrop * 2 / 3,
                 qPrintable(QStringLiteral("run figure short by %1 ms at the drop, %2 ms later")
                                .arg(*runErrorAtDrop)
                                .arg(*runHalfway)));
    }

    // The speed rises for good (the start was noisy, another program finished): a fall of the
    // figure shows at once, and older reports fade, so a few SpeedMemoryMs after the change the
    // figure is within 10 % of the truth for the rest of the file.
    void speedRiseFollowedSoon_data() {
        QTest::addColumn<double>("slow");
        QTest::addColumn<double>("fast");
        QTest::addColumn<double>("durationSec");
        QTest::newRow("1x to 4x") << 1.0 << 4.0 << 3000.0;
        QTest::newRow("2x to 10x") << 2.0 << 10.0 << 7200.0;
    }
    void speedRiseFollowedSoon() {
        QFETCH(double, slow);
        QFETCH(double, fast);
        QFETCH(double, durationSec);
        constexpr int ChangeWindow = 10;
        const TReplay replay(recogniseAll({durationSec}, 1000,
                                          [=](int k) { return k < ChangeWindow ? slow : fast; }));
        const TFileRun& file = replay.file(0);
        const qint64 changeMs = file.Reports[ChangeWindow * SegmentsPerWindow - 1].AtMs;
        const qint64 fromMs = changeMs + qint64(4 * timeleft::SpeedMemoryMs);
        const qint64 untilMs = file.DoneMs - replay.fileWall(0) / 10;
        QVERIFY(fromMs < untilMs);
        TTimeLeft estimator;
        TFirstFailure failure;
        int checks = 0;
        replay.run(estimator, [&](const TTimeLeft& e, const TReplay::TMoment& m) {
            if (m.MidBurst || m.NowMs < fromMs || m.NowMs > untilMs)
                return;
            const std::optional<qint64> left = e.FileLeftMs(m.NowMs);
            const qint64 truth = replay.fileLeft(0, m.NowMs);
            failure.expect(left && std::abs(*left - truth) <= truth / 10, [&] {
                return QStringLiteral("at %1 ms: %2 shown, %3 true")
                    .arg(m.NowMs)
                    .arg(left.value_or(-1))
                    .arg(truth);
            });
            ++checks;
        });
        QVERIFY2(failure.ok(), failure.text().constData());
        QVERIFY(checks > 100);
    }

    // Files to come of unknown duration count at the average known duration, and the figure says
    // it is approximate; a changed list moves the run figure at once, up or down.
    void unknownDurations_data() {
        QTest::addColumn<QList<double>>("toCome");
        QTest::addColumn<qint64>("restMs");      // at speed 10, no start-up
        QTest::addColumn<qint64>("restAfterMs"); // with a known 150 s file more
        QTest::addColumn<bool>("approximate");
        QTest::newRow("all known")
            << QList<double>{100, 300} << qint64(40000) << qint64(55000) << false;
        // Known: 100, 300 and the current 200, an average of 200; with 150 more, 187.5.
        QTest::newRow("one unknown")
            << QList<double>{100, 0, 300} << qint64(60000) << qint64(73750) << true;
        // Known: the current 200; then 175.
        QTest::newRow("none known to come")
            << QList<double>{0, -1} << qint64(40000) << qint64(50000) << true;
        QTest::newRow("nothing to come") << QList<double>{} << qint64(0) << qint64(15000) << false;
    }
    void unknownDurations() {
        QFETCH(QList<double>, toCome);
        QFETCH(qint64, restMs);
        QFETCH(qint64, restAfterMs);
        QFETCH(bool, approximate);
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(200, 0);
        estimator.SetRemainingDurations(toCome);
        evenReports(estimator, 10); // 100 s done at 10 s: 10 s left
        QCOMPARE(estimator.FileLeftMs(10000), std::optional<qint64>(10000));
        QCOMPARE(estimator.RunLeftMs(10000), std::optional<qint64>(10000 + restMs));
        QCOMPARE(estimator.RunIsApproximate(), approximate);
        // The list changes: the figure follows at once, past the limit on rises.
        estimator.SetRemainingDurations(toCome + QList<double>{150});
        QCOMPARE(estimator.RunLeftMs(11000), std::optional<qint64>(9000 + restAfterMs));
        QCOMPARE(estimator.RunIsApproximate(), approximate);
        estimator.SetRemainingDurations({});
        QCOMPARE(estimator.RunLeftMs(11000), std::optional<qint64>(9000));
    }

    // The current file's duration arrives after its first reports (the duration line): no file
    // figure before it, the right one after it, and the run figure moves with it at once. A
    // finished file's speed and length carry the run figure for a file of unknown duration.
    void durationArrivesLater() {
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(0, 0);
        estimator.SetRemainingDurations({0});
        evenReports(estimator, 3);
        QVERIFY(!estimator.FileLeftMs(3000));
        QVERIFY(!estimator.RunLeftMs(3000));
        QVERIFY(estimator.RunIsApproximate());
        estimator.SetFileDuration(100);
        QCOMPARE(estimator.FileLeftMs(3000), std::optional<qint64>(7000));
        // The file to come counts at the average known duration, 100 s.
        QCOMPARE(estimator.RunLeftMs(3000), std::optional<qint64>(17000));
        QVERIFY(estimator.RunIsApproximate());

        estimator.FileProgress(100, 10000);
        estimator.FileDone(10000);
        QCOMPARE(estimator.RunLeftMs(10000), std::optional<qint64>(10000));
        estimator.StartFile(0, 10000);
        estimator.SetRemainingDurations({});
        QVERIFY(!estimator.FileLeftMs(10000));
        QCOMPARE(estimator.RunLeftMs(10000), std::optional<qint64>(10000));
        QVERIFY(estimator.RunIsApproximate());
        estimator.SetFileDuration(300);
        QCOMPARE(estimator.RunLeftMs(10000), std::optional<qint64>(30000));
        QVERIFY(!estimator.RunIsApproximate());
    }

    // A file that ends without FileDone (the recognizer failed) still counts with the audio it
    // did: the next file has a run figure before its own speed is known.
    void unfinishedFileCounts() {
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(100, 0);
        estimator.SetRemainingDurations({200});
        evenReports(estimator, 5); // 50 s done at 5 s
        estimator.StartFile(200, 6000);
        estimator.SetRemainingDurations({});
        QVERIFY(!estimator.FileLeftMs(6000));
        // Speed 10; the second after the last report is the failed file's start-up cost.
        QCOMPARE(estimator.RunLeftMs(6000), std::optional<qint64>(21000));
    }

    // A new run forgets the old one.
    void startRunForgets() {
        TTimeLeft estimator;
        estimator.StartRun(0);
        estimator.StartFile(100, 0);
        evenReports(estimator, 3);
        QVERIFY(estimator.FileLeftMs(3000));
        estimator.StartRun(5000);
        QVERIFY(!estimator.FileLeftMs(5000));
        QVERIFY(!estimator.RunLeftMs(5000));
        estimator.StartFile(100, 5000);
        estimator.FileProgress(50, 7000);
        QVERIFY(!estimator.FileLeftMs(7000));
    }

    void format_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("negative") << qint64(-1500) << "0:00";
        QTest::newRow("a millisecond rounds up") << qint64(1) << "0:01";
        QTest::newRow("one second") << qint64(1000) << "0:01";
        QTest::newRow("just over") << qint64(1001) << "0:02";
        QTest::newRow("42 s") << qint64(42000) << "0:42";
        QTest::newRow("to a minute") << qint64(59001) << "1:00";
        QTest::newRow("minutes") << qint64(754000) << "12:34";
        QTest::newRow("under an hour") << qint64(3599000) << "59:59";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("h:mm:ss") << qint64(3723000) << "1:02:03";
        QTest::newRow("a hundred hours") << qint64(360000000) << "100:00:00";
    }
    void format() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TTimeLeft::Format(ms), text);
    }
};

VELTRINO_TEST_CORE_MAIN(TestTimeLeft)
#include "test_timeleft.moc"
