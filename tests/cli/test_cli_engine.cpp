// What the conversion engine gained for the command line: several output types from one
// recognition, and the recognizer's -t.

#include "RecognizerDouble.h"
#include "TestEnvironment.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/settings/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestCliEngine : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    TJobListModel jobs;
    // Members are destroyed in reverse order, so the engine goes before the job list it was built
    // on.
    std::unique_ptr<TConversionEngine> engine; // declared after the list it follows

    QString program() const { return root.filePath(QStringLiteral("program")); }
    QString media() const { return root.filePath(QStringLiteral("media")); }
    QString argsFile() const { return root.filePath(QStringLiteral("args.txt")); }

    // Runs one job with the settings; returns the runs' arguments the double recorded.
    QList<QStringList> RunOne(const QString& input, const TJobSettings& settings) {
        // The old engine is released before the list it follows is cleared. Each call then starts
        // a new engine on a list holding only this input.
        engine.reset();
        jobs.clear();
        jobs.append(input);
        engine = std::make_unique<TConversionEngine>(jobs);
        engine->setWhisperFolder(program() + QStringLiteral("/whisper/"));
        engine->setDataFolder(program() + QLatin1Char('/'));
        // PrepareWorkFolder's result is the work folder; FinalOutputFiles and the work-folder
        // check read it back later.
        engine->setWorkFolder(PrepareWorkFolder(root.filePath(QStringLiteral("private"))));
        // The settings are captured by value, so the caller's object may go out of scope.
        engine->JobSettings = [settings] { return settings; };
        QSignalSpy finished(engine.get(), &TConversionEngine::runFinished);
        engine->Start();
        // On a 30 s timeout an empty list comes back, which fails the callers' size checks.
        if (!finished.wait(30000))
            return {};
        // The record holds every run since init removed it.
        return testenv::recordedRuns(argsFile());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDir().mkpath(program() + QStringLiteral("/whisper")));
        QVERIFY(QDir().mkpath(media()));
        const QString tool = program() + QStringLiteral("/whisper/whisper-cli");
        // The double is installed under the recognizer's name.
        QVERIFY(testenv::installRecognizerDouble(tool));
        // A one-byte file named ggml-base.bin, so the engine finds a model file.
        QVERIFY(testenv::writeFile(program() + QStringLiteral("/whisper/ggml-base.bin"), "m"));
    }
    // Removing the args file before each function and row makes the recorded runs count only that
    // case.
    void init() { QFile::remove(argsFile()); }

    void severalTypesFromOneRecognition_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<int>>("more");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("extensions");
        // first and more index OutputFormats(), with lrc, srt, vtt and txt at 0 to 3, as the "all
        // four" row shows. flags are the expected -o flags, and extensions the expected outputs in
        // the same order.
        QTest::newRow("one") << 1 << QList<int>{} << QStringList{QStringLiteral("-osrt")}
                             << QStringList{QStringLiteral(".srt")};
        QTest::newRow("all four") << 0 << QList<int>{1, 2, 3}
                                  << QStringList{QStringLiteral("-olrc"), QStringLiteral("-osrt"),
                                                 QStringLiteral("-ovtt"), QStringLiteral("-otxt")}
                                  << QStringList{QStringLiteral(".lrc"), QStringLiteral(".srt"),
                                                 QStringLiteral(".vtt"), QStringLiteral(".txt")};
        // 3, 3, 0, 0 gives only -otxt then -olrc. A repeated type is requested once, in the order
        // it first appears.
        QTest::newRow("repeats once")
            << 3 << QList<int>{3, 0, 0}
            << QStringList{QStringLiteral("-otxt"), QStringLiteral("-olrc")}
            << QStringList{QStringLiteral(".txt"), QStringLiteral(".lrc")};
    }
    void severalTypesFromOneRecognition() {
        QFETCH(int, first);
        QFETCH(QList<int>, more);
        QFETCH(QStringList, flags);
        QFETCH(QStringList, extensions);
        // Named after the data tag, so rows do not meet each other's files.
        const QString input =
            media() + QStringLiteral("/") + QTest::currentDataTag() + QStringLiteral(".wav");
        QVERIFY(testenv::writeFile(
            input, "#fake-whisper\nargs_file=" + QFile::encodeName(argsFile()) + "\n"));
        // A file in the way of one output: that one alone takes the next free name.
        const QString base = input.chopped(4);
        // A file takes the name of the last extension, so only that output has to move.
        QVERIFY(testenv::writeFile(base + extensions.last(), "keep"));
        TJobSettings settings;
        settings.Formats = {OutputFormats().at(first).Key};
        for (const int type : more)
            settings.Formats.append(OutputFormats().at(type).Key);
        settings.UseSourceFolder = true;
        const QList<QStringList> runs = RunOne(input, settings);
        QCOMPARE(runs.size(), 1);
        QStringList seen;
        // -of is the output base, not a format, so it is not counted among the flags.
        for (const QString& arg : runs.first())
            if (arg.startsWith(QStringLiteral("-o")) && arg != QStringLiteral("-of"))
                seen.append(arg);
        QCOMPARE(seen, flags);
        QStringList expected;
        for (const QString& extension : extensions)
            expected.append(base + extension);
        // Only the blocked name becomes " (2)"; for example, "one.srt" turns into "one (2).srt".
        expected.last() = base + QStringLiteral(" (2)") + extensions.last();
        QVERIFY(engine);
        QCOMPARE(engine->FinalOutputFiles(), expected);
        // FinalOutputFile is the first of FinalOutputFiles.
        QCOMPARE(engine->FinalOutputFile(), expected.first());
        for (const QString& file : expected)
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        // The file that was in the way keeps its content.
        QCOMPARE(testenv::readFile(base + extensions.last()), QByteArray("keep"));
        // Nothing of the run stays in the work folder.
        QCOMPARE(QDir(engine->workFolder()).entryList(QDir::Files), QStringList());
    }

    void emptyOutputsFailTheJob() {
        const QString input = media() + QStringLiteral("/half.wav");
        // The double writes empty outputs, with no args_file line.
        QVERIFY(testenv::writeFile(input, "#fake-whisper\noutput=empty\n"));
        TJobSettings settings;
        settings.Formats = {QStringLiteral("lrc"), QStringLiteral("srt")};
        settings.UseSourceFolder = true;
        settings.ShowErrorDetails = false;
        RunOne(input, settings);
        QVERIFY(engine);
        // Empty outputs turn the job into "Error", and none of the formats is kept.
        QCOMPARE(jobs.result(0), QStringLiteral("Error"));
        QCOMPARE(engine->FinalOutputFiles(), QStringList());
        QVERIFY(!QFileInfo::exists(media() + QStringLiteral("/half.lrc")));
        QVERIFY(!QFileInfo::exists(media() + QStringLiteral("/half.srt")));
    }

    void threadsReachTheCommandLine_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<QString>("line");
        const QString plain =
            QStringLiteral("\"/w/whisper-cli\" -m \"/w/m.bin\" -f \"/a b.mp3\" -l "
                           "auto -ml 40 -sow -olrc -of \"/t/temp\"");
        QTest::newRow("left out") << 0 << plain;
        QTest::newRow("eight") << 8
                               << QString(plain).replace(QStringLiteral("-l auto"),
                                                         QStringLiteral("-l auto -t 8"));
    }
    void threadsReachTheCommandLine() {
        QFETCH(int, threads);
        QFETCH(QString, line);
        // Positional fields; the format text " -olrc" carries its own leading space.
        TRecognizerArguments args{QStringLiteral("/w/whisper-cli"),
                                  QStringLiteral("/w/m.bin"),
                                  QStringLiteral("/a b.mp3"),
                                  QStringLiteral("auto"),
                                  QStringLiteral("40"),
                                  QStringLiteral(" -olrc"),
                                  QStringLiteral("/t/temp"),
                                  threads};
        QCOMPARE(BuildRecognizerCommandLine(args), line);
    }

    void engineSettingsPassThreads() {
        const QString input = media() + QStringLiteral("/threads.wav");
        QVERIFY(testenv::writeFile(
            input, "#fake-whisper\nargs_file=" + QFile::encodeName(argsFile()) + "\n"));
        TJobSettings settings;
        settings.UseSourceFolder = true;
        settings.ShowErrorDetails = false;
        // The engine setting must reach the recognizer's arguments as "-t" followed by "6".
        settings.Threads = 6;
        const QList<QStringList> runs = RunOne(input, settings);
        QCOMPARE(runs.size(), 1);
        const qsizetype at = runs.first().indexOf(QStringLiteral("-t"));
        QVERIFY(at > 0);
        QCOMPARE(runs.first().value(at + 1), QStringLiteral("6"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestCliEngine)
#include "test_cli_engine.moc"
