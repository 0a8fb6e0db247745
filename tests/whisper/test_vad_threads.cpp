// The voice-activity detector of the real whisper-cli keeps to the recognizer's thread count (-t):
// a run with `--vad` starts no more OpenMP workers than the same run without it, whose team is the
// -t threads (the calling thread and -t - 1 workers). The threads are counted, not timed: a
// preloaded library (thread_counter.cpp) notes every thread the process starts and the library
// whose code it runs. whisper.cpp's own detector takes a fixed four threads (a team of four, three
// workers, whatever -t says); our patch of its source gives it one.

#include "DetectorFiles.h"
#include "GeneratedAudio.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRunTimeoutMs = 180000;

struct TRun {
    int ExitCode = -1;
    int Workers = -1; // OpenMP worker threads the process started
    QString Console;
};

} // namespace

class TestVadThreads : public QObject {
    Q_OBJECT
    QTemporaryDir FRoot;
    QString FTool;
    QString FModel;
    QString FVadModel;
    QString FAudio;
    int FRuns = 0;

    TRun run(const QStringList& arguments) {
        const QString log = FRoot.filePath(QStringLiteral("threads%1.log").arg(++FRuns));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELTRINO_THREAD_COUNTER));
        env.insert(QStringLiteral("VELTRINO_THREAD_LOG"), log);
        // OpenMP's own thread count must come from -t alone.
        env.remove(QStringLiteral("OMP_NUM_THREADS"));
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        env.remove(QStringLiteral("OMP_DYNAMIC"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(FTool, QStringList{QStringLiteral("-m"), FModel, QStringLiteral("-f"), FAudio,
                                   QStringLiteral("-ng"), QStringLiteral("-of"),
                                   FRoot.filePath(QStringLiteral("out")), QStringLiteral("-olrc")} +
                           arguments);
        TRun result;
        if (!p.waitForFinished(kRunTimeoutMs)) {
            p.kill();
            p.waitForFinished();
        } else if (p.exitStatus() == QProcess::NormalExit) {
            result.ExitCode = p.exitCode();
        }
        result.Console = QString::fromUtf8(p.readAll());
        result.Workers = int(testenv::readFile(log).count("libgomp"));
        return result;
    }

private Q_SLOTS:
    void initTestCase() {
        TDetectorFiles files;
        if (const QString missing = FindDetectorFiles(files); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        FTool = files.Tool;
        FVadModel = files.VadModel;
        FModel = files.Model;
        QVERIFY(FRoot.isValid());
        FAudio = FRoot.filePath(QStringLiteral("noise.wav"));
        QVERIFY(testenv::writeFile(FAudio, GeneratedWav(3, 3000)));
    }

    void detectorKeepsToTheThreadCount_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("-t 1") << 1;
        QTest::newRow("-t 2") << 2;
        QTest::newRow("-t 3") << 3;
    }

    void detectorKeepsToTheThreadCount() {
        QFETCH(int, threads);
        const QStringList t = {QStringLiteral("-t"), QString::number(threads)};

        const TRun plain = run(t);
        QVERIFY2(plain.ExitCode == 0, qPrintable(plain.Console));
        // The recognizer's own team: the counter sees it, or this test could not fail.
        QVERIFY2(plain.Workers == threads - 1,
                 qPrintable(QStringLiteral("-t %1: %2 OpenMP workers without the detector")
                                .arg(threads)
                                .arg(plain.Workers)));

        const TRun vad = run(t + QStringList{QStringLiteral("--vad"), QStringLiteral("-vm"),
                                             FVadModel});
        QVERIFY2(vad.ExitCode == 0, qPrintable(vad.Console));
        // The detector ran over the audio (its own timing line).
        QVERIFY2(vad.Console.contains(QLatin1String("vad time =")), qPrintable(vad.Console));
        QVERIFY2(vad.Workers <= plain.Workers,
                 qPrintable(QStringLiteral("-t %1: %2 OpenMP workers with the detector, %3 without")
                                .arg(threads)
                                .arg(vad.Workers)
                                .arg(plain.Workers)));
    }
};

VELTRINO_TEST_CORE_MAIN(TestVadThreads)
#include "test_vad_threads.moc"
