// The engine with the real whisper-cli and the tensor-less test model: a video decoded by ffmpeg
// reaches the recognizer at its full length, and word times asked of the recognizer (-ojf) are
// read from its real JSON, which holds no words, so the job ends exactly as without them.
#include "EngineFixture.h"
#include "GeneratedAudio.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/recognizer/RecognizerCommand.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

class TestWhisperMedia : public QObject {
    Q_OBJECT
    QString FTool;
    QString FModel;

    // The fixture with the real recognizer and model in place of the double.
    bool useRealRecognizer(EngineFixture& fx) const {
        const QString tool = fx.whisperFolder() + QStringLiteral("whisper-cli");
        const QString model = fx.whisperFolder() + QStringLiteral("ggml-base.bin");
        return QFile::remove(tool) && QFile::copy(FTool, tool) &&
               QFile(tool).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner) &&
               QFile::remove(model) && QFile::link(FModel, model);
    }

private Q_SLOTS:
    void initTestCase() {
        FTool = QStringLiteral(VELTRINO_WHISPER_CLI);
        if (!QFileInfo(FTool).isExecutable())
            QSKIP(qPrintable(QStringLiteral("whisper-cli is not built in this tree (%1)").arg(FTool)));
        FModel = testenv::sharedTestData(QStringLiteral("for-tests-ggml-tiny.bin"));
        if (!QFileInfo::exists(FModel))
            QSKIP(qPrintable(QStringLiteral("the test model is missing: %1").arg(FModel)));
        if (FindFfmpeg().isEmpty())
            QSKIP("ffmpeg is not installed (tools/deps.sh installs it)");
    }

    void videoReachesTheRecognizerAtItsLength() {
        EngineFixture fx;
        QVERIFY(useRealRecognizer(fx));
        const QString wav = fx.root.filePath(QStringLiteral("tone.wav"));
        QVERIFY(testenv::writeFile(wav, GeneratedWav(7, 3000)));
        const QString video = fx.root.filePath(QStringLiteral("in/clip one.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=d=7:s=64x64", "-i",
                      wav, "-shortest", "-pix_fmt", "yuv420p", "-c:a", "aac", video});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        fx.jobs.append(video);
        QVERIFY(fx.runToEnd(240000));
        QCOMPARE(fx.results(), QStringList{"OK"});
        // The recognizer's own duration line, from the WAV ffmpeg made of the video.
        QVERIFY2(qAbs(fx.engine.AudioDuration() - 7.0) < 0.1,
                 qPrintable(QString::number(fx.engine.AudioDuration())));
        QVERIFY(QFile::exists(fx.output(QStringLiteral("clip one.lrc"))));
        QCOMPARE(QDir(fx.engine.workFolder()).entryList(QDir::Files), QStringList());
    }

    // The model recognises nothing: with word times asked for, each output type's job ends as it
    // does without them (the empty SRT and TXT fail the job as they always have), byte for byte.
    void emptyWordTimesEndTheJobAsWithout_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("lrc") << 0;
        QTest::newRow("srt") << 1;
        QTest::newRow("vtt") << 2;
        QTest::newRow("txt") << 3;
    }
    void emptyWordTimesEndTheJobAsWithout() {
        QFETCH(int, type);
        QStringList results;
        QList<std::optional<QByteArray>> outputs;
        for (const bool words : {false, true}) {
            EngineFixture fx;
            QVERIFY(useRealRecognizer(fx));
            fx.settings.Formats = {OutputFormats().at(type).Key};
            fx.settings.WordTimedLyrics = words;
            fx.settings.TwoLineSubtitles = words;
            const QString input = fx.root.filePath(QStringLiteral("in/clip.wav"));
            QVERIFY(testenv::writeFile(input, GeneratedWav(3, 3000)));
            fx.jobs.append(input);
            QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
            QVERIFY(fx.runToEnd(240000));
            results << fx.results();
            // The JSON was there and read: no fall-back was needed.
            QCOMPARE(notes.size(), 0);
            const QString file = fx.output(QStringLiteral("clip") + OutputFormats().at(type).Extension);
            outputs.append(QFile::exists(file) ? std::optional(testenv::readFile(file))
                                               : std::nullopt);
            QCOMPARE(QDir(fx.engine.workFolder()).entryList(QDir::Files), QStringList());
        }
        QCOMPARE(results.at(1), results.at(0));
        QCOMPARE(outputs.at(1), outputs.at(0));
    }
};

VELTRINO_TEST_CORE_MAIN(TestWhisperMedia)
#include "test_whisper_media.moc"
