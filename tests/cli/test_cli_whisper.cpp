// veltrino-cli with the real whisper-cli this tree builds and the tensor-less test model: the
// whole path from the command line through the engine to a written output.

#include "CliProgram.h"
#include "GeneratedAudio.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestCliWhisper : public QObject {
    Q_OBJECT
    CliProgram program;
    QTemporaryDir work;

private Q_SLOTS:
    void initTestCase() {
        const QString tool = QStringLiteral(VELTRINO_WHISPER_CLI);
        if (!QFileInfo(tool).isExecutable())
            QSKIP(qPrintable(QStringLiteral("whisper-cli is not built in this tree (%1); build "
                                            "the whisper_cli target")
                                 .arg(tool)));
        const QString model = testenv::sharedTestData(QStringLiteral("for-tests-ggml-tiny.bin"));
        if (!QFileInfo::exists(model))
            QSKIP(qPrintable(QStringLiteral("the test model is missing: put "
                                            "for-tests-ggml-tiny.bin at %1")
                                 .arg(model)));
        QVERIFY(work.isValid());
        QVERIFY(program.install(tool, model));
    }

    void convertsThroughTheRealRecognizer() {
        const QString input = work.filePath(QStringLiteral("clip one.wav"));
        QVERIFY(testenv::writeFile(input, GeneratedWav(2, 3000)));
        const CliResult r = program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                                         QStringLiteral("--format=lrc,vtt"), input},
                                        {}, 240000);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QJsonObject job = QJsonDocument::fromJson(r.out.trimmed()).object();
        QCOMPARE(job.value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
        // No graphics card on a test machine: the recognizer says it ran on the processor.
        QCOMPARE(job.value(QStringLiteral("device")).toString(), QStringLiteral("processor"));
        const QString lrc = work.filePath(QStringLiteral("clip one.lrc"));
        const QString vtt = work.filePath(QStringLiteral("clip one.vtt"));
        QCOMPARE(job.value(QStringLiteral("outputs")).toVariant().toStringList(),
                 (QStringList{lrc, vtt}));
        // Cleaned and encoded by the engine: the byte-order mark first, no whisper.cpp tag.
        const QByteArray bytes = testenv::readFile(lrc);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.contains("[by:whisper.cpp]"));
        QVERIFY(testenv::readFile(vtt).startsWith("\xEF\xBB\xBFWEBVTT"));
    }

    // "models" asks the recognizer which graphics cards it sees.
    void modelsListsTheRecognizersCards() {
        const CliResult r = program.run({QStringLiteral("models")}, {}, 120000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        const QByteArray last = r.outLines().last();
        QVERIFY2(last == "Graphics cards: none found (the recognizer runs on the processor)" ||
                     last == "Graphics cards: none (this whisper-cli is built for the processor "
                             "only)" ||
                     r.out.contains("Graphics cards the recognizer can use (Vulkan):\n  0 = "),
                 r.out.constData());
    }
};

VELTRINO_TEST_CORE_MAIN(TestCliWhisper)
#include "test_cli_whisper.moc"
