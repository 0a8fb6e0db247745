// Speaker labels end to end: the real helper (veltrino-diarize with sherpa-onnx) on stand-in
// models and a recording of two espeak-ng voices taking turns. The helper finds the turns where
// the voices change; the engine labels every output; and whatever goes wrong with the speaker
// step (a model missing or damaged, a helper that crashes or answers garbage, STOP while it
// runs) the job still writes its transcript, without labels, and says why.
//
// The stand-in models (tools/diarize-stand-in-models.py) tell the two voices apart by their
// pitch; they say nothing about the published models' accuracy.

#include "EngineFixture.h"
#include "TwoVoices.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/speakers/SpeakerTurns.h"
#include "core/models/SpeakerModels.h"

#include <QtTest>

#include <csignal>

namespace {
const QString kModels = QStringLiteral(VELTRINO_STAND_IN_MODELS);
const QString kHelper = QStringLiteral(VELTRINO_DIARIZE_HELPER);
} // namespace

class TestEngineSpeakers : public QObject {
    Q_OBJECT

    QTemporaryDir FScratch;
    std::optional<TTwoVoices> FVoices;
    QString FVoicesFile;

    // The fixture with the stand-in models in its data folder (a file left out where asked, one
    // replaced by another stand-in where asked) and the helper given.
    void installModels(EngineFixture& fx,
                       const QString& segmentation = QStringLiteral("segmentation.onnx"),
                       const QString& embedding = QStringLiteral("embedding.onnx")) {
        const QString data = fx.engine.dataFolder();
        QDir(data).mkpath(QStringLiteral("speakers"));
        if (!segmentation.isEmpty())
            QVERIFY(QFile::copy(kModels + QLatin1Char('/') + segmentation,
                                SpeakerSegmentationFile(data)));
        if (!embedding.isEmpty())
            QVERIFY(
                QFile::copy(kModels + QLatin1Char('/') + embedding, SpeakerEmbeddingFile(data)));
        fx.engine.setSpeakerHelper(kHelper);
    }

    // One recognizer segment over the first two turns (the low voice, then the high one): the
    // labels must split it where the voice changes.
    static QByteArray recognizerAcrossTwoTurns(const TTwoVoices& v) {
        const double change = v.TurnStartsMs[1] / 1000.0;
        const double end = v.TurnStartsMs[2] / 1000.0;
        return QStringLiteral("segment=0.0,%1, %2;segment=%1,%3, %4")
            .arg(change - 0.3)
            .arg(v.Texts[0])
            .arg(end - 0.3)
            .arg(v.Texts[1])
            .toUtf8();
    }

    void prepareJob(EngineFixture& fx, const QStringList& formats = {QStringLiteral("srt")}) {
        fx.settings.Formats = formats;
        fx.settings.SpeakerLabels = true;
        fx.settings.SpeakerCount = 2;
        qputenv("FAKE_WHISPER", recognizerAcrossTwoTurns(*FVoices));
        QVERIFY(QFile::copy(FVoicesFile, fx.root.filePath(QStringLiteral("in/talk.wav"))));
        fx.jobs.append(fx.root.filePath(QStringLiteral("in/talk.wav")));
    }

private Q_SLOTS:
    void initTestCase() {
        if (!QFileInfo(kHelper).isExecutable())
            QSKIP("veltrino-diarize was not built (-DVELTRINO_DIARIZE=OFF)");
        if (!QFileInfo::exists(kModels + QStringLiteral("/embedding.onnx")))
            QSKIP("no stand-in speaker models (python3-onnx missing at build time)");
        QString problem;
        FVoices = MakeTwoVoices(FScratch.path(), 4, &problem);
        if (!FVoices)
            QSKIP(qPrintable(problem));
        FVoicesFile = FScratch.filePath(QStringLiteral("two-voices.wav"));
        QVERIFY(testenv::writeFile(FVoicesFile, FVoices->Wav));
    }
    void cleanup() { qunsetenv("FAKE_WHISPER"); }

    // The segmentation maths works on the stand-ins: a turn starts where each voice starts, and
    // the voices alternate, whether the count is given or found.
    void theHelperFindsTheTurns_data() {
        QTest::addColumn<QString>("speakers");
        QTest::newRow("two speakers given") << QStringLiteral("2");
        QTest::newRow("count found") << QStringLiteral("0");
    }
    void theHelperFindsTheTurns() {
        QFETCH(QString, speakers);
        QProcess helper;
        helper.start(kHelper, {"--segmentation", kModels + "/segmentation.onnx", "--embedding",
                               kModels + "/embedding.onnx", "--speakers", speakers, FVoicesFile});
        QVERIFY(helper.waitForFinished(120000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const TSpeakerReading reading = ReadSpeakerTurns(
            QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n')),
            FVoices->DurationMs);
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QCOMPARE(reading.Speakers, 2);
        QCOMPARE(reading.Turns.size(), FVoices->TurnStartsMs.size());
        for (qsizetype t = 0; t < reading.Turns.size(); ++t) {
            const qint64 off = reading.Turns[t].StartMs - FVoices->TurnStartsMs[t];
            QVERIFY2(off >= -100 && off <= 400,
                     qPrintable(QStringLiteral("turn %1 starts %2 ms off").arg(t).arg(off)));
            QCOMPARE(reading.Turns[t].Speaker, FVoices->Voices[t]);
        }
    }

    // Word times are asked for whatever the formats (SRT alone wants none).
    void everyOutputNamesTheSpeakers_data() {
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("srt alone") << QStringList{"srt"};
        QTest::newRow("srt, vtt, json, ass") << QStringList{"srt", "vtt", "json", "ass"};
    }
    void everyOutputNamesTheSpeakers() {
        QFETCH(QStringList, formats);
        const QHash<QString, QStringList> expected{
            {"srt", {"Speaker 1: The quick brown fox", "Speaker 2: She sells"}},
            {"vtt", {"<v Speaker 1>The quick brown fox", "<v Speaker 2>She sells"}},
            {"json", {"\"speaker\": 0", "\"speaker\": 1"}},
            {"ass", {",Default,Speaker 1,", ",Default,Speaker 2,"}},
        };
        EngineFixture fx;
        installModels(fx);
        prepareJob(fx, formats);
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY2(notes.isEmpty(),
                 notes.isEmpty() ? "" : qPrintable(notes.first().at(1).toString()));
        QCOMPARE(fx.engine.SpeakersFound(), std::optional<int>(2));
        for (const QString& format : formats) {
            const QString text =
                QString::fromUtf8(testenv::readFile(fx.output(QStringLiteral("talk.") + format)));
            for (const QString& part : expected.value(format))
                QVERIFY2(text.contains(part),
                         qPrintable(part + QStringLiteral(" not in:\n") + text));
        }
    }

    // A job aligned to the user's own text: each of its lines names its speaker, in the text's
    // own spelling, and no line is split.
    void anAlignedTextNamesTheSpeakerOfEachLine() {
        EngineFixture fx;
        installModels(fx);
        prepareJob(fx, {QStringLiteral("txt"), QStringLiteral("srt")});
        fx.settings.Encoding = TOutputEncoding::Utf8;
        const QString text = fx.root.filePath(QStringLiteral("script.txt"));
        QVERIFY(testenv::writeFile(text, (FVoices->Texts[0].toUpper() + QLatin1Char('\n') +
                                          FVoices->Texts[1] + QLatin1Char('\n'))
                                             .toUtf8()));
        fx.jobs.setTextFile(0, text);
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QStringList said;
        for (const QList<QVariant>& note : notes)
            said.append(note.at(1).toString());
        // The share heard, nothing left out.
        QVERIFY2(said.size() == 1 && said.first().contains(QStringLiteral("were heard")),
                 qPrintable(said.join(QLatin1Char('\n'))));
        QCOMPARE(fx.engine.SpeakersFound(), std::optional<int>(2));
        QCOMPARE(QString::fromUtf8(testenv::readFile(fx.output(QStringLiteral("talk.txt")))),
                 QStringLiteral("Speaker 1: ") + FVoices->Texts[0].toUpper() +
                     QStringLiteral("\r\nSpeaker 2: ") + FVoices->Texts[1] +
                     QStringLiteral("\r\n"));
        const QString srt =
            QString::fromUtf8(testenv::readFile(fx.output(QStringLiteral("talk.srt"))));
        QVERIFY2(srt.contains(QStringLiteral("Speaker 2: SHE SELLS")) == false &&
                     srt.contains(QStringLiteral("Speaker 1: THE QUICK")) &&
                     srt.contains(QStringLiteral("Speaker 2: She sells")),
                 qPrintable(srt));
    }

    // Each failure of the speaker step: the job is OK, its outputs are those of a job without
    // speaker labels, and the note says why.
    void aFailedSpeakerStepKeepsTheTranscript_data() {
        QTest::addColumn<QString>("segmentation");
        QTest::addColumn<QString>("embedding");
        QTest::addColumn<QByteArray>("helperScript"); // empty: the real helper
        QTest::addColumn<QString>("why");
        // The note names the file and how to get it.
        QTest::newRow("embedding model missing")
            << "segmentation.onnx"
            << "" << QByteArray()
            << "/speakers/wespeaker-en-voxceleb-campplus.onnx (the Recognition Options window "
               "or \"veltrino-cli fetch speakers\" downloads it)";
        // sherpa-onnx aborts the process on a file that is no model.
        QTest::newRow("damaged model")
            << "garbage.onnx"
            << "embedding.onnx" << QByteArray() << "the speaker helper ended with";
        // ...and ends it on a model without the metadata it needs.
        QTest::newRow("model without metadata")
            << "no-metadata.onnx"
            << "embedding.onnx" << QByteArray() << "the speaker helper failed";
        QTest::newRow("helper crashes")
            << "segmentation.onnx"
            << "embedding.onnx" << QByteArray("kill -SEGV $$\n") << "the speaker helper ended with";
        QTest::newRow("answer cut short")
            << "segmentation.onnx"
            << "embedding.onnx" << QByteArray("echo '{\"start\":0.0,\"end\":2.0,\"speaker\":0}'\n")
            << "answer cannot be used";
    }
    void aFailedSpeakerStepKeepsTheTranscript() {
        QFETCH(QString, segmentation);
        QFETCH(QString, embedding);
        QFETCH(QByteArray, helperScript);
        QFETCH(QString, why);
        EngineFixture fx;
        installModels(fx, segmentation, embedding);
        if (!helperScript.isEmpty()) {
            const QString script = fx.root.filePath(QStringLiteral("helper"));
            QVERIFY(testenv::writeScript(script, helperScript));
            fx.engine.setSpeakerHelper(script);
        }
        prepareJob(fx);
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY2(notes.size() == 1, qPrintable(notes.last().at(1).toString()));
        const QString note = notes.first().at(1).toString();
        QVERIFY2(note.startsWith(QStringLiteral("Speaker labels were left out: ")) &&
                     note.contains(why),
                 qPrintable(note));
        QCOMPARE(fx.engine.SpeakerNote(), note);
        QVERIFY(fx.engine.ConsoleLines().contains(note));
        QCOMPARE(fx.engine.SpeakersFound(), std::nullopt);
        const QString srt =
            QString::fromUtf8(testenv::readFile(fx.output(QStringLiteral("talk.srt"))));
        QVERIFY2(srt.contains(QStringLiteral("The quick brown fox")) &&
                     srt.contains(QStringLiteral("She sells")),
                 qPrintable(srt));
        QVERIFY2(!srt.contains(QStringLiteral("Speaker")), qPrintable(srt));
    }

    // STOP while the helper runs kills it: the recognition is complete and is written without
    // labels, and the run ends.
    void stopKillsTheHelperAndKeepsTheTranscript() {
        EngineFixture fx;
        installModels(fx);
        const QString started = fx.root.filePath(QStringLiteral("helper-started"));
        const QString script = fx.root.filePath(QStringLiteral("helper"));
        QVERIFY(testenv::writeScript(script, "echo $$ > '" + started.toUtf8() + ".part'\nmv '" +
                                                 started.toUtf8() + ".part' '" + started.toUtf8() +
                                                 "'\nexec sleep 600\n"));
        fx.engine.setSpeakerHelper(script);
        prepareJob(fx);
        QVERIFY(QFile::copy(FVoicesFile, fx.root.filePath(QStringLiteral("in/later.wav"))));
        fx.jobs.append(fx.root.filePath(QStringLiteral("in/later.wav"))); // never reached
        QSignalSpy finished(&fx.engine, &TConversionEngine::runFinished);
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.engine.Start());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 60000);
        const pid_t pid = testenv::readFile(started).trimmed().toInt();
        QVERIFY(pid > 0);
        fx.engine.Stop();
        QVERIFY(!finished.isEmpty() || finished.wait(60000));
        QCOMPARE(fx.results(), (QStringList{"OK", QString()}));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().at(1).toString().contains(QStringLiteral("stopped")),
                 qPrintable(notes.first().at(1).toString()));
        const QString srt =
            QString::fromUtf8(testenv::readFile(fx.output(QStringLiteral("talk.srt"))));
        QVERIFY2(srt.contains(QStringLiteral("She sells")) &&
                     !srt.contains(QStringLiteral("Speaker")),
                 qPrintable(srt));
        // The helper is gone (killed and reaped), not left running.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
    }

    // Off (the default), nothing of this runs: no helper, no note, no decoding for a WAV the
    // recognizer reads itself.
    void offRunsNothing() {
        EngineFixture fx;
        installModels(fx);
        const QString started = fx.root.filePath(QStringLiteral("helper-started"));
        const QString script = fx.root.filePath(QStringLiteral("helper"));
        QVERIFY(testenv::writeScript(script, "touch '" + started.toUtf8() + "'\n"));
        fx.engine.setSpeakerHelper(script);
        prepareJob(fx);
        fx.settings.SpeakerLabels = false;
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY(notes.isEmpty());
        QVERIFY(!QFile::exists(started));
        QCOMPARE(fx.engine.SpeakerNote(), QString());
    }
};

QTEST_GUILESS_MAIN(TestEngineSpeakers)
#include "test_engine_speakers.moc"
