// The recognizer double must answer like the real tool, or the conversion tests that use it prove
// nothing: its duration line must read through the application's parser, its segment lines must
// have the tool's form, and each behaviour a test can choose must do what its name says.

#include "GeneratedAudio.h"
#include "TestEnvironment.h"
#include "core/app/recognizer/ConsoleLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using testenv::readFile;
using testenv::writeFile;

constexpr int kRunTimeoutMs = 60000;

// A WAV header announcing the given length of 16 kHz mono 16-bit audio (the double reads only
// the header).
QByteArray wavOf(double seconds) {
    // Sixteen-bit mono samples at 16 kHz take 32000 bytes per second, so 4.5 seconds gives 144000
    // zero bytes of PCM.
    return WavOfPcm(QByteArray(qsizetype(seconds * 32000), '\0'));
}

// What one run of the double printed: exitCode stays -1 when the run did not finish in time,
// duration stays 0 when no line parsed as a positive duration, and segmentEnds holds each
// segment's end in seconds.
struct Run {
    int exitCode = -1;
    QStringList lines;
    double duration = 0;
    QList<double> segmentEnds;
    QStringList segmentTexts;
};

// Matches a console segment line "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text" with two spaces before
// the text; groups 5 to 8 are the end time and group 9 the text, including its leading space.
const QRegularExpression
    kSegment(QStringLiteral("^\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) --> "
                            "(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)\\]  (.*)$"));

} // namespace

class TestFakeWhisper : public QObject {
    Q_OBJECT
    QTemporaryDir FRoot;
    QString FTool;
    QString FModel;

    // Starts the tool with the recognizer's usual arguments and parses what it printed; a null
    // model means the fake model file made in initTestCase.
    Run run(const QString& input, const QString& flag, const QString& env = {},
            const QString& model = {}) const {
        QProcess p;
        // Merged channels, so duration and segment lines are found whichever stream the double
        // writes them to.
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The variable is set even when env is empty, so a value inherited from the test's own
        // environment cannot change the behaviour.
        e.insert(QStringLiteral("FAKE_WHISPER"), env);
        p.setProcessEnvironment(e);
        p.start(FTool, {QStringLiteral("-m"), model.isNull() ? FModel : model, QStringLiteral("-f"),
                        input, QStringLiteral("-l"), QStringLiteral("auto"), QStringLiteral("-ml"),
                        QStringLiteral("40"), QStringLiteral("-sow"), flag, QStringLiteral("-of"),
                        FRoot.filePath(QStringLiteral("out/temp"))});
        Run r;
        // On timeout the Run is returned untouched, with exitCode -1, which no row of the tests
        // expects.
        if (!p.waitForFinished(kRunTimeoutMs))
            return r;
        r.exitCode = p.exitCode();
        r.lines = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : r.lines) {
            // A later duration line overwrites an earlier one, so the last positive value wins.
            if (const double d = ParseDurationLine(line); d > 0)
                r.duration = d;
            if (const auto m = kSegment.match(line); m.hasMatch()) {
                // For an end of "00:01:02.125" this gives 0*3600 + 1*60 + 2 + 125/1000.0 = 62.125.
                r.segmentEnds << m.captured(5).toInt() * 3600 + m.captured(6).toInt() * 60 +
                                     m.captured(7).toInt() + m.captured(8).toInt() / 1000.0;
                r.segmentTexts << m.captured(9);
            }
        }
        return r;
    }

    // Outputs land at out/temp.<ext> because run passes out/temp after -of.
    QString output(const QString& ext) const {
        return FRoot.filePath(QStringLiteral("out/temp.") + ext);
    }

    // Removes only files, so the out directory itself stays for later runs.
    void clearOutputs() const {
        QDir out(FRoot.filePath(QStringLiteral("out")));
        for (const QString& name : out.entryList(QDir::Files))
            out.remove(name);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(FRoot.isValid());
        // A copy, as the conversion tests install it: control files are looked up beside it.
        QVERIFY(QDir().mkpath(FRoot.filePath(QStringLiteral("prog/whisper"))));
        QVERIFY(QDir().mkpath(FRoot.filePath(QStringLiteral("out"))));
        FTool = FRoot.filePath(QStringLiteral("prog/whisper/whisper-cli"));
        // The tool is copied into prog/whisper, which is also where
        // controlFileSectionsAndInputHeader writes its control file.
        QVERIFY(QFile::copy(QStringLiteral(VELTRINO_FAKE_WHISPER_CLI), FTool));
        FModel = FRoot.filePath(QStringLiteral("prog/whisper/ggml-base.bin"));
        // The model's content is never read by these tests; the file only has to exist, since a
        // missing model makes the double exit with code 3.
        QVERIFY(writeFile(FModel, "model"));
        // The name holds spaces, so the argument must reach the tool whole; its header announces
        // 4.5 seconds, the duration most rows expect.
        QVERIFY(writeFile(FRoot.filePath(QStringLiteral("song 30 sec.wav")), wavOf(4.5)));
    }

    // Each test starts with an empty out directory, so an existence check cannot be satisfied by
    // an earlier test's file.
    void init() { clearOutputs(); }

    void behaviours_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("segments");
        QTest::addColumn<double>("lastEnd");
        QTest::addColumn<int>("outputSize"); // -1: no file
        QTest::addColumn<QByteArray>("outputStart");

        // Sizes are exact byte counts, so any change to the double's default text must update
        // every row.
        QTest::newRow("ok lrc") << ""
                                << "-olrc" << 0 << 4.5 << 2 << 4.5 << 89
                                << QByteArray("[by:whisper.cpp]\n[00:00.00] Hello");
        QTest::newRow("ok srt") << ""
                                << "-osrt" << 0 << 4.5 << 2 << 4.5 << 118
                                << QByteArray("1\n00:00:00,000 --> 00:00:02,250\n Hello");
        QTest::newRow("ok vtt") << ""
                                << "-ovtt" << 0 << 4.5 << 2 << 4.5 << 122
                                << QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:02.250\n Hello");
        QTest::newRow("ok txt") << ""
                                << "-otxt" << 0 << 4.5 << 2 << 4.5 << 52
                                << QByteArray(" Hello from the recognizer double.\n Second");
        // A failing run prints no duration and no segments and writes no file.
        QTest::newRow("fail") << "mode=fail"
                              << "-olrc" << 1 << 0.0 << 0 << 0.0 << -1 << QByteArray();
        // Segments are still printed, but the written file is zero bytes long.
        QTest::newRow("empty") << "mode=empty"
                               << "-osrt" << 0 << 4.5 << 2 << 4.5 << 0 << QByteArray();
        QTest::newRow("no duration")
            << "mode=noduration"
            << "-otxt" << 0 << 0.0 << 2 << 4.5 << 52 << QByteArray(" Hello");
        // A third segment ends at 9.5 seconds, past the 4.5 seconds the WAV announces.
        QTest::newRow("beyond") << "mode=beyond"
                                << "-otxt" << 0 << 4.5 << 3 << 9.5 << 69 << QByteArray(" Hello");
        // The duration and segment keys replace the defaults; the last segment ends after the
        // stated duration, and the text is non-ASCII.
        QTest::newRow("duration and segments")
            << "duration=61;segment=0,1.5, Bir;segment=1.5,62.125, İki"
            << "-olrc" << 0 << 61.0 << 2 << 62.125 << 48
            << QByteArray("[by:whisper.cpp]\n[00:00.00] Bir\n[00:01.50] İki\n");
        // The chosen exit code is returned even though the file is still written, without its
        // leading tag line.
        QTest::newRow("no tag, exit code")
            << "lrc_tag=no;exit=7"
            << "-olrc" << 7 << 4.5 << 2 << 4.5 << 72 << QByteArray("[00:00.00] Hello");
    }

    void behaviours() {
        QFETCH(QString, env);
        QFETCH(QString, flag);
        QFETCH(int, exitCode);
        QFETCH(double, duration);
        QFETCH(int, segments);
        QFETCH(double, lastEnd);
        QFETCH(int, outputSize);
        QFETCH(QByteArray, outputStart);

        const Run r = run(FRoot.filePath(QStringLiteral("song 30 sec.wav")), flag, env);
        QCOMPARE(r.exitCode, exitCode);
        // QCOMPARE on doubles uses Qt's fuzzy comparison, so values parsed from text compare equal
        // to the literals in the table.
        QCOMPARE(r.duration, duration);
        QCOMPARE(r.segmentEnds.size(), segments);
        // The last end is checked only when segments were expected, since last() on an empty list
        // is not allowed.
        if (segments > 0)
            QCOMPARE(r.segmentEnds.last(), lastEnd);
        // The flag's text after "-o" is the extension, for example "-osrt" gives out/temp.srt.
        const QString file = output(flag.mid(2));
        QCOMPARE(QFileInfo::exists(file), outputSize >= 0);
        if (outputSize >= 0) {
            const QByteArray bytes = readFile(file);
            QCOMPARE(bytes.size(), outputSize);
            // On failure the file's bytes are printed as the message.
            QVERIFY2(bytes.startsWith(outputStart), bytes.constData());
        }
    }

    void printsUtf8Text() {
        const Run r = run(FRoot.filePath(QStringLiteral("song 30 sec.wav")),
                          QStringLiteral("-otxt"), QStringLiteral("mode=utf8"));
        QCOMPARE(r.exitCode, 0);
        // value(0) yields an empty string when no segment was parsed, so a missing line fails the
        // compare instead of indexing past the end.
        QCOMPARE(r.segmentTexts.value(0), QString::fromUtf8(" Grüße aus Köln, çığ düştü."));
        QVERIFY(QString::fromUtf8(readFile(output(QStringLiteral("txt"))))
                    .contains(QString::fromUtf8("日本語")));
    }

    void slowRunCanBeStopped() {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("FAKE_WHISPER"), QStringLiteral("mode=slow"));
        p.setProcessEnvironment(e);
        // Fewer arguments than run passes: this test reads the raw output itself rather than
        // through run.
        p.start(FTool, {QStringLiteral("-m"), FModel, QStringLiteral("-f"),
                        FRoot.filePath(QStringLiteral("song 30 sec.wav")), QStringLiteral("-olrc"),
                        QStringLiteral("-of"), FRoot.filePath(QStringLiteral("out/temp"))});
        QByteArray seen;
        // Output is accumulated in seen on every poll, because readAll drains it; this waits at
        // most 10 seconds for the first segment.
        QTRY_VERIFY_WITH_TIMEOUT((seen += p.readAll()).contains("Segment 1."), 10000);
        // Segment 50 not yet printed shows the run is still early, so the kill below interrupts a
        // run in progress.
        QVERIFY(!seen.contains("Segment 50."));
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        // The interrupted run leaves no lrc file behind.
        QVERIFY(!QFileInfo::exists(output(QStringLiteral("lrc"))));
    }

    // A conversion run needs different answers per job: sections of the control file beside the
    // tool pick by input name, and an input can carry its own keys.
    void controlFileSectionsAndInputHeader() {
        const QString control = FRoot.filePath(QStringLiteral("prog/whisper/fake-whisper.conf"));
        // Keys before any section apply to every input, and a section named after the input's base
        // name changes them: good gets mode=ok over the shared mode=fail, while bad keeps
        // mode=fail and gets exit 5.
        QVERIFY(writeFile(
            control,
            "# per job\nmode=fail\nduration=20\n[good]\nmode=ok\n[bad]\nexit=5\n[]\ndelay_ms=0\n"));
        const QString good = FRoot.filePath(QStringLiteral("good.mp3"));
        const QString bad = FRoot.filePath(QStringLiteral("bad.mp3"));
        const QString own = FRoot.filePath(QStringLiteral("own.mp3"));
        QVERIFY(writeFile(good, "not audio"));
        QVERIFY(writeFile(bad, "not audio"));
        // An input that starts with "#fake-whisper" carries its own keys in place of audio.
        QVERIFY(writeFile(own, "#fake-whisper\nmode=ok\nduration=7\nsegment=0,7, Own text.\n"));

        const Run g = run(good, QStringLiteral("-otxt"));
        QCOMPARE(g.exitCode, 0);
        // Duration 20 comes from the shared keys, applied together with good's section.
        QCOMPARE(g.duration, 20.0);
        const Run b = run(bad, QStringLiteral("-otxt"));
        QCOMPARE(b.exitCode, 5);
        // No duration line was printed, because bad still runs with the shared mode=fail.
        QCOMPARE(b.duration, 0.0);
        // Clears good's txt, so the file compared below can only come from own's run.
        clearOutputs();
        const Run o = run(own, QStringLiteral("-otxt"));
        QCOMPARE(o.duration, 7.0);
        QCOMPARE(o.segmentTexts, QStringList{QStringLiteral(" Own text.")});
        QCOMPARE(readFile(output(QStringLiteral("txt"))), QByteArray(" Own text.\n"));
        // The control file is removed so that the tests after this one do not pick up its keys.
        QVERIFY(QFile::remove(control));
    }

    // -ojf writes the real tool's layout: every token with its text and its times in ms, given
    // by token= keys or made from the segment's words between "[_BEG_]" and "[_TT_n]".
    void writesTheFullJsonLayout() {
        // The first segment gives its tokens explicitly, and the second gives none, so its tokens
        // are made from its words.
        const QString env = QStringLiteral(
            "segment=0,1, Hello world;token=0,0.4, Hel;token=0.4,0.6,lo;token=0.6,1, world;"
            "segment=1,3, two words");
        QCOMPARE(run(FRoot.filePath(QStringLiteral("song 30 sec.wav")), QStringLiteral("-ojf"), env)
                     .exitCode,
                 0);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(output("json")), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray segments = doc.object().value("transcription").toArray();
        QCOMPARE(segments.size(), 2);
        const auto texts = [](const QJsonArray& tokens) {
            QStringList list;
            for (const QJsonValue& t : tokens)
                list << t.toObject().value("text").toString();
            return list;
        };
        const QJsonArray first = segments[0].toObject().value("tokens").toArray();
        QCOMPARE(texts(first), (QStringList{" Hel", "lo", " world"}));
        // Token times are written in milliseconds: a start of 0.4 seconds gives 400, and an end of
        // 0.6 gives the timestamp "00:00:00,600".
        QCOMPARE(first[1].toObject().value("offsets").toObject().value("from").toInt(), 400);
        QCOMPARE(first[1].toObject().value("timestamps").toObject().value("to").toString(),
                 QStringLiteral("00:00:00,600"));
        const QJsonArray second = segments[1].toObject().value("tokens").toArray();
        QCOMPARE(texts(second), (QStringList{"[_BEG_]", " two", " words", "[_TT_200]"}));
        // The last word ends at the segment's end, 3 seconds, or 3000 ms.
        QCOMPARE(second[2].toObject().value("offsets").toObject().value("to").toInt(), 3000);
        QCOMPARE(segments[1].toObject().value("offsets").toObject().value("from").toInt(), 1000);
    }

    // Half a character per token is written byte for byte, as the recognizer may.
    void splitCharacterBytesAreWrittenRaw() {
        // The segment text is "café" in UTF-8; the token keys split the two bytes of "é" using
        // \xC3 and \xA9 escapes in the key text, and the second token also carries a backslash and
        // double quotes.
        QCOMPARE(run(FRoot.filePath(QStringLiteral("song 30 sec.wav")), QStringLiteral("-ojf"),
                     QStringLiteral("segment=0,1, caf\xc3\xa9;token=0,0.5, caf\\xC3;"
                                    "token=0.5,1,\\xA9 \\\\ \"q\""))
                     .exitCode,
                 0);
        // Checked as raw bytes, because a token holding half a character is not valid UTF-8 text.
        const QByteArray json = readFile(output("json"));
        QVERIFY(json.contains("\"text\": \" caf\xc3\",\n"));
        QVERIFY(json.contains("\"text\": \"\xa9 \\\\ \\\"q\\\"\",\n"));
    }

    void crashesWithoutNoGpuWhenAsked() {
        // false runs first: its crash must leave no txt, and only then does the -ng run create
        // one, so no clearing is needed between the two.
        for (const bool noGpu : {false, true}) {
            QProcess p;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("FAKE_WHISPER"), QStringLiteral("crash_without_ng=yes"));
            p.setProcessEnvironment(e);
            QStringList args{QStringLiteral("-m"),
                             FModel,
                             QStringLiteral("-f"),
                             FRoot.filePath(QStringLiteral("song 30 sec.wav")),
                             QStringLiteral("-otxt"),
                             QStringLiteral("-of"),
                             FRoot.filePath(QStringLiteral("out/temp"))};
            if (noGpu)
                args << QStringLiteral("-ng");
            p.start(FTool, args);
            QVERIFY(p.waitForFinished(kRunTimeoutMs));
            QCOMPARE(p.exitStatus(), noGpu ? QProcess::NormalExit : QProcess::CrashExit);
            QCOMPARE(QFile::exists(output("txt")), noGpu);
        }
    }

    void recordsArgumentsAndFailsLikeTheTool() {
        const QString log = FRoot.filePath(QStringLiteral("args.txt"));
        // Quotes, a non-ASCII letter and a backslash in the name show whether arguments reach the
        // tool unchanged.
        const QString odd = FRoot.filePath(QString::fromUtf8("a \"quoted\" näme\\.wav"));
        QVERIFY(writeFile(odd, wavOf(1)));
        const QString env = QStringLiteral("args_file=") + log;
        QCOMPARE(run(odd, QStringLiteral("-ovtt"), env).exitCode, 0);
        const QStringList args = QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'));
        // The args file holds one argument per line, so the first four lines must equal what run
        // passed.
        QCOMPARE(args.mid(0, 4),
                 (QStringList{QStringLiteral("-m"), FModel, QStringLiteral("-f"), odd}));
        // run passes twelve arguments, at indexes 0 to 11, so index 12 is the line that comes
        // after all of them.
        QCOMPARE(args.value(12), QStringLiteral("--"));

        clearOutputs();
        // A missing model file ends the run with code 3.
        QCOMPARE(run(odd, QStringLiteral("-ovtt"), env, FRoot.filePath(QStringLiteral("nope.bin")))
                     .exitCode,
                 3);
        // A missing input file ends the run with code 2.
        QCOMPARE(
            run(FRoot.filePath(QStringLiteral("gone.wav")), QStringLiteral("-ovtt"), env).exitCode,
            2);
        // Neither failed run wrote any output file.
        QCOMPARE(QDir(FRoot.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
    }
};

VELTRINO_TEST_CORE_MAIN(TestFakeWhisper)
#include "test_fake_whisper.moc"
