// Sources the recognizer cannot read itself, decoded by ffmpeg inside the job: the recognizer
// double gets the WAV, STOP and failures end the step cleanly, and nothing stays behind.
#include "EngineFixture.h"
#include "GeneratedAudio.h"
#include "core/app/media/FolderScan.h"
#include "core/app/media/MediaDecoding.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// ffmpeg run directly, to make the test's sources.
bool makeMedia(const QStringList& args) {
    // -nostdin keeps ffmpeg from reading the terminal and -y lets it overwrite; the result is true
    // only for a normal exit with code 0 within 60 s. It runs the ffmpeg found on PATH, not the
    // engine's program.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Any running process whose command line mentions text.
bool processMentions(const QString& text) {
    // Every entry under /proc is tried; those that are not processes have no cmdline, fail to open
    // and are passed over.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + QStringLiteral("/cmdline"));
        // The arguments in cmdline are separated by NUL bytes; turning them into spaces lets a
        // path match anywhere in the command line.
        if (cmdline.open(QIODevice::ReadOnly) &&
            QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestEngineMedia : public QObject {
    Q_OBJECT
    QTemporaryDir FSources;
    QString FWav;

private Q_SLOTS:
    void initTestCase() {
        if (FindFfmpeg().isEmpty())
            QSKIP("ffmpeg is not installed (tools/deps.sh installs it)");
        FWav = FSources.filePath(QStringLiteral("tone.wav"));
        // Made once here and re-encoded by several tests into their own sources.
        QVERIFY(testenv::writeFile(FWav, GeneratedWav(3, 4000)));
    }

    void otherFormatsAreDecodedAndRecognised_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        // The names use an upper-case extension and a space with quotes, so the source's name is
        // exercised as well as its format.
        QTest::newRow("m4a") << "song.m4a" << QStringList{"-c:a", "aac"};
        QTest::newRow("opus") << "voice.OPUS" << QStringList{"-c:a", "libopus"};
        // These arguments follow "-i FWav", so this row adds a 3-second test picture as a second
        // input, and -shortest ends the file with the shorter stream.
        QTest::newRow("mp4 with video") << "clip 'one'.mp4"
                                        << QStringList{"-f", "lavfi", "-i",
                                                       "testsrc=d=3:s=64x64", "-shortest",
                                                       "-pix_fmt", "yuv420p", "-c:a", "aac"};
    }
    void otherFormatsAreDecodedAndRecognised() {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        EngineFixture fx;
        const QString source = fx.root.filePath(QStringLiteral("in/")) + name;
        QVERIFY(makeMedia(QStringList{"-i", FWav} + encode + QStringList{source}));
        fx.jobs.append(source);
        QSignalSpy progress(&fx.engine, &TConversionEngine::progress);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        // The double reads the decoded WAV's length: the source's own, 16 kHz mono.
        QVERIFY2(qAbs(fx.engine.AudioDuration() - 3.0) < 0.1,
                 qPrintable(QString::number(fx.engine.AudioDuration())));
        // completeBaseName drops only the last suffix: "clip 'one'.mp4" gives "clip 'one'.lrc" and
        // "voice.OPUS" gives "voice.lrc".
        QVERIFY(QFile::exists(fx.output(QFileInfo(name).completeBaseName() + ".lrc")));
        QVERIFY(!progress.isEmpty());
        // The decoded WAV went with the job.
        QCOMPARE(QDir(fx.engine.workFolder()).entryList({"*.wav"}, QDir::Files), QStringList());
    }

    void stopDuringDecodingLeavesNoProcessAndNoWav() {
        EngineFixture fx;
        // ffmpeg reading its input in real time: a minute-long decoding to stop.
        const QString slow = fx.root.filePath(QStringLiteral("slow-ffmpeg"));
        // Every call of this script reads its input at real speed, so the 60-second source below
        // keeps the decoding running long enough to stop it.
        QVERIFY(testenv::writeScript(slow, "exec ffmpeg -re \"$@\""));
        fx.engine.setFfmpegProgram(slow);
        const QString source = fx.root.filePath(QStringLiteral("in/long.m4a"));
        QVERIFY(makeMedia({"-f", "lavfi", "-i", "sine=d=60", "-c:a", "aac", source}));
        fx.jobs.append(source);
        QSignalSpy progress(&fx.engine, &TConversionEngine::progress);
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QVERIFY(fx.engine.Start());
        // The first progress signal marks the job as under way; the decoding ffmpeg is then found
        // by its output path in the process list.
        QVERIFY(progress.wait(30000));
        // The path is built by plain concatenation, so it relies on workFolder ending with a
        // separator.
        const QString wav = fx.engine.workFolder() + QStringLiteral("decoded.wav");
        QVERIFY(processMentions(wav));
        fx.engine.Stop();
        QVERIFY(finished.wait(30000));
        QCOMPARE(fx.results(), QStringList{"Stopped"});
        // Once runFinished has come, no process names the WAV any more and the partial file is
        // deleted.
        QVERIFY(!processMentions(wav));
        QVERIFY(!QFile::exists(wav));
    }

    void decodingFailuresEndTheJobWithTheReason_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("reason");
        // The first row is a picture with no sound; the second is 4000 bytes of one repeated
        // value, not media at all.
        QTest::newRow("no audio stream") << "silent film.mp4"
                                         << QByteArray("The file has no audio stream.");
        QTest::newRow("corrupt") << "broken.mp4" << QByteArray("Invalid data found");
    }
    void decodingFailuresEndTheJobWithTheReason() {
        QFETCH(QString, name);
        QFETCH(QByteArray, reason);
        EngineFixture fx;
        const QString source = fx.root.filePath(QStringLiteral("in/")) + name;
        if (name.startsWith(QStringLiteral("silent")))
            QVERIFY(makeMedia({"-f", "lavfi", "-i", "testsrc=d=1:s=64x64", "-pix_fmt", "yuv420p",
                               source}));
        else
            QVERIFY(testenv::writeFile(source, QByteArray(4000, '\x5a')));
        fx.jobs.append(source);
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        // Exactly one failureReport is sent, and its second argument holds the reason text.
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().at(1).toString().contains(QString::fromUtf8(reason)),
                 qPrintable(reports.first().at(1).toString()));
        // Nothing is left in the work folder even though the decoding failed.
        QCOMPARE(QDir(fx.engine.workFolder()).entryList(QDir::Files), QStringList());
    }

    // An ffmpeg that dies from a signal is a failed decoding, not a recognizer to run again: the
    // job ends "Error", and the previous job's recognition is not repeated for it.
    void ffmpegKilledBySignalEndsTheJob() {
        EngineFixture fx;
        const QString crashing = fx.root.filePath(QStringLiteral("crashing-ffmpeg"));
        // The script sends SIGSEGV to its own shell, so it dies from a signal without printing
        // anything.
        QVERIFY(testenv::writeScript(crashing, "kill -SEGV $$"));
        fx.engine.setFfmpegProgram(crashing);
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        const QString source = fx.root.filePath(QStringLiteral("in/b.m4a"));
        QVERIFY(makeMedia({"-i", FWav, source}));
        fx.settings.WordTimedLyrics = true;
        // a.mp3 goes straight to the recognizer and records its run in args; b.m4a needs decoding
        // by the crashing script.
        fx.jobs.appendAll(
            {fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n"), source});
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{"OK", "Error"}));
        // Counting the "--" lines of the args file checks that only a's recognizer run was
        // recorded, so b's failure did not run the recognizer again.
        QCOMPARE(QString::fromUtf8(testenv::readFile(args)).count(QStringLiteral("--\n")), 1);
        QVERIFY(!QFile::exists(fx.output(QStringLiteral("b.lrc"))));
        // No jobNote is sent, although word timing is on.
        QCOMPARE(notes.size(), 0);
        QCOMPARE(QDir(fx.engine.workFolder()).entryList(QDir::Files), QStringList());
        // The signal is the reason, not whatever ffmpeg printed before it.
        QCOMPARE(fx.engine.FailureReason(), QStringLiteral("ffmpeg ended with signal 11 (SIGSEGV)."));
    }

    void missingFfmpegSaysHowToInstallIt() {
        EngineFixture fx;
        // A path under the test's folder that does not exist, so the program cannot be started.
        fx.engine.setFfmpegProgram(fx.root.filePath(QStringLiteral("no/ffmpeg")));
        const QString source = fx.root.filePath(QStringLiteral("in/a.m4a"));
        QVERIFY(makeMedia({"-i", FWav, source}));
        // The .m4a source needs decoding and fails; b.mp3, given after it, still runs.
        fx.jobs.appendAll({source, fx.input(QStringLiteral("b.mp3"))});
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        // The recognizer's own formats still go straight to it.
        QCOMPARE(fx.results(), (QStringList{"Error", "OK"}));
        QVERIFY(reports.first().at(1).toString().contains(QStringLiteral("apt-get install ffmpeg")));
    }

    void folderScanTakesMediaOnlyWhenAsked() {
        QTemporaryDir dir;
        for (const char* name : {"a.mp3", "b.MP4", "c.opus", "d.txt", "e.Flac"})
            QVERIFY(testenv::writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
        // Names are cut to file names and sorted, so the comparison does not depend on the order
        // in which ScanFolder finds them.
        const auto scan = [&](bool media) {
            QStringList found;
            ScanFolder(dir.path(), found, media);
            for (QString& f : found)
                f = QFileInfo(f).fileName();
            found.sort();
            return found;
        };
        // Extensions match regardless of case ("e.Flac"); without the media flag only a.mp3 and
        // e.Flac are found, with it b.MP4 and c.opus as well, and d.txt in neither case.
        QCOMPARE(scan(false), (QStringList{"a.mp3", "e.Flac"}));
        QCOMPARE(scan(true), (QStringList{"a.mp3", "b.MP4", "c.opus", "e.Flac"}));
    }
};

VELTRINO_TEST_CORE_MAIN(TestEngineMedia)
#include "test_engine_media.moc"
