// Every output and every recognizer command line, byte for byte, for a table of settings: each
// format, word-timed lyrics, two-line subtitles, several formats from one recognition, each
// encoding and the recognition options. The expected files under golden/ were recorded from the
// engine with the recognizer double; a change of any byte fails here.
//
// To record them anew after an intended change: VELTRINO_RECORD_GOLDEN=1 ./test_output_golden,
// then review the difference with git before committing it.
#include "EngineFixture.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/settings/JobSettings.h"

#include <QtTest>

#include <functional>

namespace {

// Segments with words of several scripts, a clause, a pause and a long sentence, in 21 s of audio;
// the double spreads one token per word over each segment and writes them for -ojf.
const QByteArray Speech = "duration=21\n"
                          "segment=0,2.5, Hello world, this is a test.\n"
                          "segment=2.5,5.2, Ça va? Très bien, merci.\n"
                          "segment=6,9.75, 日本語のテキストです。\n"
                          "segment=10,17.5, A much longer sentence that has to be broken "
                          "across more than one line when the limit is small.\n"
                          "segment=19,20, Bye.\n";
// Text the narrow encoding (Latin-1 here) can hold.
const QByteArray LatinSpeech = "segment=0,2.5, Ça va? Très bien.\n"
                               "segment=3,4.5, Grüße aus Köln.\n";

using TSetUp = std::function<void(TJobSettings&)>;

QString goldenFolder() {
    return QStringLiteral(VELTRINO_GOLDEN_DIR);
}

bool recording() {
    return qEnvironmentVariableIsSet("VELTRINO_RECORD_GOLDEN");
}

} // namespace

Q_DECLARE_METATYPE(TSetUp)

class TestOutputGolden : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setNarrowEncodingForTests(QStringConverter::Latin1); }
    void cleanupTestCase() { setNarrowEncodingForTests(QStringConverter::System); }

    void outputsAndCommandLineAreAsRecorded_data() {
        QTest::addColumn<TSetUp>("setUp");
        QTest::addColumn<QByteArray>("speech");
        const auto row = [](const char* name, TSetUp setUp, const QByteArray& speech = Speech) {
            QTest::newRow(name) << setUp << speech;
        };
        row("lrc", [](TJobSettings&) {});
        row("srt", [](TJobSettings& s) { s.Formats = {"srt"}; });
        row("vtt", [](TJobSettings& s) { s.Formats = {"vtt"}; });
        row("txt", [](TJobSettings& s) { s.Formats = {"txt"}; });
        row("lrc-no-limit", [](TJobSettings& s) { s.LineLength = 0; });
        row("srt-16", [](TJobSettings& s) {
            s.Formats = {"srt"};
            s.LineLength = 16;
        });
        row("several-utf8", [](TJobSettings& s) {
            s.Formats = {"vtt", "lrc", "txt", "srt"};
            s.Encoding = TOutputEncoding::Utf8;
        });
        row("ansi", [](TJobSettings& s) {
            s.Formats = {"lrc", "srt"};
            s.Encoding = TOutputEncoding::Ansi;
        }, LatinSpeech);
        row("word-timed-lyrics", [](TJobSettings& s) {
            s.WordTimedLyrics = true;
            s.Formats = {"lrc", "txt"};
        });
        row("word-timed-lyrics-16", [](TJobSettings& s) {
            s.WordTimedLyrics = true;
            s.LineLength = 16;
        });
        row("two-line", [](TJobSettings& s) {
            s.Formats = {"srt", "vtt", "txt"};
            s.TwoLineSubtitles = true;
        });
        row("two-line-0", [](TJobSettings& s) {
            s.Formats = {"vtt"};
            s.TwoLineSubtitles = true;
            s.LineLength = 0;
        });
        row("every-format-words-ansi", [](TJobSettings& s) {
            s.WordTimedLyrics = true;
            s.TwoLineSubtitles = true;
            s.Formats = {"lrc", "srt", "vtt", "txt"};
            s.Encoding = TOutputEncoding::Ansi;
        }, LatinSpeech);
        row("player-formats", [](TJobSettings& s) { s.Formats = {"json", "ass", "ttml"}; });
        row("player-formats-karaoke", [](TJobSettings& s) {
            s.WordTimedLyrics = true;
            s.Formats = {"lrc", "json", "ass", "ttml"};
        });
        row("player-formats-two-line", [](TJobSettings& s) {
            s.TwoLineSubtitles = true;
            s.Formats = {"ass", "ttml"};
        });
        row("options", [](TJobSettings& s) {
            s.AutoDetect = false;
            s.LanguageItem = QStringLiteral("German [de]");
            s.Threads = 3;
            s.SkipSilence = true;
            s.TranslateToEnglish = true;
            s.Prompt = QStringLiteral("Köln, \"quoted\"\nnext line");
            s.UseGpu = false;
        });
        row("missing-model-falls-back", [](TJobSettings& s) { s.ModelIndex = 2; });
    }
    void outputsAndCommandLineAreAsRecorded() {
        QFETCH(TSetUp, setUp);
        QFETCH(QByteArray, speech);
        EngineFixture fx;
        testenv::writeFile(fx.whisperFolder() + QStringLiteral("ggml-silero-vad.bin"), "vad");
        setUp(fx.settings);
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("song.mp3"), "args_file=" + args.toUtf8() + "\n" + speech));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});

        // Paths of this run's folders are named as the recording names them.
        QByteArray commandLine = testenv::readFile(args);
        commandLine.replace(fx.engine.workFolder().toUtf8(), "<work>/");
        commandLine.replace(fx.root.path().toUtf8(), "<root>");
        QMap<QString, QByteArray> actual{{QStringLiteral("args.txt"), commandLine}};
        const QDir out(fx.root.filePath(QStringLiteral("out")));
        for (const QString& name : out.entryList(QDir::Files))
            actual.insert(name, testenv::readFile(out.filePath(name)));

        const QDir expected(goldenFolder() + QLatin1Char('/') + QTest::currentDataTag());
        if (recording()) {
            QVERIFY(expected.mkpath(QStringLiteral(".")));
            for (const QString& name : expected.entryList(QDir::Files))
                QFile::remove(expected.filePath(name));
            for (auto it = actual.cbegin(); it != actual.cend(); ++it)
                QVERIFY(testenv::writeFile(expected.filePath(it.key()), it.value()));
            return;
        }
        QCOMPARE(QStringList(actual.keys()), expected.entryList(QDir::Files));
        for (auto it = actual.cbegin(); it != actual.cend(); ++it)
            QCOMPARE(it.value(), testenv::readFile(expected.filePath(it.key())));
    }
};

VELTRINO_TEST_CORE_MAIN(TestOutputGolden)
#include "test_output_golden.moc"
