// Big batches through the engine and the recognizer double: a stopped batch run again with
// "Skip Files Already Converted" converts only the rest, a source with one output missing is
// converted again whole, and a paused job is held (not ended), goes on to the same output, and
// ends at once as "Stopped" when STOP comes while it is held.
#include "EngineFixture.h"
#include "RecognizerDouble.h"

#include <QtTest>

#include <csignal>

namespace {

// The state letter of a process ('R', 'S', 'T' for stopped...), 0 when it does not exist (a
// zombie is 'Z').
char ProcessState(qint64 pid) {
    if (pid <= 0)
        return 0;
    const QByteArray stat = testenv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? char(0) : stat.at(close + 2);
}

QByteArray Keys(const QString& argsFile, const QByteArray& more = {}) {
    return "args_file=" + QFile::encodeName(argsFile) + "\nsegment=0,2, hello\n" + more;
}

// The sources (-f) of the recorded runs, by file name.
QStringList SourcesOf(const QList<QStringList>& runs) {
    QStringList names;
    for (const QStringList& run : runs) {
        const qsizetype at = run.indexOf(QStringLiteral("-f"));
        names.append(at < 0 ? QString() : QFileInfo(run.value(at + 1)).fileName());
    }
    return names;
}

// Four segments a little apart: time to pause between them.
const QByteArray Paced = "segment=0,2, one\nsegment=2,4, two\nsegment=4,6, three\n"
                         "segment=6,8, four\ndelay_ms=150\n";

} // namespace

class TestEngineBatches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The batch is stopped while its third file is recognised; run again with the setting on,
    // the two converted files end as "Skipped" without a recognizer run, the others convert.
    void stoppedBatchRunAgainConvertsOnlyTheRest() {
        EngineFixture fx;
        const QString first = fx.root.filePath(QStringLiteral("first.txt"));
        const QStringList names{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
        for (const QString& name : names)
            fx.jobs.append(fx.input(name, Keys(first, name == "c.mp3" ? "mode=slow\n" : "")));
        QObject::connect(&fx.engine, &TConversionEngine::statusText, &fx.engine,
                         [&](const QString& text) {
                             if (text.contains(QStringLiteral("3 / 4")))
                                 fx.engine.Stop();
                         });
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{"OK", "OK", "Stopped", ""}));
        const QByteArray aBefore = testenv::readFile(fx.output(QStringLiteral("a.lrc")));
        QVERIFY(!aBefore.isEmpty());
        QVERIFY(!QFileInfo::exists(fx.output(QStringLiteral("c.lrc"))));

        QObject::disconnect(&fx.engine, &TConversionEngine::statusText, &fx.engine, nullptr);
        const QString second = fx.root.filePath(QStringLiteral("second.txt"));
        for (const QString& name : names)
            fx.input(name, Keys(second));
        fx.settings.SkipConverted = true;
        QSignalSpy results(&fx.engine, &TConversionEngine::jobResult);
        QStringList skippedOutputs;
        QObject::connect(&fx.engine, &TConversionEngine::jobResult, &fx.engine,
                         [&](int, const QString& result) {
                             if (result == QStringLiteral("Skipped"))
                                 skippedOutputs += fx.engine.FinalOutputFiles();
                         });
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{"Skipped", "Skipped", "OK", "OK"}));
        QCOMPARE(SourcesOf(testenv::recordedRuns(second)), (QStringList{"c.mp3", "d.mp3"}));
        // A skipped job names the outputs it has; they are left as they were, and no numbered
        // copy is made of anything.
        QCOMPARE(skippedOutputs, (QStringList{fx.output(QStringLiteral("a.lrc")),
                                              fx.output(QStringLiteral("b.lrc"))}));
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.lrc"))), aBefore);
        QCOMPARE(QDir(fx.output({})).entryList(QDir::Files),
                 (QStringList{"a.lrc", "b.lrc", "c.lrc", "d.lrc"}));
    }

    void whatCountsAsConverted_data() {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("missing"); // removed after the first run
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("files");
        const QStringList firstRun{"x.srt", "x.txt", "x.vtt"};
        QTest::newRow("all there, skip on") << true << QString() << "Skipped" << firstRun;
        QTest::newRow("all there, skip off: converted again")
            << false << QString() << "OK"
            << QStringList{"x (2).srt", "x (2).txt", "x (2).vtt", "x.srt", "x.txt", "x.vtt"};
        QTest::newRow("one format missing: all formats again, under free names")
            << true << "x.txt"
            << "OK" << QStringList{"x (2).srt", "x (2).vtt", "x.srt", "x.txt", "x.vtt"};
    }
    void whatCountsAsConverted() {
        QFETCH(bool, skip);
        QFETCH(QString, missing);
        QFETCH(QString, result);
        QFETCH(QStringList, files);
        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("srt"), QStringLiteral("txt"), QStringLiteral("vtt")};
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("x.mp3"), Keys(args)));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        if (!missing.isEmpty())
            QVERIFY(QFile::remove(fx.output(missing)));
        fx.settings.SkipConverted = skip;
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{result});
        QCOMPARE(testenv::recordedRuns(args).size(), result == "Skipped" ? 1 : 2);
        QCOMPARE(QDir(fx.output({})).entryList(QDir::Files), files);
    }

    // Pause holds the recognizer where it is (stopped, not ended); Resume lets it go on, and the
    // job ends with the output an unpaused run gives.
    void pauseThenResumeGivesTheSameOutput() {
        EngineFixture fx;
        fx.jobs.append(fx.input(QStringLiteral("plain.mp3"), Paced));
        QVERIFY(fx.runToEnd());
        const QByteArray plain = testenv::readFile(fx.output(QStringLiteral("plain.lrc")));
        QVERIFY(!plain.isEmpty());

        fx.jobs.clear();
        fx.jobs.append(fx.input(QStringLiteral("paused.mp3"), Paced));
        QSignalSpy progress(&fx.engine, &TConversionEngine::progress);
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QSignalSpy paused(&fx.engine, &TConversionEngine::pausedChanged);
        QVERIFY(fx.engine.Start());
        QVERIFY(progress.wait(20000));
        fx.engine.Pause();
        QVERIFY(fx.engine.IsPaused());
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(fx.engine.ChildProcessId()), 'T', 5000);
        const qint64 pid = fx.engine.ChildProcessId();
        fx.engine.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(pid) != 'T', 5000);
        QVERIFY(finished.wait(20000));
        QCOMPARE(fx.results(), QStringList{"OK"});
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("paused.lrc"))), plain);
        QCOMPARE(paused.size(), 2);
        QCOMPARE(paused.at(0).at(0).toBool(), true);
        QCOMPARE(paused.at(1).at(0).toBool(), false);
    }

    // STOP while held: the job ends as "Stopped" at once, the held recognizer is ended and
    // reaped (no zombie), the next job never starts, and the next run is not held.
    void stopWhilePausedEndsTheJobAtOnce() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        // Slow: 50 segments 200 ms apart (no segment= key, which would replace them with one).
        const QByteArray slow = "args_file=" + QFile::encodeName(args) + "\nmode=slow\n";
        fx.jobs.appendAll({fx.input(QStringLiteral("slow.mp3"), slow),
                           fx.input(QStringLiteral("next.mp3"), Keys(args))});
        QSignalSpy progress(&fx.engine, &TConversionEngine::progress);
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        QVERIFY(progress.wait(20000));
        fx.engine.Pause();
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(fx.engine.ChildProcessId()), 'T', 5000);
        const qint64 pid = fx.engine.ChildProcessId();
        fx.engine.Stop();
        // The double would need 10 s more if it were let go on.
        QVERIFY(finished.wait(3000));
        QCOMPARE(fx.results(), (QStringList{"Stopped", ""}));
        QCOMPARE(ProcessState(pid), char(0));
        QVERIFY(!fx.engine.IsPaused());
        QCOMPARE(testenv::recordedRuns(args).size(), 1);

        fx.jobs.clear();
        fx.jobs.append(fx.input(QStringLiteral("after.mp3"), Keys(args)));
        QVERIFY(fx.runToEnd(20000));
        QCOMPARE(fx.results(), QStringList{"OK"});
    }

    // Paused between two jobs: the next job's recognizer starts held.
    void aJobStartedWhilePausedStartsHeld() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.appendAll({fx.input(QStringLiteral("a.mp3"), Keys(args)),
                           fx.input(QStringLiteral("b.mp3"), Keys(args))});
        QObject::connect(&fx.engine, &TConversionEngine::jobResult, &fx.engine,
                         [&](int row, const QString&) {
                             if (row == 0)
                                 fx.engine.Pause();
                         });
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(fx.engine.ChildProcessId()), 'T', 20000);
        QCOMPARE(fx.results(), (QStringList{"OK", ""}));
        fx.engine.Resume();
        QVERIFY(finished.wait(20000));
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
    }
};

QTEST_GUILESS_MAIN(TestEngineBatches)
#include "test_engine_batches.moc"
