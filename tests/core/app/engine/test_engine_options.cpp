// The recognition options and word times through the engine and the recognizer double: what
// reaches the recognizer's command line, the second run on the processor after a crash, and the
// outputs laid out from the word times.
#include "EngineFixture.h"
#include "RecognizerDouble.h"
#include "core/app/output/TextEncoding.h"

#include <QtTest>

// Each test gives fx.input a file name and key=value lines for the recognizer double (crash, exit
// status, printed lines, segments, tokens, args_file where it records its command line), runs the
// queue with runToEnd and then checks results, recorded runs, emitted signals and output files.
class TestEngineOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With the graphics path on, the first run has no -ng and only the crash brings the second
    // one; with it off, the single run already carries -ng, so the same input ends OK at once.
    void crashOnTheGraphicsPathRunsAgainOnTheProcessor_data() {
        QTest::addColumn<bool>("useGpu");
        QTest::newRow("gpu on: a second run with -ng") << true;
        QTest::newRow("gpu off: -ng from the start") << false;
    }
    // crash_without_ng=yes tells the double to crash on a run lacking -ng, so the count of
    // recorded runs shows whether the engine ran again: 2 with useGpu, 1 without.
    void crashOnTheGraphicsPathRunsAgainOnTheProcessor() {
        QFETCH(bool, useGpu);
        EngineFixture fx;
        fx.settings.UseGpu = useGpu;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "crash_without_ng=yes\nargs_file=" + args.toUtf8() + "\n"));
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY(QFile::exists(fx.output(QStringLiteral("a.lrc"))));
        // One argument list per run, in run order: first() is the first attempt and last() the
        // second, or the same list when there was only one run.
        const QList<QStringList> runs = testenv::recordedRuns(args);
        QCOMPARE(runs.size(), useGpu ? 2 : 1);
        QCOMPARE(runs.first().contains(QStringLiteral("-ng")), !useGpu);
        QVERIFY(runs.last().contains(QStringLiteral("-ng")));
        if (useGpu) {
            // Apart from -ng the second run is the first one.
            QStringList second = runs.last();
            // removeAll drops every -ng, so the compare proves the second run changed nothing
            // else, argument order included.
            second.removeAll(QStringLiteral("-ng"));
            QCOMPARE(second, runs.first());
            // Exactly one note for the second run; its text, at index 1 of the signal's arguments,
            // names the signal and is also one of the console lines.
            QCOMPARE(notes.size(), 1);
            QVERIFY(notes.first().at(1).toString().contains(QStringLiteral("signal 11")));
            QVERIFY(fx.engine.ConsoleLines().contains(notes.first().at(1).toString()));
        } else {
            // With -ng from the start there is no second run, so there is nothing to note.
            QCOMPARE(notes.size(), 0);
        }
    }

    // One second run only: a recognizer that crashes on the processor too ends the job as
    // "Error", with both runs in the report.
    void aCrashOnTheProcessorIsAnError() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.appendAll({fx.input(QStringLiteral("a.mp3"),
                                    "crash=yes\nargs_file=" + args.toUtf8() + "\n"),
                           fx.input(QStringLiteral("b.mp3"))});
        // The report text is the signal's argument at index 1.
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        // b.mp3 still runs after a.mp3 fails, so one failed job does not stop the queue.
        QCOMPARE(fx.results(), (QStringList{"Error", "OK"}));
        // Two runs: the first crash brought exactly one second run with -ng, and that run's crash
        // was final.
        QCOMPARE(testenv::recordedRuns(args).size(), 2);
        QVERIFY(reports.first().at(1).toString().contains(QStringLiteral("on the processor")));
        // The report ends with the second crash, not with what the recognizer printed last.
        QVERIFY(reports.first().at(1).toString().contains(
            QStringLiteral("The recognizer ended with signal 11 (SIGSEGV).")));
    }

    // An exit status above 128 is the recognizer's own answer, not a crash: no second run.
    void anExitStatusAbove128IsNoCrash() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "exit=255\noutput=none\nargs_file=" + args.toUtf8() + "\n"));
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QCOMPARE(testenv::recordedRuns(args).size(), 1);
        QCOMPARE(notes.size(), 0);
        // 255 is not read as 128 plus a signal number: RecognizerSignal stays 0 and no note or
        // second run follows.
        QCOMPARE(fx.engine.RecognizerSignal(), 0);
    }

    // A recognizer that said it found no graphics card gains nothing from a second run: its
    // crash ends the job at once.
    void aCrashOnAMachineWithoutACardIsNotRunAgain() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "crash=yes\nline=whisper_backend_init_gpu: no GPU found\n"
                                "args_file=" + args.toUtf8() + "\n"));
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QCOMPARE(testenv::recordedRuns(args).size(), 1);
        QCOMPARE(notes.size(), 0);
        QCOMPARE(fx.engine.DeviceUsed(), QStringLiteral("processor"));
    }

    // First pass: skip silence is on but the model file is absent, so the job fails before the
    // recognizer starts and the report names the file; once the file is written the same queue
    // runs again and succeeds.
    void skipSilenceNeedsItsModel() {
        EngineFixture fx;
        fx.settings.SkipSilence = true;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n"));
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QVERIFY(reports.first().at(1).toString().contains(fx.engine.VadModelFile()));
        // No args file means the recognizer was never started.
        QVERIFY(!QFile::exists(args));

        QVERIFY(testenv::writeFile(fx.engine.VadModelFile(), "vad"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QStringList run = testenv::recordedRuns(args).value(0);
        const qsizetype vad = run.indexOf(QStringLiteral("--vad"));
        // indexOf gives -1 when --vad is absent, which this also rejects.
        QVERIFY(vad > 0);
        // value() gives an empty string past the end, so a --vad as last argument fails the
        // compare rather than reading out of range.
        QCOMPARE(run.value(vad + 1), QStringLiteral("-vm"));
        QCOMPARE(run.value(vad + 2), fx.engine.VadModelFile());
    }

    void translateAndPromptReachTheRecognizer() {
        EngineFixture fx;
        fx.settings.TranslateToEnglish = true;
        // Non-ASCII letters, double quotes, an apostrophe and a newline: the newline becomes a
        // space, the rest passes through unchanged, all in one argument.
        fx.settings.Prompt = QStringLiteral("Zoë \"Ngũgĩ\"\nwa Thiong'o");
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n"));
        QVERIFY(fx.runToEnd());
        const QStringList run = testenv::recordedRuns(args).value(0);
        QVERIFY(run.contains(QStringLiteral("-tr")));
        // One argument, one line.
        QCOMPARE(run.value(run.indexOf(QStringLiteral("--prompt")) + 1),
                 QStringLiteral("Zoë \"Ngũgĩ\" wa Thiong'o"));
    }

    // The tokens the double writes become word-timed lyrics and two-line cues.
    void wordTimesLayOutTheOutputs() {
        EngineFixture fx;
        fx.settings.WordTimedLyrics = true;
        fx.settings.TwoLineSubtitles = true;
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("srt"), QStringLiteral("txt")};
        fx.settings.Encoding = TOutputEncoding::Utf8;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        // Tokens are start,end,text in seconds; [_BEG_] is dropped, a leading space starts a word,
        // so " Hel" and "lo" join into Hello at 0.5 s, world. starts at 1.0 s and the line closes
        // at its end, 1.6 s; the second segment has no tokens.
        fx.jobs.append(fx.input(
            QStringLiteral("a.mp3"),
            "args_file=" + args.toUtf8() +
                "\nsegment=0,2, Hello world.\ntoken=0,0,[_BEG_]\ntoken=0.5,0.8, Hel"
                "\ntoken=0.8,1.0,lo\ntoken=1.0,1.6, world.\nsegment=3,4, Again\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        // -ojf asks the recognizer for its full JSON, which holds the tokens these outputs are
        // built from.
        QVERIFY(testenv::recordedRuns(args).value(0).contains(QStringLiteral("-ojf")));
        const QByteArray lrc = testenv::readFile(fx.output(QStringLiteral("a.lrc")));
        // Worked from the tokens above: line time and first word at 00:00.50, world. at 00:01.00,
        // closing mark at 00:01.60, lines ending in CRLF after the length tag.
        QVERIFY2(lrc.startsWith("[length:00:10.00]\r\n"
                                 "[00:00.50]<00:00.50>Hello <00:01.00>world. <00:01.60>\r\n"),
                 lrc.constData());
        QVERIFY(!lrc.contains("[by:"));
        const QByteArray srt = testenv::readFile(fx.output(QStringLiteral("a.srt")));
        // The first cue starts at the first word's 0.5 s, not at the segment's 0 s.
        QVERIFY2(srt.startsWith("1\r\n00:00:00,500 --> "), srt.constData());
        // Plain text keeps segment lines only, leading spaces trimmed, one per line with CRLF.
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.txt"))),
                 QByteArray("Hello world.\r\nAgain\r\n"));
        // The recognizer's JSON went with the job.
        QCOMPARE(QDir(fx.engine.workFolder()).entryList(QDir::Files), QStringList());
    }

    // A cue is held to its reading time, but never past the end of the audio.
    void cuesEndWithTheAudio() {
        EngineFixture fx;
        fx.settings.TwoLineSubtitles = true;
        fx.settings.Formats = {QStringLiteral("srt"), QStringLiteral("vtt")};
        // A 3 s file with a 0.4 s segment from 2.2 to 2.6 s: the cue is lengthened for reading and
        // cut at 3.000, in both the srt (comma) and vtt (dot) time forms.
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "duration=3\nsegment=2.2,2.6, Hi there.\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QByteArray srt = testenv::readFile(fx.output(QStringLiteral("a.srt")));
        QVERIFY2(srt.contains("00:00:02,200 --> 00:00:03,000"), srt.constData());
        const QByteArray vtt = testenv::readFile(fx.output(QStringLiteral("a.vtt")));
        QVERIFY2(vtt.contains("00:00:02.200 --> 00:00:03.000"), vtt.constData());
    }

    void unreadableWordTimesFallBackToTheRecognizersLines() {
        EngineFixture fx;
        fx.settings.WordTimedLyrics = true;
        // json=broken makes the double write JSON the engine cannot read; the job still succeeds
        // from the segment lines, with no '<' word marks in the lrc and one note naming word
        // times.
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "json=broken\n"));
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QByteArray lrc = testenv::readFile(fx.output(QStringLiteral("a.lrc")));
        QVERIFY2(lrc.contains("] Hello from the recognizer double.") && !lrc.contains('<'),
                 lrc.constData());
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes.first().at(1).toString().contains(QStringLiteral("word times")));
    }

    // With every option at its default the recognizer gets the plain command line and the
    // outputs are the recognizer's own lines, cleaned.
    void defaultsKeepThePlainRun() {
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("txt")};
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n"));
        QVERIFY(fx.runToEnd());
        const QStringList run = testenv::recordedRuns(args).value(0);
        // mid(6) skips the first six arguments, which this test leaves unchecked; after them come
        // -ml 40, -sow, one output flag per format in the order of Formats, and -of with the work
        // folder path plus "temp".
        QCOMPARE(run.mid(6), (QStringList{"-ml", "40", "-sow", "-olrc", "-osrt", "-ovtt", "-otxt",
                                          "-of", fx.engine.workFolder() + "temp"}));
    }
};

VELTRINO_TEST_CORE_MAIN(TestEngineOptions)
#include "test_engine_options.moc"
