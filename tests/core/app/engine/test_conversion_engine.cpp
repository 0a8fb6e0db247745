// The conversion run without a window: a job list, the engine and the recognizer double, on a
// QCoreApplication.
#include "EngineFixture.h"
#include "TestEnvironment.h"
#include "core/app/engine/ConsoleKeep.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/settings/Folders.h"
#include "core/platform/PathBytes.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestConversionEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeFilesEndOkErrorOk() {
        EngineFixture fx;
        // The second input's key text makes the recognizer double fail; the run still goes on to
        // c.mp3.
        fx.jobs.appendAll({fx.input(QStringLiteral("a.mp3")),
                           fx.input(QStringLiteral("b.mp3"), "mode=fail\n"),
                           fx.input(QStringLiteral("c.mp3"))});
        QSignalSpy results(&fx.engine, &TConversionEngine::jobResult);
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QSignalSpy status(&fx.engine, &TConversionEngine::statusText);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{"OK", "Error", "OK"}));
        QCOMPARE(results.size(), 3);
        // jobResult's first argument is the row, so the middle result belongs to b.mp3.
        QCOMPARE(results.at(1).at(0).toInt(), 1);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.front().at(0).toInt(), 1);
        QVERIFY(reports.front().at(1).toString().contains(QStringLiteral("b.mp3")));
        // The first status names job 1 of 3 with the caption the job list shows for row 0.
        QCOMPARE(status.first().first().toString(),
                 QStringLiteral("Processing 1 / 3 (%1)...").arg(fx.jobs.caption(0)));
        QVERIFY(status.last().first().toString().startsWith(QStringLiteral("Finished (Elapsed")));
        QVERIFY(QFile::exists(fx.output(QStringLiteral("a.lrc"))));
        // A failed job leaves no output under its name.
        QVERIFY(!QFile::exists(fx.output(QStringLiteral("b.lrc"))));
        QVERIFY(QFile::exists(fx.output(QStringLiteral("c.lrc"))));
        QVERIFY(!fx.engine.IsRunning());
    }

    void stopInTheSecondJob() {
        EngineFixture fx;
        fx.jobs.appendAll({fx.input(QStringLiteral("a.mp3")),
                           fx.input(QStringLiteral("b.mp3"), "mode=slow\n"),
                           fx.input(QStringLiteral("c.mp3"))});
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        // Waits until the second, slow job has printed, so the stop lands inside that job and not
        // between jobs.
        QTRY_VERIFY_WITH_TIMEOUT(
            fx.engine.CurrentIndex() == 1 && !fx.engine.ConsoleLines().isEmpty(), 30000);
        fx.engine.Stop();
        QVERIFY(finished.wait(30000));
        // The stopped job reads "Stopped" and the job that never started keeps an empty result.
        QCOMPARE(fx.results(), (QStringList{"OK", "Stopped", ""}));
        QVERIFY(!QFile::exists(fx.output(QStringLiteral("b.lrc"))));
        // Stopping also removes the recognizer's temporary output.
        QVERIFY(!QFile::exists(fx.engine.TempOutputFile()));
    }

    void removingTheRunningRowEndsTheRun() {
        EngineFixture fx;
        fx.jobs.appendAll(
            {fx.input(QStringLiteral("a.mp3"), "mode=slow\n"), fx.input(QStringLiteral("b.mp3"))});
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.engine.ConsoleLines().isEmpty(), 30000);
        // Removing the running row ends the whole run: b.mp3, now row 0, never starts and keeps an
        // empty result.
        fx.jobs.removeRowsAt({0});
        QVERIFY(finished.wait(30000));
        QCOMPARE(fx.results(), QStringList{""});
        // fx.output({}) is the output folder itself, which stays without files.
        QVERIFY(QDir(fx.output({})).entryList(QDir::Files).isEmpty());
    }

    void segmentsMoveTheProgress() {
        EngineFixture fx;
        // A 10 s recording with segments ending at 2.5 s and 5 s; each segment end moves the
        // progress.
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "duration=10.0\nsegment=0,2.5, one\nsegment=2.5,5, two\n"));
        QSignalSpy progress(&fx.engine, &TConversionEngine::progress);
        QSignalSpy marquee(&fx.engine, &TConversionEngine::marquee);
        QVERIFY(fx.runToEnd());
        QCOMPARE(progress.size(), 2);
        // 2.5 / 10 gives 25 % and 5 / 10 gives 50 %, one report per segment.
        QCOMPARE(progress.at(0).at(0).toInt(), 25);
        QCOMPARE(progress.at(1).at(0).toInt(), 50);
        // Marquee at the start, a position from the first segment on.
        QCOMPARE(marquee.first().first().toBool(), true);
        QCOMPARE(fx.engine.AudioDuration(), 10.0);
    }

    void missingModelFallsBackToBase() {
        EngineFixture fx;
        // Index 2 picks a model whose file is not in the fixture's whisper folder; the engine
        // switches to ggml-base.bin, signals that once, and the job still succeeds.
        fx.settings.ModelIndex = 2;
        fx.jobs.append(fx.input(QStringLiteral("a.mp3")));
        QSignalSpy fellBack(&fx.engine, &TConversionEngine::modelFellBack);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fellBack.size(), 1);
        QCOMPARE(fx.engine.ModelFile(), fx.whisperFolder() + QStringLiteral("ggml-base.bin"));
        QCOMPARE(fx.results(), QStringList{"OK"});
    }
    void outputsNeverReplaceFilesOfEitherName() {
        EngineFixture fx;
        // Both song.srt and song (3).srt are taken before the run.
        testenv::writeFile(fx.output(QStringLiteral("song.srt")), "mine");
        testenv::writeFile(fx.output(QStringLiteral("song (3).srt")), "mine too");
        fx.settings.Formats = {QStringLiteral("srt")};
        fx.jobs.append(fx.input(QStringLiteral("song.mp3")));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        // song.srt is taken, so numbering starts at 2; song (2).srt is free and is used, while the
        // taken song (3).srt is never touched.
        QCOMPARE(fx.engine.FinalOutputFile(), fx.output(QStringLiteral("song (2).srt")));
        QVERIFY(testenv::readFile(fx.engine.FinalOutputFile()).contains(" --> "));
        // The user's files keep their bytes.
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("song.srt"))), QByteArray("mine"));
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("song (3).srt"))),
                 QByteArray("mine too"));
        // A second run takes the next free name.
        QVERIFY(fx.runToEnd());
        // Now song (2).srt and song (3).srt are both taken as well, so the next free name is song
        // (4).srt.
        QCOMPARE(fx.engine.FinalOutputFile(), fx.output(QStringLiteral("song (4).srt")));
    }

    // A recognition that heard nothing: with one format it ends as it always has (an LRC holds
    // no line), with several it fails as a whole: no output of any format is left, and the reason
    // says what happened.
    void noSpeechEndsTheSameForEveryFormat_data() {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("result");
        // With LRC alone an empty recognition still ends "OK" and writes an LRC without lines.
        QTest::newRow("lrc alone") << QStringList{"lrc"} << "OK";
        // SRT alone, or any set of several formats, fails as a whole.
        QTest::newRow("srt alone") << QStringList{"srt"} << "Error";
        QTest::newRow("lrc and srt") << QStringList{"lrc", "srt"} << "Error";
        QTest::newRow("vtt, lrc and txt") << QStringList{"vtt", "lrc", "txt"} << "Error";
    }
    void noSpeechEndsTheSameForEveryFormat() {
        QFETCH(QStringList, formats);
        QFETCH(QString, result);
        EngineFixture fx;
        fx.settings.Formats = formats;
        // With error details off, the reason is checked through FailureReason and the console
        // lines instead.
        fx.settings.ShowErrorDetails = false;
        fx.jobs.append(fx.input(QStringLiteral("quiet.mp3"), "mode=nospeech\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{result});
        const QStringList written = QDir(fx.root.filePath(QStringLiteral("out"))).entryList(QDir::Files);
        if (result == QStringLiteral("OK")) {
            // Only quiet.lrc is written, no file of any other format.
            QCOMPARE(written, QStringList{"quiet.lrc"});
            QCOMPARE(fx.engine.FailureReason(), QString());
        } else {
            // No format's file is left behind, and FinalOutputFiles lists none.
            QCOMPARE(written, QStringList());
            QCOMPARE(fx.engine.FinalOutputFiles(), QStringList());
            QCOMPARE(fx.engine.FailureReason(), QStringLiteral("No speech was recognized."));
            QVERIFY(fx.engine.ConsoleLines().contains(QStringLiteral("No speech was recognized.")));
        }
    }

    void unreadableOutputIsAnError() {
        // The recognizer's output cannot be read back (a folder holds its name): "Error", and the
        // report says why.
        EngineFixture fx;
        fx.jobs.append(fx.input(QStringLiteral("a.mp3")));
        // The recognizer's temporary output path in the work folder is made a folder before the
        // run.
        const QString blocked = fx.engine.workFolder() + QStringLiteral("temp.lrc");
        // mkpath makes both levels; the inner entry keeps temp.lrc from being an empty folder.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inner")));
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QCOMPARE(reports.size(), 1);
        // The report carries the reason the read of the recognizer's output failed.
        QVERIFY(reports.front().at(1).toString().contains(
            QStringLiteral("The recognizer's output could not be read: ")));
        // No output is written when the read fails.
        QVERIFY(QDir(fx.output({})).entryList(QDir::Files).isEmpty());
    }

    void workFolderGoneIsMadeAgain() {
        // Another copy ending at the same moment can take the shared work folder away.
        EngineFixture fx;
        fx.jobs.append(fx.input(QStringLiteral("a.mp3")));
        const QString work = fx.engine.workFolder();
        QVERIFY(!work.isEmpty());
        // workFolder ends in a separator, so work + ".." is its parent, which is removed with
        // everything in it.
        QVERIFY(QDir(work + QStringLiteral("..")).removeRecursively());
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        // The work folder is made again at the very same path.
        QCOMPARE(fx.engine.workFolder(), work);
        QVERIFY(QFileInfo(work).isDir());
    }

    // A recognizer with loadable backends also loads libraries from the folder it starts in:
    // it starts in the private work folder, not in the folder the program was started in (a
    // download folder, say, where anyone may have left a library).
    void recognizerStartsInThePrivateWorkFolder() {
        EngineFixture fx;
        const QString cwd = fx.root.filePath(QStringLiteral("cwd.txt"));
        // cwd_file tells the double where to write the folder it was started in.
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "cwd_file=" + cwd.toUtf8() + "\n"));
        const QString before = QDir::currentPath();
        // The test process's current folder becomes the input folder, as a program started from a
        // download folder would have.
        QVERIFY(QDir::setCurrent(fx.root.filePath(QStringLiteral("in"))));
        const bool ran = fx.runToEnd();
        // The folder is restored before the run's result is checked, so a failed run cannot leave
        // later tests in the input folder.
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(ran);
        QCOMPARE(fx.results(), QStringList{"OK"});
        // Canonical paths, so a symbolic link in the temporary folder's path does not make the
        // same folder compare unequal.
        QCOMPARE(QDir(QString::fromUtf8(testenv::readFile(cwd))).canonicalPath(),
                 QDir(fx.engine.workFolder()).canonicalPath());
    }

    void emptyOutputIsAnErrorAndDeleted() {
        EngineFixture fx;
        fx.settings.ShowErrorDetails = false;
        // mode=empty makes the double leave an empty output.
        fx.jobs.append(fx.input(QStringLiteral("e.mp3"), "mode=empty\n"));
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        // With error details off, the failure sends no report.
        QVERIFY(reports.isEmpty());
        QVERIFY(!QFile::exists(fx.engine.workFolder() + QStringLiteral("temp.lrc")));
        // Hidden files count too: not even a dot-file may be left in the output folder.
        QVERIFY(QDir(fx.output({})).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void outputsGoBesideASourceInAFolderWhoseNameIsNotUtf8() {
        EngineFixture fx;
        // "café" as an older system wrote it: Latin-1. Qt's file classes cannot name it, so it
        // is made, filled and emptied with system calls.
        const QByteArray folder = QFile::encodeName(fx.root.filePath(QStringLiteral("in"))) +
                                  QByteArrayLiteral("/caf\xE9");
        const QByteArray source = folder + "/song.mp3";
        const QByteArray output = folder + "/song.lrc";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        // Runs at every exit, also when a QVERIFY returns early: first the two files, then the
        // folder they leave empty.
        const auto removeRaw = qScopeGuard([&] {
            ::unlink(output.constData());
            ::unlink(source.constData());
            ::rmdir(folder.constData());
        });
        // The source's bytes are the double's key lines, written with system calls because Qt
        // cannot name the folder.
        const QByteArray keys = "#fake-whisper\nsegment=0,1, hello\n";
        const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, keys.constData(), size_t(keys.size())), ssize_t(keys.size()));
        ::close(fd);
        // DecodePathBytes gives the QString form of the raw path, which the job list takes.
        fx.jobs.appendAll({DecodePathBytes(source)});
        // With UseSourceFolder the output goes next to the source, into the Latin-1 folder.
        fx.settings.UseSourceFolder = true;
        QStringList written;
        connect(&fx.engine, &TConversionEngine::jobResult, this,
                [&] { written = fx.engine.FinalOutputFiles(); });
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        struct stat info {};
        // stat on the raw bytes proves the output exists and is not empty.
        QCOMPARE(::stat(output.constData(), &info), 0);
        QVERIFY(info.st_size > 0);
        // Reported under the folder's name as shown, and no link is left behind.
        QCOMPARE(written, QStringList{DisplayPathText(DecodePathBytes(output))});
        // QDir::System also lists entries such as broken symbolic links, so none can hide in the
        // work folder.
        QVERIFY(QDir(fx.engine.workFolder())
                    .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void endlessConsoleIsKeptWithinBounds_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("width"); // 0: one line without an end
        // 8 MiB of output in lines of 20 characters.
        QTest::newRow("endless lines") << (8 << 20) << 20;
        // 256 KiB with no line end at all.
        QTest::newRow("one endless line") << (1 << 18) << 0;
    }
    void endlessConsoleIsKeptWithinBounds() {
        // A recognizer that prints without end: the console kept for the report stays bounded,
        // keeps its first lines (the device) and its last ones, and the stop is prompt.
        QFETCH(int, bytes);
        QFETCH(int, width);
        EngineFixture fx;
        const QString flooded = fx.root.filePath(QStringLiteral("flooded"));
        // The first line reports no GPU, from which the engine takes its device; the flood key
        // gives the byte count, the line width and the file written when printing is done.
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                QStringLiteral("line=whisper_backend_init_gpu: no GPU found\n"
                                               "flood=%1,%2,%3\n")
                                    .arg(bytes)
                                    .arg(width)
                                    .arg(flooded)
                                    .toUtf8()));
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        // The double has written it all: all but what the pipes hold has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flooded), 60000);
        const auto bounded = [&] {
            const QStringList& lines = fx.engine.ConsoleLines();
            qsizetype chars = 0;
            for (const QString& line : lines)
                chars += line.size();
            // At most the kept head and tail lines plus 600 more, and under 1 Mi characters in
            // all.
            return lines.size() <= ConsoleHeadLines + ConsoleTailLines + 600 && chars < (1 << 20);
        };
        QVERIFY(bounded());
        // The head line printed before the flood is kept, so the device is still known.
        QCOMPARE(fx.engine.DeviceUsed(), QStringLiteral("processor"));
        fx.engine.Stop();
        // The stop must end the run within one second despite the flood.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 1000);
        QCOMPARE(fx.results(), QStringList{"Stopped"});
        QVERIFY(bounded());
        const QStringList& lines = fx.engine.ConsoleLines();
        // The last line kept is flood output, cut to at most ConsoleLineLength plus 64 characters.
        QVERIFY(lines.last().startsWith(QStringLiteral("xxxx")));
        QVERIFY(lines.last().size() <= ConsoleLineLength + 64);
        if (width > 0)
            QCOMPARE(lines.filter(QStringLiteral("lines of output left out")).size(), 1);
    }
};

VELTRINO_TEST_CORE_MAIN(TestConversionEngine)
#include "test_conversion_engine.moc"
