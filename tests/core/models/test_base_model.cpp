// Where the base model is found and what a conversion without it says: a build from source keeps
// it in the whisper folder, a package leaves it out and downloads it into the data folder.
#include "EngineFixture.h"
#include "TestEnvironment.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/models/BaseModel.h"
#include "core/models/ModelRepository.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestBaseModel : public QObject {
    Q_OBJECT

    static QString dataFolder(const EngineFixture& fx) { return fx.engine.dataFolder(); }
    static QString shipped(const EngineFixture& fx) {
        return fx.whisperFolder() + QStringLiteral("ggml-base.bin");
    }
    static QString downloaded(const EngineFixture& fx) {
        return dataFolder(fx) + QStringLiteral("ggml-base.bin");
    }

private Q_SLOTS:
    void foundBesideTheRecognizerFirst_data() {
        QTest::addColumn<bool>("inWhisper");
        QTest::addColumn<bool>("inData");
        QTest::addColumn<bool>("expectShipped");
        QTest::newRow("built from source") << true << false << true;
        QTest::newRow("both: the shipped one") << true << true << true;
        QTest::newRow("package, downloaded") << false << true << false;
        QTest::newRow("package, missing: where it goes") << false << false << false;
    }
    void foundBesideTheRecognizerFirst() {
        QFETCH(bool, inWhisper);
        QFETCH(bool, inData);
        QFETCH(bool, expectShipped);
        EngineFixture fx;
        if (!inWhisper)
            QVERIFY(QFile::remove(shipped(fx)));
        if (inData)
            QVERIFY(testenv::writeFile(downloaded(fx), "model"));
        const QString expected = expectShipped ? shipped(fx) : downloaded(fx);
        QCOMPARE(BaseModelFile(fx.whisperFolder(), dataFolder(fx)), expected);
        QCOMPARE(fx.engine.ModelFileOf(0), expected);
        QCOMPARE(BaseModelPresent(fx.whisperFolder(), dataFolder(fx)), inWhisper || inData);
        QCOMPARE(BaseModelDownloadTarget(dataFolder(fx)), downloaded(fx));
    }

    void downloadAddressFollowsTheRepository() {
        QCOMPARE(BaseModelDownloadUrl(),
                 QStringLiteral(VELTRINO_MODEL_BASE_URL "/resolve/main/ggml-base.bin"));
        setModelBaseUrlForTests(QStringLiteral("https://127.0.0.1:1/mirror"));
        QCOMPARE(BaseModelDownloadUrl(),
                 QStringLiteral("https://127.0.0.1:1/mirror/resolve/main/ggml-base.bin"));
        setModelBaseUrlForTests({});
        // The model list's download of a name still never fetches the shipped file.
        QCOMPARE(ModelDownloadUrl(QStringLiteral("ggml-base.bin")), QString());
    }

    // The downloaded copy is what the recognizer is given when the whisper folder has none.
    void aDownloadedBaseModelIsUsed() {
        EngineFixture fx;
        QVERIFY(QFile::remove(shipped(fx)));
        QVERIFY(testenv::writeFile(downloaded(fx), "model"));
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.wav"), "args_file=" + args.toUtf8() + "\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{QStringLiteral("OK")});
        const QList<QByteArray> received = testenv::readFile(args).split('\n');
        const qsizetype m = received.indexOf("-m");
        QVERIFY(m >= 0);
        QCOMPARE(QString::fromUtf8(received.value(m + 1)), downloaded(fx));
    }

    // Without the base model (the chosen one, or the fall-back of a missing larger one) the job
    // ends at once with a line naming both ways of getting it and where it goes; the recognizer
    // is not started and the run goes on.
    void aConversionWithoutItSaysHowToGetIt_data() {
        QTest::addColumn<int>("modelIndex");
        QTest::newRow("base chosen") << 0;
        QTest::newRow("small missing, falls back") << 1;
    }
    void aConversionWithoutItSaysHowToGetIt() {
        QFETCH(int, modelIndex);
        EngineFixture fx;
        QVERIFY(QFile::remove(shipped(fx)));
        fx.settings.ModelIndex = modelIndex;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        const QByteArray keys = "args_file=" + args.toUtf8() + "\n";
        fx.jobs.appendAll(
            {fx.input(QStringLiteral("a.wav"), keys), fx.input(QStringLiteral("b.wav"), keys)});
        QSignalSpy reports(&fx.engine, &TConversionEngine::failureReport);
        QSignalSpy fellBack(&fx.engine, &TConversionEngine::modelFellBack);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), (QStringList{QStringLiteral("Error"), QStringLiteral("Error")}));
        QCOMPARE(fellBack.size(), modelIndex == 0 ? 0 : 2);
        QVERIFY(!QFile::exists(args));
        QCOMPARE(reports.size(), 2);
        const QString line = fx.engine.ConsoleLines().value(0);
        QCOMPARE(fx.engine.ConsoleLines().size(), 1);
        QVERIFY2(line.contains(QStringLiteral("veltrino-cli fetch base")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("window")), qPrintable(line));
        QVERIFY2(line.endsWith(downloaded(fx)), qPrintable(line));
        QVERIFY(reports.at(1).at(1).toString().contains(line));
        QVERIFY(!QFile::exists(fx.output(QStringLiteral("a.lrc"))));
    }
};

VELTRINO_TEST_CORE_MAIN(TestBaseModel)
#include "test_base_model.moc"
