// veltrino-cli as a process: usage errors, help and version, the model list, fetch against the
// loopback HTTPS repository, and the many-machines recipe in its local form (GNU parallel).

#include "CliProgram.h"
#include "ModelServer.h"
#include "TestEnvironment.h"

#include "core/models/ModelCatalogue.h"
#include "core/models/SpeakerModels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

namespace {
// The loopback repository's script, wherever the test folders keep it.
QString ModelServerScript() {
    // Looks in tests/support first and then in tests/models, both under the source root. The first
    // path that exists is used.
    for (const QString& place : {QStringLiteral("/tests/support/model_server.py"),
                                 QStringLiteral("/tests/models/model_server.py")}) {
        const QString path = testenv::sourceRoot() + place;
        if (QFileInfo::exists(path))
            return path;
    }
    // An empty result means neither place holds the script. Every fetch test checks for this and
    // skips rather than fails.
    return {};
}
// The test server's bodies are not the published models: their own sums stand in.
QString Sha1Of(const QByteArray& bytes) {
    // The SHA-1 digest as lowercase hex, 40 characters, which is the form --sha1 takes. The tests
    // pass the sum of the exact body the loopback server will send for a given size.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}
} // namespace

// One CliProgram and one scratch folder serve every test in the run. So each test that adds or
// removes files in the program folder puts them back before it returns, and later tests see the
// same layout.
class TestCliCommands : public QObject {
    Q_OBJECT
    CliProgram program;
    // Holds input files and result files; it is deleted when the test object goes.
    QTemporaryDir work;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(work.isValid());
        // Installs the CLI together with the fake recognizer named by the build. Every later run
        // goes through this install, so a failure here leaves nothing useful to test.
        QVERIFY(program.install(QStringLiteral(VELTRINO_FAKE_WHISPER_CLI)));
    }

    // Each row pairs a command line with the start of the single error line it must cause. The
    // rows cover unknown commands and options, missing values, bad values and options that clash.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nothing") << QStringList() << QByteArray("no command given");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("transcribe")}
                                         << QByteArray("unknown command \"transcribe\"");
        // The unknown option comes before the file, so option checking fires before any path is
        // needed.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("convert"), QStringLiteral("--colour"),
                           QStringLiteral("a.wav")}
            << QByteArray("unknown option --colour");
        QTest::newRow("no path") << QStringList{QStringLiteral("convert"), QStringLiteral("--json")}
                                 << QByteArray("convert needs at least one file or folder");
        QTest::newRow("unknown model")
            << QStringList{QStringLiteral("convert"), QStringLiteral("--model=huge"),
                           QStringLiteral("a.wav")}
            << QByteArray("bad value \"huge\" for --model");
        QTest::newRow("bad format")
            << QStringList{QStringLiteral("convert"), QStringLiteral("--format"),
                           QStringLiteral("lrc,doc"), QStringLiteral("a.wav")}
            << QByteArray("bad value \"doc\" for --format");
        QTest::newRow("bad language")
            << QStringList{QStringLiteral("convert"), QStringLiteral("--language"),
                           QStringLiteral("Quenya"), QStringLiteral("a.wav")}
            << QByteArray("bad value \"Quenya\" for --language");
        // --max-len is the last argument, so there is nothing after it to take as its value.
        QTest::newRow("value missing")
            << QStringList{QStringLiteral("convert"), QStringLiteral("a.wav"),
                           QStringLiteral("--max-len")}
            << QByteArray("option --max-len needs a value");
        // Both destination options are given at once; either one alone would be accepted.
        QTest::newRow("both places")
            << QStringList{QStringLiteral("convert"), QStringLiteral("--output-dir=/tmp"),
                           QStringLiteral("--beside-source"), QStringLiteral("a.wav")}
            << QByteArray("--output-dir and --beside-source exclude each other");
        QTest::newRow("fetch unknown model")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("huge")}
            << QByteArray("unknown model \"huge\"");
        // Six hex characters are far short of the 40 a SHA-1 needs, so the value is rejected as a
        // whole.
        QTest::newRow("fetch short sum")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("small"),
                           QStringLiteral("--sha1"), QStringLiteral("abc123")}
            << QByteArray("bad value \"abc123\" for --sha1");
        // A repository address given as plain http is refused; the passing fetch tests all use the
        // loopback https server.
        QTest::newRow("fetch plain http")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("small"),
                           QStringLiteral("--repository"), QStringLiteral("http://example.org")}
            << QByteArray("bad value \"http://example.org\" for --repository");
        // Sixty-four characters is the length of a SHA-256 sum in hex. The rows that use it
        // therefore fail on the kind of sum or on the file name, not on the length.
        const QString sum = QString(64, QLatin1Char('a'));
        // Forty characters is a well-formed SHA-1 length, so the refusal comes only from pairing
        // --sha1 with speakers.
        QTest::newRow("fetch speakers with a sha1")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("speakers"),
                           QStringLiteral("--sha1"), QString(40, QLatin1Char('a'))}
            << QByteArray("--sha1 is for a speech model; give --sha256 for speakers");
        QTest::newRow("fetch a speech model with a sha256")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("small"),
                           QStringLiteral("--sha256"),
                           QStringLiteral("segmentation-3.0.onnx=") + sum}
            << QByteArray("--sha256 is for the speaker models");
        // Without a "name=" prefix the whole value is echoed back as the bad value.
        QTest::newRow("fetch sha256 without a file name")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("speakers"),
                           QStringLiteral("--sha256"), sum}
            << ("bad value \"" + sum.toLatin1() + "\" for --sha256");
        // The prefix must name one of the speaker model files; model.onnx is not one of them, so
        // the full value is reported.
        QTest::newRow("fetch sha256 of a file that is no speaker model")
            << QStringList{QStringLiteral("fetch"), QStringLiteral("speakers"),
                           QStringLiteral("--sha256"), QStringLiteral("model.onnx=") + sum}
            << ("bad value \"model.onnx=" + sum.toLatin1() + "\" for --sha256");
    }
    // Every usage error must exit with 2, print nothing on stdout, and print exactly one stderr
    // line. That line starts with "veltrino-cli: " and the message, and points to --help.
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const CliResult r = program.run(args);
        // finished is checked first, so that a hang or crash is reported as such instead of as a
        // wrong exit code.
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QByteArray());
        // Exactly one line, so a usage message is never followed by help text or other output.
        QCOMPARE(r.errLines().size(), 1);
        const QByteArray line = r.errLines().first();
        QVERIFY2(line.startsWith("veltrino-cli: " + message), line.constData());
        // The line must also contain --help followed by a closing parenthesis.
        QVERIFY2(line.contains("--help)"), line.constData());
    }

    // Help and version text go to stdout with exit 0. Each row gives the leading bytes that are
    // expected.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("program") << QStringList{QStringLiteral("--help")}
                                 << QByteArray("Usage: veltrino-cli COMMAND");
        // -h is accepted as the short form of a command's own help.
        QTest::newRow("convert") << QStringList{QStringLiteral("convert"), QStringLiteral("-h")}
                                 << QByteArray("Usage: veltrino-cli convert");
        QTest::newRow("models") << QStringList{QStringLiteral("models"), QStringLiteral("--help")}
                                << QByteArray("Usage: veltrino-cli models");
        QTest::newRow("fetch") << QStringList{QStringLiteral("fetch"), QStringLiteral("--help")}
                               << QByteArray("Usage: veltrino-cli fetch");
        // The window's version block: the project's name and major.minor version.
        QTest::newRow("version") << QStringList{QStringLiteral("--version")}
                                 << QByteArray("veltrino-cli (" VELTRINO_COMPANY
                                               " " VELTRINO_PRODUCT
                                               ") " VELTRINO_VERSION_MAJOR_MINOR "\n");
    }
    // Only the start of the output is compared, so the rest of the help text can change freely.
    // stderr must stay empty.
    void helpAndVersion() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, start);
        const CliResult r = program.run(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(start), r.out.constData());
        QCOMPARE(r.err, QByteArray());
    }

    // The models listing has 10 lines in this order: a header, the five speech models, the two
    // speaker models, a blank line and the graphics line.
    void modelsListsTheFive() {
        // One downloaded model in the data folder (the writable program folder).
        QVERIFY(testenv::writeFile(program.folder() + QStringLiteral("/ggml-medium.bin"), "m"));
        const CliResult r = program.run({QStringLiteral("models")});
        // The file is removed before any comparison runs. A failed check therefore cannot leave a
        // stray medium model behind for later tests.
        QFile::remove(program.folder() + QStringLiteral("/ggml-medium.bin"));
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.outLines();
        // 1 header + 5 speech models + 2 speaker models + 1 blank line + 1 graphics line = 10.
        QCOMPARE(lines.size(), 10);
        QVERIFY(lines.at(0).startsWith("MODEL"));
        // The speaker models, neither present here, in the data folder's "speakers" folder.
        for (int i = 0; i < 2; ++i) {
            // Rows 6 and 7 hold the speaker models in the catalogue's order.
            const TSpeakerModelInfo& model = SpeakerModelCatalogue().at(i);
            const QStringList columns =
                QString::fromUtf8(lines.at(6 + i)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The first five columns are: the key "speakers", the size in MB with one decimal, the
            // unit, the bare file name, and "no". For example, a Size of 28500000 bytes prints as
            // 28.5.
            QCOMPARE(columns.mid(0, 5),
                     (QStringList{QStringLiteral("speakers"),
                                  QString::number(double(model.Size) / 1e6, 'f', 1),
                                  QStringLiteral("MB"), QFileInfo(model.LocalName).fileName(),
                                  QStringLiteral("no")}));
            // The last column is the full path, in which LocalName keeps its subfolder under the
            // program folder.
            QVERIFY(lines.at(6 + i).endsWith(
                (QLatin1Char(' ') + program.folder() + QLatin1Char('/') + model.LocalName)
                    .toUtf8()));
        }
        // The recognizer double prints no Vulkan lines, as a processor-only whisper-cli.
        QCOMPARE(lines.at(8), QByteArray());
        // Compared in full, so any change to this wording breaks the test.
        QCOMPARE(lines.at(9), QByteArray("Graphics cards: none (this whisper-cli is built for the "
                                         "processor only)"));
        // Keys and presence follow catalogue order. base is present because the program folder
        // ships it under whisper/, and medium because of the file written above.
        const QStringList keys{QStringLiteral("base"), QStringLiteral("small"),
                               QStringLiteral("medium"), QStringLiteral("large"),
                               QStringLiteral("large-turbo")};
        const QStringList present{QStringLiteral("yes"), QStringLiteral("no"),
                                  QStringLiteral("yes"), QStringLiteral("no"),
                                  QStringLiteral("no")};
        // Speech model rows are 1 to 5, one per catalogue entry.
        for (int i = 0; i < 5; ++i) {
            const QStringList columns =
                QString::fromUtf8(lines.at(i + 1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const TModelInfo& model = ModelCatalogue().at(i);
            QCOMPARE(columns.value(0), keys.at(i));
            // Columns 1 and 2, the size and its unit, must appear together inside the catalogue
            // caption.
            QVERIFY(model.Caption.contains(columns.value(1) + QLatin1Char(' ') + columns.value(2)));
            QCOMPARE(columns.value(3), model.LocalName);
            QCOMPARE(columns.value(4), present.at(i));
            // base is listed where it ships, beside the recognizer in whisper/. The other models
            // are expected directly in the data folder.
            const QString where = i == 0 ? QStringLiteral("/whisper/") : QStringLiteral("/");
            QVERIFY(lines.at(i + 1).endsWith(
                (QLatin1Char(' ') + program.folder() + where + model.LocalName).toUtf8()));
        }
    }

    // fetch small should make exactly one request, write the body in place, and leave no ".part"
    // staging file behind.
    void fetchWritesTheModel() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        // ModelServer serves HTTPS on loopback under its own authority; --ca-file hands that
        // certificate to the CLI.
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // 3 MiB plus 17 bytes, so the body does not end on a whole mebibyte.
        constexpr qint64 Size = 3 * 1024 * 1024 + 17;
        const QString target = program.folder() + QStringLiteral("/ggml-small.bin");
        // The base URL carries the server mode and the size. The request path is expected to be
        // /fixed/3145745/resolve/main/ggml-small.bin.
        const CliResult r = program.run(
            {QStringLiteral("fetch"), QStringLiteral("small"), QStringLiteral("--repository"),
             server.baseUrl(QStringLiteral("fixed"), Size), QStringLiteral("--ca-file"),
             server.caFile(), QStringLiteral("--sha1"), Sha1Of(ModelServer::body(Size))});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(testenv::readFile(target), ModelServer::body(Size));
        // The download is staged in a ".part" file; on success nothing by that name may remain.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/fixed/%1/resolve/main/ggml-small.bin").arg(Size));
        // Removing the file keeps small listed as absent for the models test.
        QVERIFY(QFile::remove(target));
    }

    // "speakers" fetches both speaker models from the mirror under their file names, each checked
    // by its SHA-256, into the data folder's "speakers" folder; a second fetch finds them there.
    void fetchSpeakersFromTheMirror() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // 300001 bytes per file, far less than the real models.
        constexpr qint64 Size = 300001;
        QStringList args{
            QStringLiteral("fetch"),        QStringLiteral("speakers"),
            QStringLiteral("--repository"), server.baseUrl(QStringLiteral("fixed"), Size),
            QStringLiteral("--ca-file"),    server.caFile()};
        QStringList paths;
        // One "--sha256 name=hex" pair per speaker model. Each sum is taken over the body the
        // server gives for that file name, since the bodies differ by name.
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue()) {
            const QString name = QFileInfo(model.LocalName).fileName();
            args << QStringLiteral("--sha256")
                 << name + QLatin1Char('=') +
                        QString::fromLatin1(QCryptographicHash::hash(ModelServer::body(Size, name),
                                                                     QCryptographicHash::Sha256)
                                                .toHex());
            // The expected request paths, in catalogue order.
            paths << QStringLiteral("/fixed/%1/resolve/main/%2").arg(Size).arg(name);
        }
        const QString folder = program.folder() + QStringLiteral("/speakers");
        // The guard removes the speakers folder at every exit, including one caused by a failed
        // check.
        const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        CliResult r = program.run(args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // 35.3 MB is not the size of the test bodies, which total about 0.6 MB.
        QVERIFY2(r.err.contains("Speaker models to download: 35.3 MB"), r.err.constData());
        // The model's description and its licence name must both be printed on stderr.
        QVERIFY2(r.err.contains("WeSpeaker CAM++ trained on VoxCeleb") &&
                     r.err.contains("CC BY 4.0"),
                 r.err.constData());
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
            QCOMPARE(testenv::readFile(program.folder() + QLatin1Char('/') + model.LocalName),
                     ModelServer::body(Size, QFileInfo(model.LocalName).fileName()));
        QStringList asked;
        for (const QJsonObject& request : server.requests())
            asked << request.value(QStringLiteral("path")).toString();
        // The exact list, in order, shows one request per file made in catalogue order and no
        // retries.
        QCOMPARE(asked, paths);

        // The same arguments again, now with both files already installed.
        r = program.run(args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.err.contains("Already present: "), r.err.constData());
        // The count is still 2, so the second run made no new request.
        QCOMPARE(server.requests().size(), 2);
    }

    // Without a sum given, the published SHA-256 holds: the mirror's other body is refused and
    // no model is left in place.
    void fetchSpeakersRefusesAnotherBody() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        const QString folder = program.folder() + QStringLiteral("/speakers");
        const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        // No --sha256 is given, so the CLI checks each body against its own sums, which the
        // 5000-byte test body fails.
        const CliResult r = program.run({QStringLiteral("fetch"), QStringLiteral("speakers"),
                                         QStringLiteral("--repository"),
                                         server.baseUrl(QStringLiteral("fixed"), 5000),
                                         QStringLiteral("--ca-file"), server.caFile()});
        // Exit 1 marks a failed fetch, as opposed to 2 for a usage error.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(server.requests().size(), 1); // the first failure ends the fetch
        // The refused body is not left at the segmentation path.
        QVERIFY(!QFileInfo::exists(SpeakerSegmentationFile(program.folder() + QLatin1Char('/'))));
    }

    // A sum given for one file leaves the other to its published sum: the mirror's body of the
    // file not named is refused, the named one is installed.
    void fetchSpeakersKeepsThePublishedSumOfAFileNotNamed() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // The embedding model keeps the CLI's own sum, which its 5000-byte test body does not
        // match.
        constexpr qint64 Size = 5000;
        const QString name = QStringLiteral("segmentation-3.0.onnx");
        const QString folder = program.folder() + QStringLiteral("/speakers");
        const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const CliResult r = program.run(
            {QStringLiteral("fetch"), QStringLiteral("speakers"), QStringLiteral("--repository"),
             server.baseUrl(QStringLiteral("fixed"), Size), QStringLiteral("--ca-file"),
             server.caFile(), QStringLiteral("--sha256"),
             name + QLatin1Char('=') +
                 QString::fromLatin1(QCryptographicHash::hash(ModelServer::body(Size, name),
                                                              QCryptographicHash::Sha256)
                                         .toHex())});
        QCOMPARE(r.exitCode, 1);
        // Two requests were made: the named file passed, so the fetch went on to the second file,
        // which then failed.
        QCOMPARE(server.requests().size(), 2);
        const QString data = program.folder() + QLatin1Char('/');
        // A file that already passed its check stays installed even though the run as a whole
        // exits with 1.
        QVERIFY(QFileInfo::exists(SpeakerSegmentationFile(data)));
        QVERIFY(!QFileInfo::exists(SpeakerEmbeddingFile(data)));
    }

    // A sum of 40 zeros is well formed but cannot match the body.
    void fetchRefusesAWrongSum() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        const QString target = program.folder() + QStringLiteral("/ggml-medium.bin");
        const CliResult r = program.run(
            {QStringLiteral("fetch"), QStringLiteral("medium"), QStringLiteral("--repository"),
             server.baseUrl(QStringLiteral("fixed"), 70000), QStringLiteral("--ca-file"),
             server.caFile(), QStringLiteral("--sha1"), QString(40, QLatin1Char('0'))});
        QCOMPARE(r.exitCode, 1);
        // Neither the model nor its ".part" file survives a sum mismatch.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        // The error shows the expected sum, so it can be compared with what arrived.
        QVERIFY2(r.err.contains(QString(40, QLatin1Char('0')).toLatin1()), r.err.constData());
    }

    // Ctrl-C during a transfer: exit 130 at once, no model, and the ".part" kept for a resume.
    void fetchStopsOnInterrupt() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // 4 MiB; in "hold" mode exactly 2 MiB arrive before the server stalls.
        constexpr qint64 Size = 4 * 1024 * 1024;
        const QString target = program.folder() + QStringLiteral("/ggml-large-turbo.bin");
        QProcess process;
        // "hold" sends half the body, then waits for a release that never comes.
        program.start(process,
                      {QStringLiteral("fetch"), QStringLiteral("large-turbo"),
                       QStringLiteral("--repository"), server.baseUrl(QStringLiteral("hold"), Size),
                       QStringLiteral("--ca-file"), server.caFile()});
        QVERIFY(process.waitForStarted(10000));
        // Polls the ".part" file until half the body is on disk, proving the transfer is mid-way
        // before the interrupt is sent.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + QStringLiteral(".part")).size() >= Size / 2,
                                 30000);
        // Sends SIGINT, as Ctrl-C would, through POSIX kill on the child's process id.
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(process.waitForFinished(15000));
        // A normal exit with code 130 means the CLI caught the signal itself instead of being
        // ended by it; 130 is 128 plus SIGINT's number 2.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(!QFileInfo::exists(target));
        // Exactly half the body: nothing was lost from the ".part" file and nothing more arrived.
        QCOMPARE(QFileInfo(target + QStringLiteral(".part")).size(), Size / 2);
        // Lets the server finish the held response for the repository's file name, which differs
        // from the local name ggml-large-turbo.bin.
        server.release(QStringLiteral("ggml-large-v3-turbo.bin"));
        QVERIFY(QFile::remove(target + QStringLiteral(".part")));
        // The ".part.meta" file may or may not exist, so its removal is not checked.
        QFile::remove(target + QStringLiteral(".part.meta"));
    }

    void fetchFailureWritesNoModel() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // The local name is ggml-large.bin, while the error below names ggml-large-v3.bin, the
        // name asked of the repository.
        const QString target = program.folder() + QStringLiteral("/ggml-large.bin");
        const CliResult r = program.run({QStringLiteral("fetch"), QStringLiteral("large"),
                                         QStringLiteral("--repository"),
                                         server.baseUrl(QStringLiteral("page"), 1000),
                                         QStringLiteral("--ca-file"), server.caFile()});
        // "page" mode does not deliver a model body, so the fetch fails and nothing is installed.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!QFileInfo::exists(target));
        // The downloader's message, with the address it failed on.
        QVERIFY2(r.err.contains("veltrino-cli: ") &&
                     r.err.contains("/resolve/main/ggml-large-v3.bin"),
                 r.err.constData());
    }

    // A package leaves the base model out: "fetch base" puts it in the data folder (here the
    // writable program folder), checked by its sum, and every command finds it there. Where the
    // build keeps it beside the recognizer, nothing is fetched.
    void fetchBaseWhereItIsMissing() {
        const QString script = ModelServerScript();
        if (script.isEmpty())
            QSKIP("model_server.py is not in tests/support or tests/models");
        ModelServer server;
        QVERIFY2(server.start(script), qPrintable(server.error()));
        // 200000 bytes, and the sum is given to match it.
        constexpr qint64 Size = 200000;
        const QStringList fetch{
            QStringLiteral("fetch"),        QStringLiteral("base"),
            QStringLiteral("--repository"), server.baseUrl(QStringLiteral("fixed"), Size),
            QStringLiteral("--ca-file"),    server.caFile(),
            QStringLiteral("--sha1"),       Sha1Of(ModelServer::body(Size))};
        // The shipped copy beside the recognizer, compared with target, the copy a fetch writes
        // into the data folder.
        const QString shipped = program.folder() + QStringLiteral("/whisper/ggml-base.bin");
        const QString target = program.folder() + QStringLiteral("/ggml-base.bin");

        // On the first run base is found in whisper/, so fetch reports it and makes no request at
        // all.
        CliResult r = program.run(fetch);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.err.contains(("Already present: " + shipped).toUtf8()), r.err.constData());
        QVERIFY(server.requests().isEmpty());

        // Keeps the shipped bytes so the guard can put them back afterwards.
        const QByteArray standIn = testenv::readFile(shipped);
        QVERIFY(QFile::remove(shipped));
        // At every exit, the guard removes the fetched copy and rewrites the shipped one, so later
        // tests again find base only in whisper/.
        const auto restore = qScopeGuard([&] {
            QFile::remove(target);
            testenv::writeFile(shipped, standIn);
        });
        // With the shipped copy gone, the same command downloads base into the data folder's root
        // rather than into whisper/.
        r = program.run(fetch);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(testenv::readFile(target), ModelServer::body(Size));
        QVERIFY(!QFileInfo::exists(shipped));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/fixed/%1/resolve/main/ggml-base.bin").arg(Size));

        r = program.run({QStringLiteral("models")});
        // Row 1 is base; the spaces after "yes" are the listing's column padding before the path.
        QVERIFY2(r.outLines().value(1).endsWith((" yes     " + target).toUtf8()),
                 r.out.constData());
        const QString input = work.filePath(QStringLiteral("downloaded base.wav"));
        // The input is not audio but directives read by the fake recognizer.
        QVERIFY(testenv::writeFile(input, "#fake-whisper\nrequire_model=yes\n"));
        // The conversion must find the fetched copy in the data folder.
        r = program.run({QStringLiteral("convert"), QStringLiteral("--json"), input});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.out.contains("\"result\":\"OK\""), r.out.constData());
    }

    // A conversion without the base model ends with a message naming the window's download,
    // "veltrino-cli fetch base" and where the model goes.
    void convertWithoutTheBaseModelSaysHowToGetIt() {
        // The previous test's guard already removed the fetched copy, so deleting the shipped one
        // leaves no base model anywhere.
        const QString shipped = program.folder() + QStringLiteral("/whisper/ggml-base.bin");
        const QByteArray standIn = testenv::readFile(shipped);
        QVERIFY(QFile::remove(shipped));
        // The shipped bytes are written back at every exit.
        const auto restore = qScopeGuard([&] { testenv::writeFile(shipped, standIn); });
        const QString input = work.filePath(QStringLiteral("no model.wav"));
        QVERIFY(testenv::writeFile(input, "#fake-whisper\n"));
        const CliResult r =
            program.run({QStringLiteral("convert"), QStringLiteral("--json"), input});
        QCOMPARE(r.exitCode, 1);
        // With --json, the first stdout line is the job's JSON object.
        const QJsonObject job = QJsonDocument::fromJson(r.outLines().value(0)).object();
        QCOMPARE(job.value(QStringLiteral("result")).toString(), QStringLiteral("Error"));
        const QString error = job.value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(QStringLiteral("veltrino-cli fetch base")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("window")), qPrintable(error));
        // The error ends with the path where a fetched base model would be placed.
        QVERIFY2(error.endsWith(program.folder() + QStringLiteral("/ggml-base.bin")),
                 qPrintable(error));
        // The same hint also reaches stderr, not only the JSON.
        QVERIFY2(r.err.contains("veltrino-cli fetch base"), r.err.constData());
    }

    // The README's recipe in its local form: GNU parallel runs one convert --json per file and
    // the JSON lines are collected in one file.
    void parallelRecipe() {
        // Searches PATH for the parallel executable; without it the test is skipped.
        const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
        if (parallel.isEmpty())
            QSKIP("GNU parallel is not installed (apt-get install parallel; tools/deps.sh)");
        const QString folder = work.filePath(QStringLiteral("collection"));
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{QStringLiteral("one.wav"), QStringLiteral("two.wav")};
        // Each input is a fake-recognizer script that yields one segment.
        for (const QString& name : names)
            QVERIFY(testenv::writeFile(folder + QLatin1Char('/') + name,
                                       "#fake-whisper\nsegment=0,1, hi\n"));
        const QString results = work.filePath(QStringLiteral("results.jsonl"));
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Runs started by parallel get the same runtime folder that program.run supplies.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), program.runtime());
        environment.insert(QStringLiteral("CLI"), program.executable());
        environment.insert(QStringLiteral("COLLECTION"), folder);
        environment.insert(QStringLiteral("RESULTS"), results);
        shell.setProcessEnvironment(environment);
        // The -print0 and -0 pair keeps file names with spaces intact, -j2 runs two conversions at
        // once, and -q quotes the command so that {} stays one argument. Both jobs' stdout is
        // concatenated into RESULTS.
        shell.start(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("find \"$COLLECTION\" -name '*.wav' -print0 | "
                            "parallel -0 -j2 -q --will-cite \"$CLI\" convert --json --quiet "
                            "{} > \"$RESULTS\"")});
        QVERIFY(shell.waitForFinished(120000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        // trimmed drops the final newline, so the split gives one entry per JSON line.
        const QList<QByteArray> lines = testenv::readFile(results).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QStringList sources;
        for (const QByteArray& line : lines) {
            const QJsonObject job = QJsonDocument::fromJson(line).object();
            QCOMPARE(job.value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
            sources.append(QFileInfo(job.value(QStringLiteral("source")).toString()).fileName());
        }
        // Sorted because, with -j2, either job may finish first.
        sources.sort();
        QCOMPARE(sources, names);
        // With no --format or --output-dir given, each result lands beside its source as an .lrc
        // file.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/one.lrc")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/two.lrc")));
    }
};

VELTRINO_TEST_CORE_MAIN(TestCliCommands)
#include "test_cli_commands.moc"
