// The engine's estimate of the time left, against the time that was really left, with a
// recognizer double that reports its progress at a steady speed; time spent paused is not work.
#include "EngineFixture.h"
#include "GeneratedAudio.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

struct Sample {
    qint64 AtMs;
    qint64 FileMs;
    qint64 RunMs;
    int Job;
};

} // namespace

class TestEngineTimeLeft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void estimatesAreWithinATenthOfTheTruth() {
        // 50 segments 250 ms apart per file: a steady 12.5 s per 8 s file, three files. The gap is
        // beyond the estimator's burst gap, as whisper-cli's windows are: reports closer together
        // are taken as one window's burst, and a steady stream of them gives the fit too few points
        // for a fair test of the first figures.
        qputenv("FAKE_WHISPER", "mode=slow;delay_ms=250");
        EngineFixture fx;
        QStringList files;
        for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
            files << fx.root.filePath(QStringLiteral("in/")) + QLatin1String(name);
            QVERIFY(testenv::writeFile(files.last(), GeneratedWav(8)));
        }
        fx.jobs.appendAll(files);
        QElapsedTimer clock;
        QList<qint64> starts;
        QList<qint64> ends;
        QList<Sample> samples;
        fx.engine.JobSettings = [&] {
            starts << clock.elapsed();
            return fx.settings;
        };
        connect(&fx.engine, &TConversionEngine::jobResult, this,
                [&](int, const QString&) { ends << clock.elapsed(); });
        connect(&fx.engine, &TConversionEngine::timeLeft, this, [&](qint64 file, qint64 run) {
            samples.append({clock.elapsed(), file, run, int(starts.size()) - 1});
        });
        clock.start();
        QVERIFY(fx.runToEnd());
        qunsetenv("FAKE_WHISPER");
        QCOMPARE(fx.results(), (QStringList{"OK", "OK", "OK"}));
        QCOMPARE(ends.size(), 3);

        const auto within = [](qint64 estimate, qint64 truth) {
            return estimate >= 0 && qAbs(estimate - truth) <= truth / 10;
        };
        const auto firstSampleAfter = [&](qint64 at, int job) -> std::optional<Sample> {
            for (const Sample& s : samples)
                if (s.AtMs >= at && s.Job == job && s.FileMs >= 0)
                    return s;
            return std::nullopt;
        };
        // Each file, a quarter and half through.
        for (int job = 0; job < 3; ++job) {
            for (const double share : {0.25, 0.5}) {
                const qint64 at = starts[job] + qint64(share * double(ends[job] - starts[job]));
                const std::optional<Sample> s = firstSampleAfter(at, job);
                QVERIFY2(s, qPrintable(QStringLiteral("no estimate in file %1").arg(job + 1)));
                const qint64 truth = ends[job] - s->AtMs;
                QVERIFY2(within(s->FileMs, truth),
                         qPrintable(QStringLiteral("file %1 at %2: %3 ms shown, %4 ms left")
                                        .arg(job + 1)
                                        .arg(share)
                                        .arg(s->FileMs)
                                        .arg(truth)));
            }
        }
        // The run, from a quarter through on, at each file's middle.
        for (int job = 1; job < 3; ++job) {
            const qint64 at = (starts[job] + ends[job]) / 2;
            const std::optional<Sample> s = firstSampleAfter(at, job);
            QVERIFY(s);
            const qint64 truth = ends[2] - s->AtMs;
            QVERIFY2(within(s->RunMs, truth),
                     qPrintable(QStringLiteral("run in file %1: %2 ms shown, %3 ms left")
                                    .arg(job + 1)
                                    .arg(s->RunMs)
                                    .arg(truth)));
        }
        // The second file's run figure also counts the third, whose length the probe read.
        const std::optional<Sample> early = firstSampleAfter(ends[0] / 2 + ends[0] / 4, 0);
        QVERIFY(early && early->RunMs > early->FileMs);
        QVERIFY(!fx.engine.RunTimeLeftIsApproximate());
    }

    void aFileAddedDuringTheRunCountsAtItsLength() {
        // 8 s running at 6 s per file-length; a 16 s file added while it runs takes about 12 s,
        // which no average of the files known so far (8 s, so 6 s) would give.
        qputenv("FAKE_WHISPER", "mode=slow;delay_ms=120");
        EngineFixture fx;
        const QString first = fx.root.filePath(QStringLiteral("in/first.wav"));
        const QString added = fx.root.filePath(QStringLiteral("in/added.wav"));
        QVERIFY(testenv::writeFile(first, GeneratedWav(8)));
        QVERIFY(testenv::writeFile(added, GeneratedWav(16)));
        fx.jobs.appendAll({first});
        int job = -1;
        fx.engine.JobSettings = [&] {
            ++job;
            return fx.settings;
        };
        qint64 lastOthersMs = -1; // the run figure less the file's, in the first file
        connect(&fx.engine, &TConversionEngine::timeLeft, this, [&](qint64 file, qint64 run) {
            if (job != 0 || file < 0)
                return;
            if (fx.jobs.count() == 1)
                fx.jobs.appendAll({added});
            else if (run >= 0)
                lastOthersMs = run - file;
        });
        QVERIFY(fx.runToEnd());
        qunsetenv("FAKE_WHISPER");
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
        QVERIFY2(lastOthersMs > 9000 && lastOthersMs < 16000,
                 qPrintable(QStringLiteral("%1 ms counted for the added file").arg(lastOthersMs)));
        QVERIFY(!fx.engine.RunTimeLeftIsApproximate());
    }
    void timePausedDoesNotCountDown() {
        // An hour passes on the engine's clock while the run is paused: the figures shown before
        // the pause are still the figures after it, and the run goes on to the end.
        qputenv("FAKE_WHISPER", "mode=slow;delay_ms=120");
        EngineFixture fx;
        const QString first = fx.root.filePath(QStringLiteral("in/first.wav"));
        const QString second = fx.root.filePath(QStringLiteral("in/second.wav"));
        QVERIFY(testenv::writeFile(first, GeneratedWav(8)));
        QVERIFY(testenv::writeFile(second, GeneratedWav(8)));
        fx.jobs.appendAll({first, second});
        QElapsedTimer real;
        real.start();
        qint64 skipped = 0; // time the clock jumped by
        fx.engine.Clock = [&] { return real.elapsed() + skipped; };
        qint64 beforeFile = -1, beforeRun = -1, pausedFile = -1, pausedRun = -1;
        qint64 firstFileAfter = -1;
        bool paused = false;
        connect(&fx.engine, &TConversionEngine::timeLeft, this, [&](qint64 file, qint64 run) {
            if (!paused && file >= 0 && run >= 0 && beforeFile < 0) {
                paused = true;
                fx.engine.Pause();
                beforeFile = fx.engine.FileTimeLeftMs().value_or(-1);
                beforeRun = fx.engine.RunTimeLeftMs().value_or(-1);
                skipped += 3600 * 1000;
                pausedFile = fx.engine.FileTimeLeftMs().value_or(-1);
                pausedRun = fx.engine.RunTimeLeftMs().value_or(-1);
                fx.engine.Resume();
            } else if (paused && !fx.engine.IsPaused() && firstFileAfter < 0 && file >= 0) {
                firstFileAfter = file;
            }
        });
        QVERIFY(fx.runToEnd());
        qunsetenv("FAKE_WHISPER");
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
        QVERIFY(beforeFile > 0 && beforeRun > beforeFile);
        // Within what the real clock moved between the two readings.
        QVERIFY2(qAbs(pausedFile - beforeFile) < 500 && qAbs(pausedRun - beforeRun) < 500,
                 qPrintable(QStringLiteral("before %1/%2 ms, after an hour paused %3/%4 ms")
                                .arg(beforeFile)
                                .arg(beforeRun)
                                .arg(pausedFile)
                                .arg(pausedRun)));
        QVERIFY2(firstFileAfter > 0 && firstFileAfter <= beforeFile + 500,
                 qPrintable(QStringLiteral("%1 ms shown after resuming, %2 ms before pausing")
                                .arg(firstFileAfter)
                                .arg(beforeFile)));
    }
};

VELTRINO_TEST_CORE_MAIN(TestEngineTimeLeft)
#include "test_engine_timeleft.moc"
