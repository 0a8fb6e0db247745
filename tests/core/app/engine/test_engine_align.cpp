// A job with a text of its own (lyrics, a script) through the engine and the recognizer double:
// the recognized word times time the text's words, the outputs follow the text, and a text that
// cannot be used or does not belong to the recording ends the job with nothing written.
#include "EngineFixture.h"
#include "RecognizerDouble.h"
#include "core/app/output/TextEncoding.h"

#include <QtTest>

namespace {

// Two lines heard with known word times; the JSON the double writes holds exactly these tokens.
const QByteArray kHeard = "segment=1,4, I walk the line\n"
                          "token=1.0,1.5, I\ntoken=1.5,2.2, walk\ntoken=2.2,2.6, the\n"
                          "token=2.6,3.6, line\n"
                          "segment=5,8, Because you're mine\n"
                          "token=5.0,5.8, Because\ntoken=5.8,6.5, you're\ntoken=6.5,7.9, mine\n";

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

class TestEngineAlign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The text's own spelling and lines are written with the heard times; the recognizer was
    // asked for word times although no format wants them, and the share heard is told.
    void attachedTextIsTimedAndWritten() {
        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("txt")};
        fx.settings.Encoding = TOutputEncoding::Utf8;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        const QString text = fx.root.filePath(QStringLiteral("lyrics.txt"));
        testenv::writeFile(text, "I Walk the Line!\n\n\nBecause you are mine\n");
        fx.jobs.append(
            fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n" + kHeard));
        fx.jobs.setTextFile(0, text);
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY(testenv::recordedRuns(args).value(0).contains(QStringLiteral("-ojf")));
        QVERIFY(!testenv::recordedRuns(args).value(0).contains(QStringLiteral("--prompt")));

        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.txt"))),
                 QByteArray("I Walk the Line!\r\n\r\nBecause you are mine\r\n"));
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.lrc"))),
                 QByteArray("[00:01.00] I Walk the Line!\r\n[00:03.60]\r\n"
                            "[00:05.00] Because you are mine\r\n"));
        const QList<TTimedWord> words = fx.engine.Transcript().Words();
        QCOMPARE(words.size(), 8);
        QCOMPARE(words[3].Text, QStringLiteral("Line!"));
        QCOMPARE(words[3].StartMs, 2600);
        QCOMPARE(words[3].EndMs, 3600);
        // "are" was not heard: it lies strictly between "you're" and "mine" ("you" pairs with
        // "you're", the nearer spelling).
        QVERIFY(words[6].StartMs > words[5].StartMs && words[6].EndMs <= words[7].StartMs);
        QCOMPARE(words[7].StartMs, 6500);

        QVERIFY(fx.engine.HeardShare().has_value());
        QCOMPARE(*fx.engine.HeardShare(), 7.0 / 8.0);
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().at(1).toString().startsWith(QStringLiteral("87 %")),
                 qPrintable(notes.first().at(1).toString()));
        QCOMPARE(filesIn(fx.engine.workFolder()), QStringList());
    }

    // A text for another recording, or one the recording has no words for, ends the job as
    // "Error" with its reason and writes nothing; the next job runs as usual.
    void textOfAnotherRecordingWritesNothing_data() {
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another song") << kHeard << QStringLiteral("another recording");
        QTest::newRow("nothing heard")
            << QByteArray("segment=1,2, [Music]\ntoken=1.0,2.0, ♪\n") << QStringLiteral("no words");
    }
    void textOfAnotherRecordingWritesNothing() {
        QFETCH(QByteArray, heard);
        QFETCH(QString, reason);
        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("srt")};
        const QString text = fx.root.filePath(QStringLiteral("other.txt"));
        testenv::writeFile(text, "Yesterday all my troubles seemed so far away\n"
                                 "Now it looks as though they're here to stay\n");
        fx.jobs.appendAll(
            {fx.input(QStringLiteral("a.mp3"), heard), fx.input(QStringLiteral("b.mp3"))});
        fx.jobs.setTextFile(0, text);
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        std::optional<double> share;
        connect(&fx.engine, &TConversionEngine::jobResult, this, [&](int row, const QString&) {
            if (row == 0)
                share = fx.engine.HeardShare();
        });
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{"Error", "OK"}));
        QCOMPARE(filesIn(fx.root.filePath(QStringLiteral("out"))), (QStringList{"b.lrc", "b.srt"}));
        QCOMPARE(reports.size(), 1);
        const QString report = reports.first().at(1).toString();
        QVERIFY2(report.contains(QStringLiteral("could not be aligned")) && report.contains(reason),
                 qPrintable(report));
        // Measured for the failed job all the same; the next job has no text.
        QVERIFY(share.has_value() && *share < 0.3);
        QVERIFY(!fx.engine.HeardShare().has_value());
    }

    // The least share is a setting: the same text passes at a lower one.
    void leastShareIsASetting() {
        EngineFixture fx;
        const QString text = fx.root.filePath(QStringLiteral("half.txt"));
        testenv::writeFile(text, "I walk the line\nsomething else entirely different here\n");
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), kHeard));
        fx.jobs.setTextFile(0, text);
        fx.settings.MinimumMatch = 50;
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QVERIFY(fx.engine.HeardShare().has_value() && *fx.engine.HeardShare() < 0.5);
        fx.settings.MinimumMatch = 30;
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
    }

    // A text that cannot be used ends the job before the recognizer runs.
    void unusableTextsEndTheJobAtOnce_data() {
        QTest::addColumn<QByteArray>("content"); // "-" for no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray("-") << QStringLiteral("does not exist");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("empty");
        QTest::newRow("punctuation and blanks")
            << QByteArray(" ... !!\n\n -- \n") << QStringLiteral("holds no words");
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x00\x00\x00\x00",
                                              10)
                                << QStringLiteral("binary");
    }
    void unusableTextsEndTheJobAtOnce() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        EngineFixture fx;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        const QString text = fx.root.filePath(QStringLiteral("lyrics.txt"));
        if (content != "-")
            testenv::writeFile(text, content);
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n"));
        fx.jobs.setTextFile(0, text);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QVERIFY(!QFile::exists(args));
        QCOMPARE(filesIn(fx.root.filePath(QStringLiteral("out"))), QStringList());
        const QString last = fx.engine.ConsoleLines().value(fx.engine.ConsoleLines().size() - 1);
        QVERIFY2(last.startsWith(QStringLiteral("The text could not be used: ")) &&
                     last.contains(reason),
                 qPrintable(last));
    }

    // With "Use Lyrics From Audio Files" a file without a text of its own is aligned to its
    // lyrics tag (read by ffprobe, here a double answering as it does); without it, or without
    // a tag, the job runs as it always has.
    void lyricsTagIsTheTextWhenAskedFor_data() {
        QTest::addColumn<bool>("fromTags");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<bool>("aligned");
        QTest::newRow("asked, tagged") << true << true << true;
        QTest::newRow("asked, no tag") << true << false << false;
        QTest::newRow("not asked") << false << true << false;
    }
    void lyricsTagIsTheTextWhenAskedFor() {
        QFETCH(bool, fromTags);
        QFETCH(bool, tagged);
        QFETCH(bool, aligned);
        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("txt")};
        fx.settings.Encoding = TOutputEncoding::Utf8;
        fx.settings.TextFromTags = fromTags;
        const QString asked = fx.root.filePath(QStringLiteral("probed.txt"));
        const QByteArray answer =
            tagged ? QByteArray("{\"streams\":[],\"format\":{\"tags\":{\"title\":\"x\","
                                "\"LYRICS-eng\":\"I WALK THE LINE\\n\\nbecause you're mine\"}}}")
                   : QByteArray("{\"streams\":[{\"tags\":{\"language\":\"eng\"}}],"
                                "\"format\":{\"tags\":{\"title\":\"x\"}}}");
        const QString probe = fx.root.filePath(QStringLiteral("ffprobe"));
        testenv::writeScript(probe, "echo \"$@\" >> '" + asked.toUtf8() + "'\ncat <<'EOF'\n" +
                                        answer + "\nEOF\n");
        fx.engine.setFfprobeProgram(probe);
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"), kHeard));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QCOMPARE(QFile::exists(asked), fromTags);
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.txt"))),
                 aligned ? QByteArray("I WALK THE LINE\r\n\r\nbecause you're mine\r\n")
                         : QByteArray("I walk the line\r\nBecause you're mine\r\n"));
        QCOMPARE(fx.engine.HeardShare().has_value(), aligned);
        // An attached text comes first: the tags are not read for it.
        if (fromTags) {
            QFile::remove(asked);
            const QString text = fx.root.filePath(QStringLiteral("own.txt"));
            testenv::writeFile(text, "I walk the line, because you're mine\n");
            fx.jobs.setTextFile(0, text);
            QVERIFY(fx.runToEnd());
            QCOMPARE(fx.results(), QStringList{"OK"});
            QVERIFY(!QFile::exists(asked));
        }
    }

    // The text's start is the recognizer's prompt only when asked for.
    void textAsPromptIsAnOption() {
        EngineFixture fx;
        fx.settings.TextAsPrompt = true;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        const QString text = fx.root.filePath(QStringLiteral("lyrics.txt"));
        testenv::writeFile(text, "I walk the line\nBecause you're mine\n");
        fx.jobs.append(
            fx.input(QStringLiteral("a.mp3"), "args_file=" + args.toUtf8() + "\n" + kHeard));
        fx.jobs.setTextFile(0, text);
        QVERIFY(fx.runToEnd());
        const QStringList run = testenv::recordedRuns(args).value(0);
        const qsizetype at = run.indexOf(QStringLiteral("--prompt"));
        QVERIFY(at >= 0);
        QCOMPARE(run.value(at + 1), QStringLiteral("I walk the line Because you're mine"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestEngineAlign)
#include "test_engine_align.moc"
