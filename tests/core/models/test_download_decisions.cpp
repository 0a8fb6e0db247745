// The download's pure decisions: the download address, what the bar shows, and which finished
// bodies count as a model.

#include "TestEnvironment.h"
#include "core/models/DownloadCheck.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/models/SpeakerModels.h"

#include <QScopeGuard>
#include <QtTest>

// Checks the download's pure functions without any network: the address built from a model's local
// file name and the base address, the progress view computed from bytes received, declared length
// and transfer encoding, whether a finished body is accepted as a speech or speaker model, the
// published sums, and which server validators can be kept. The base address and the sum override
// are set through free functions and stay set after a test function returns. So each test that
// changes them clears them again before it ends, and later comparisons against the defaults still
// hold.
class TestDownloadDecisions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only exact local names from the catalogue get an address. The shipped base model, a remote
    // name such as ggml-large-v3.bin, a name in other case, and an unknown name all yield an empty
    // string.
    void downloadAddress_data() {
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("remotePath");
        QTest::newRow("base ships, no address") << "ggml-base.bin"
                                                << "";
        QTest::newRow("small") << "ggml-small.bin"
                               << "/resolve/main/ggml-small.bin";
        QTest::newRow("medium") << "ggml-medium.bin"
                                << "/resolve/main/ggml-medium.bin";
        // The local large and turbo names map to differently named remote files, so the remote
        // path is looked up rather than built from the local name.
        QTest::newRow("large is v3") << "ggml-large.bin"
                                     << "/resolve/main/ggml-large-v3.bin";
        QTest::newRow("turbo") << "ggml-large-turbo.bin"
                               << "/resolve/main/ggml-large-v3-turbo.bin";
        QTest::newRow("remote name is not a local one") << "ggml-large-v3.bin"
                                                        << "";
        QTest::newRow("case differs") << "GGML-SMALL.BIN"
                                      << "";
        QTest::newRow("unknown") << "ggml-tiny.bin"
                                 << "";
    }
    void downloadAddress() {
        QFETCH(QString, localName);
        QFETCH(QString, remotePath);
        // An empty remote path means no address at all, not the base address on its own.
        const QString expected =
            remotePath.isEmpty() ? QString() : QStringLiteral(VELTRINO_MODEL_BASE_URL) + remotePath;
        QCOMPARE(ModelDownloadUrl(localName), expected);
        // The override replaces only the base, and the path after it stays the same. Setting an
        // empty value afterwards brings back the compiled-in default, which the last comparison
        // checks.
        setModelBaseUrlForTests(QStringLiteral("https://127.0.0.1:1/repo"));
        const QString overridden = remotePath.isEmpty()
                                       ? QString()
                                       : QStringLiteral("https://127.0.0.1:1/repo") + remotePath;
        QCOMPARE(ModelDownloadUrl(localName), overridden);
        setModelBaseUrlForTests({});
        QCOMPARE(ModelDownloadUrl(localName), expected);
    }

    // Only the scheme of the default base address is checked.
    void defaultRepositoryIsSecure() {
        QVERIFY(ModelBaseUrl().startsWith(QStringLiteral("https://")));
    }

    // Percent is work × 100 / length, rounded down: 999 of 1000 gives 99.9, shown as 99. A chunked
    // encoding, an unknown length (-1) or a zero length turns the bar into a marquee with percent
    // 0.
    void progress_data() {
        QTest::addColumn<qint64>("work");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("marquee");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << qint64(0) << qint64(1000) << QByteArray() << false << 0;
        QTest::newRow("rounds down") << qint64(999) << qint64(1000) << QByteArray() << false << 99;
        QTest::newRow("complete") << qint64(1000) << qint64(1000) << QByteArray() << false << 100;
        // Chunked wins even though a length of 1000 is declared.
        QTest::newRow("chunked") << qint64(500) << qint64(1000) << QByteArray("chunked") << true
                                 << 0;
        // The encoding is matched regardless of case and anywhere in a list of codings.
        QTest::newRow("chunked in capitals")
            << qint64(500) << qint64(-1) << QByteArray("gzip, Chunked") << true << 0;
        QTest::newRow("unknown length") << qint64(500) << qint64(-1) << QByteArray() << true << 0;
        QTest::newRow("zero length") << qint64(0) << qint64(0) << QByteArray() << true << 0;
        // 3 GiB of a 4 GiB file: the product needs 64 bits, the quotient fits in 32.
        QTest::newRow("beyond 32 bits")
            << qint64(3) * 1024 * 1024 * 1024 << qint64(4) * 1024 * 1024 * 1024 << QByteArray()
            << false << 75;
    }
    void progress() {
        QFETCH(qint64, work);
        QFETCH(qint64, length);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, marquee);
        QFETCH(int, percent);
        const TProgressView view = ProgressFor(work, length, encoding);
        QCOMPARE(view.Marquee, marquee);
        QCOMPARE(view.Percent, percent);
    }

    // A declared length of -1 accepts any received count. Otherwise received must equal declared
    // in both directions, and the message reports received of declared. A body that does not start
    // with lmgg is refused as not a model even when its length matches; this includes the reversed
    // ggml order and an empty body.
    void modelBody_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("complete model") << qint64(100) << qint64(100) << QByteArray("lmgg") << "";
        QTest::newRow("no length declared") << qint64(-1) << qint64(7) << QByteArray("lmgg") << "";
        QTest::newRow("short body") << qint64(100) << qint64(60) << QByteArray("lmgg")
                                    << "The download is incomplete: 60 of 100 bytes arrived.";
        QTest::newRow("long body") << qint64(100) << qint64(160) << QByteArray("lmgg")
                                   << "The download is incomplete: 160 of 100 bytes arrived.";
        QTest::newRow("html page") << qint64(6) << qint64(6) << QByteArray("<html")
                                   << "The server did not send a speech model file.";
        QTest::newRow("magic in big-endian order")
            << qint64(-1) << qint64(4) << QByteArray("ggml")
            << "The server did not send a speech model file.";
        QTest::newRow("empty body") << qint64(0) << qint64(0) << QByteArray()
                                    << "The server did not send a speech model file.";
    }
    // A speaker model is an ONNX file: its first byte is the protobuf's ir_version field.
    void speakerModelBody_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("error");
        QTest::newRow("onnx") << QByteArray("\x08\x07\x12") << "";
        QTest::newRow("html page")
            << QByteArray("<html") << "The server did not send a speaker model file.";
        QTest::newRow("a speech model")
            << QByteArray("lmgg") << "The server did not send a speaker model file.";
    }
    void speakerModelBody() {
        QFETCH(QByteArray, head);
        QFETCH(QString, error);
        QString raised;
        try {
            // Passing the file's path makes the check expect a speaker model's head. So a speech
            // model's lmgg head is refused here, with the speaker wording.
            CheckModelBody(10, 10, head, QStringLiteral("/data/speakers/segmentation-3.0.onnx"));
        } catch (const EDownload& e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
    }

    // Every downloadable file has its published sum: SHA-1 for the speech models, SHA-256 for
    // the speaker models; a test's override replaces both.
    void publishedSums() {
        QCOMPARE(PublishedSum(QStringLiteral("ggml-small.bin")),
                 QStringLiteral("55356645c2b361a969dfd0ef2c5a50d530afd8d5"));
        // Each catalogue entry's SHA-256 must be what PublishedSum finds under its bare file name,
        // and must be 64 hex characters long. Each entry's URL must use https.
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue()) {
            const QString name = QFileInfo(model.LocalName).fileName();
            QCOMPARE(PublishedSum(name), model.Sha256);
            QCOMPARE(model.Sha256.size(), 64);
            QVERIFY(model.Url.startsWith(QStringLiteral("https://")));
        }
        // The expected total is the two catalogue entries' sizes added: 5992913 + 29292684 =
        // 35285597 bytes.
        QCOMPARE(SpeakerDownloadSize(SpeakerModelCatalogue()), qint64(5992913 + 29292684));
        // The override map replaces the whole table: its one name resolves to ab, and
        // ggml-small.bin, which is not in the map, now has no sum. std::nullopt turns the override
        // off again.
        setPublishedSha1Overrides(QHash<QString, QString>{{"segmentation-3.0.onnx", "ab"}});
        QCOMPARE(PublishedSum(QStringLiteral("segmentation-3.0.onnx")), QStringLiteral("ab"));
        QCOMPARE(PublishedSum(QStringLiteral("ggml-small.bin")), QString());
        setPublishedSha1Overrides(std::nullopt);
    }

    // The speaker models follow the user's mirror; without one they come from where they are
    // published.
    void speakerModelsFollowTheMirror() {
        const TSpeakerModelInfo& segmentation = SpeakerModelCatalogue().at(0);
        QCOMPARE(SpeakerModelDownloadUrl(segmentation), segmentation.Url);
        // setModelBaseUrl reports whether the value was taken. The scope guard clears the mirror
        // even when a failing QCOMPARE returns from the function early.
        QVERIFY(setModelBaseUrl(QStringLiteral("https://mirror.example/models/")));
        const auto restore = qScopeGuard([] { setModelBaseUrl({}); });
        // The mirror's trailing slash is not doubled: the file name goes under resolve/main/
        // beneath it.
        QCOMPARE(
            SpeakerModelDownloadUrl(segmentation),
            QStringLiteral("https://mirror.example/models/resolve/main/segmentation-3.0.onnx"));
        QCOMPARE(SpeakerModelDownloadUrl(SpeakerModelCatalogue().at(1)),
                 QStringLiteral("https://mirror.example/models/resolve/main/"
                                "wespeaker-en-voxceleb-campplus.onnx"));
        // Clearing the mirror sends the speaker models back to the catalogue's own URL.
        setModelBaseUrl({});
        QCOMPARE(SpeakerModelDownloadUrl(segmentation), segmentation.Url);
    }

    void modelBody() {
        QFETCH(qint64, declared);
        QFETCH(qint64, received);
        QFETCH(QByteArray, head);
        QFETCH(QString, error);
        QString raised;
        try {
            CheckModelBody(declared, received, head);
        } catch (const EDownload& e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
    }

    void validators_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("usable");
        // A quoted tag and an HTTP date are accepted. An empty value is refused, as is each
        // control byte tried: CR, LF, NUL, tab and DEL.
        QTest::newRow("strong tag") << QByteArray("\"5d8c72a5edf4f\"") << true;
        QTest::newRow("date") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("bare CR") << QByteArray("\"v1\"\rX-Injected: yes") << false;
        QTest::newRow("line feed") << QByteArray("\"v1\"\nX: y") << false;
        // The explicit length of 5 keeps the embedded NUL. The bytes are quote, v, NUL, 1, quote.
        QTest::newRow("NUL") << QByteArray("\"v\0001\"", 5) << false;
        QTest::newRow("tab") << QByteArray("\"v\t1\"") << false;
        QTest::newRow("DEL") << QByteArray("\"v\x7F\"") << false;
    }
    void validators() {
        QFETCH(QByteArray, value);
        QFETCH(bool, usable);
        QCOMPARE(IsUsableValidator(value), usable);
    }
};

VELTRINO_TEST_CORE_MAIN(TestDownloadDecisions)
#include "test_download_decisions.moc"
