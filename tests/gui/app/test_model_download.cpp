// The model download against a local HTTPS repository: files, progress, settings, the error box
// and its order, redirects, certificates, stalls, concurrency and closing the window mid-way.

#include "AppFormFixture.h"
#include "ModelServer.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/DownloadCheck.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/models/SpeakerModels.h"
#include "core/platform/Curl.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// 5 MiB, that is 5 * 1024 * 1024 = 5242880 bytes. It is the default body size the server is asked
// for, and the number that appears in every remote path.
constexpr qint64 FiveMB = 5 * 1024 * 1024;
// Each wait in these tests passes this value, so a download that hangs fails its test after 30
// seconds instead of blocking the run.
constexpr int Patience = 30000; // ms any download of these tests may take at most

// What the window showed when a message box came up.
struct WindowAtBox {
    // The status line text at the moment the box appeared.
    QString status;
    bool buttonEnabled = false;
    bool barVisible = false;
    // How many busy cursors the scripted dialogs still had pushed when the box came up; 0 means
    // the window had already gone idle.
    int busyDepth = 0;
};

// The scripted dialogs, noting the window's state at each message box.
class BoxWatchingDialogs final : public platform::IDialogs {
public:
    // Keeps references only, so both the inner dialogs and the form must outlive the watcher;
    // DownloadWindow's member order and destructor keep to that.
    BoxWatchingDialogs(ScriptedDialogs& inner, TAppForm& form) : FInner(inner), FForm(form) {}
    QList<WindowAtBox> atBox;
    // Runs while a box is up, as a user acting during it would.
    std::function<void()> whileBoxUp;

    // Records the window's state before doing anything else, so the record shows what the user saw
    // as the box opened, not after the hook ran.
    void messageBox(const QString& text, const QString& caption, int flags) override {
        atBox.append({FForm.StatusText(), FForm.Button1->isEnabled(),
                      FForm.ProgressBar1->isVisible(), FInner.busyDepth});
        // The hook runs before the box is forwarded, which lets a test act while the failure is
        // still being reported.
        if (whileBoxUp)
            whileBoxUp();
        FInner.messageBox(text, caption, flags);
    }
    // All calls other than messageBox pass straight through to the inner dialogs unchanged.
    int captionedMessageDialog(const QString& m, platform::DialogKind k, const QStringList& c,
                               const QString& t) override {
        return FInner.captionedMessageDialog(m, k, c, t);
    }
    void showException(const QString& message) override { FInner.showException(message); }
    QStringList openFiles(const QString& t, const QString& f, const QString& e) override {
        return FInner.openFiles(t, f, e);
    }
    QStringList pickFolders(const QString& t, const QString& o, bool m) override {
        return FInner.pickFolders(t, o, m);
    }
    void pushBusyCursor() override { FInner.pushBusyCursor(); }
    void popBusyCursor() override { FInner.popBusyCursor(); }

private:
    ScriptedDialogs& FInner;
    TAppForm& FForm;
};

// A main window with the box watcher installed, and a record of the progress bar's values.
class DownloadWindow {
public:
    // Members are built in declaration order: the fixture first, then the form it creates, then
    // the watcher that needs both. Reordering these fields would hand the watcher an unbuilt form.
    AppFormFixture fx;
    TAppForm& form;
    BoxWatchingDialogs watcher;
    // Every value the progress bar emitted, in order, including the final reset.
    QList<int> barValues;

    DownloadWindow() : form(fx.create()), watcher(fx.scripted.dialogs, form) {
        // From here on, all dialog calls made by the program go through the watcher.
        platform::setDialogs(&watcher);
        // The form is the connection's context, so the lambda is disconnected when the form is
        // destroyed and never appends to a dead list.
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, &form,
                         [this](int value) { barValues.append(value); });
    }
    ~DownloadWindow() {
        fx.form.reset(); // stops what still runs while the watcher is alive
        // Only after the form is gone are the plain scripted dialogs put back, so no late call
        // reaches a watcher whose form no longer exists.
        platform::setDialogs(&fx.scripted.dialogs);
    }

    ScriptedDialogs& dialogs() { return fx.scripted.dialogs; }
    // DataFolder() is joined by simple concatenation, so it is expected to end with a separator.
    QString dataPath(const QString& name) const { return form.DataFolder() + name; }
    QByteArray contents(const QString& name) const {
        QFile f(dataPath(name));
        // A missing or unreadable file gives an empty array, so a comparison with a model body
        // fails instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool waitUntilEnded() {
        // qWaitFor runs the event loop while it polls, so download callbacks are delivered. It
        // returns false once Patience runs out.
        return QTest::qWaitFor([this] { return form.RunningDownloads() == 0; }, Patience);
    }
    QString modelNameSetting() {
        // A missing key reads as an empty string, which the failure checks expect.
        return form.Settings().ReadString(settings::Section, settings::ModelName.name, {});
    }
};

// Sets a file's modification time, as an older lock would have it.
bool setModified(const QString& path, const QDateTime& when) {
    // setFileTime works only on an open file, so the file is opened for read and write. The
    // function returns false if either step fails.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

QString statusOf(const char* text, const QString& name) {
    // Fills in the %s of a status template, for example "Downloading %s..." with "ggml-small.bin"
    // gives "Downloading ggml-small.bin...".
    return QString::fromLatin1(text).replace(QStringLiteral("%s"), name);
}

// A mode that redirects n times before it serves the body in the given way.
QString redirected(int n, const QString& mode) {
    // For example redirected(2, "fixed") gives "redirect-redirect-fixed"; each redirect hop
    // presumably removes one prefix.
    return QStringLiteral("redirect-").repeated(n) + mode;
}
// The modes requested along such a chain, first to last.
QStringList chain(int n, const QString& mode) {
    QStringList modes;
    // Counts down from n to 0, so the list runs from the first request to the last. For example
    // chain(1, "fixed") gives {"redirect-fixed", "fixed"}.
    for (int i = n; i >= 0; --i)
        modes.append(redirected(i, mode));
    return modes;
}

} // namespace

// One server is started for the whole suite. init() clears its record before each test, so
// requests() holds only the current test's traffic.
class TestModelDownload : public QObject {
    Q_OBJECT
    ModelServer server;

    void serve(const QString& mode, qint64 size = FiveMB) {
        // Points the program's model repository at the server, with the mode and the body size
        // built into the address.
        setModelBaseUrlForTests(server.baseUrl(mode, size));
    }
    // The address the server sees for a model file.
    static QString remotePath(const QString& mode, const QString& remote, qint64 size = FiveMB) {
        // For example remotePath("hold", "ggml-large-v3.bin") gives
        // "/hold/5242880/resolve/main/ggml-large-v3.bin".
        return QStringLiteral("/%1/%2/resolve/main/%3").arg(mode).arg(size).arg(remote);
    }

    // What every failed download leaves: status, one error box after the window went idle, no
    // model, nothing saved, the window idle again.
    static void verifyFailure(DownloadWindow& w, const QString& model, const QString& message,
                              const QString& address) {
        // The checks against the watcher's record below prove the window was already idle when the
        // box opened. The later checks show that it stayed idle.
        QCOMPARE(w.form.StatusText(), QStringLiteral("Download failed!"));
        QCOMPARE(w.dialogs().boxes.size(), 1);
        const RecordedBox& box = w.dialogs().boxes.first();
        QCOMPARE(box.caption, QStringLiteral("ERROR"));
        QCOMPARE(box.flags, 16);
        QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
        // The box text must end with two carriage returns followed by the address of the last
        // request. That lets the failing redirect rows show where the chain stopped.
        QVERIFY2(box.text.endsWith(QStringLiteral("\r\r") + address), qPrintable(box.text));
        QCOMPARE(w.watcher.atBox.size(), 1);
        QCOMPARE(w.watcher.atBox.first().status, QStringLiteral("Download failed!"));
        QVERIFY(w.watcher.atBox.first().buttonEnabled);
        QVERIFY(!w.watcher.atBox.first().barVisible);
        QCOMPARE(w.watcher.atBox.first().busyDepth, 0);
        // The model must not exist under its final name, so a failure never installs a partial
        // file.
        QVERIFY(!QFile::exists(w.dataPath(model)));
        QCOMPARE(w.modelNameSetting(), QString());
        QCOMPARE(w.fx.scripted.shell.beeps, 0);
        QVERIFY(w.form.Button1->isEnabled());
        QVERIFY(w.form.ProgressBar1->isHidden());
        QCOMPARE(w.dialogs().busyDepth, 0);
    }

private Q_SLOTS:
    void initTestCase() {
        // The server's own error message is printed when it does not start, because every test
        // depends on it.
        QVERIFY2(server.start(QStringLiteral(VELTRINO_MODEL_SERVER)), qPrintable(server.error()));
    }
    void init() {
        server.clear();
        // The server's bodies are not the real models: no published sums unless a test sets one.
        setPublishedSha1Overrides(QHash<QString, QString>{});
        // Makes the program accept the local server's certificate. The untrusted-certificate row
        // clears it for its own run only, since init restores it.
        platform::setExtraCaFile(server.caFile());
        // Clears any timeouts a previous test set.
        setDownloadTimeoutsForTests({});
    }
    void cleanupTestCase() {
        setPublishedSha1Overrides(std::nullopt);
        setModelBaseUrlForTests({});
        platform::setExtraCaFile({});
        setDownloadTimeoutsForTests({});
    }

    void largeModelLandsUnderItsLocalName() {
        DownloadWindow w;
        serve(QStringLiteral("hold"));
        // The full local path is passed; the program picks the remote file from the local name.
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-large.bin")));
        // Checked before any event loop turn, so the button is disabled and the busy cursor is
        // pushed as soon as the call returns.
        QVERIFY(!w.form.Button1->isEnabled());
        QCOMPARE(w.dialogs().busyDepth, 1);

        // Half the body has arrived and the server holds the rest.
        QTRY_COMPARE_WITH_TIMEOUT(w.form.ProgressBar1->value(), 50, Patience);
        QCOMPARE(w.form.StatusText(), statusOf("Downloading %s...", "ggml-large.bin"));
        QVERIFY(w.form.ProgressBar1->isVisible());
        QCOMPARE(w.form.ProgressBar1->maximum(), 100);
        QVERIFY(!w.form.Button1->isEnabled());
        QVERIFY(!QFile::exists(w.dataPath(QStringLiteral("ggml-large.bin"))));
        // Data goes to a ".part" file next to the model until the download completes.
        QVERIFY(QFile::exists(w.dataPath(QStringLiteral("ggml-large.bin.part"))));

        // The server is released under the remote name: the local name "ggml-large.bin" is fetched
        // as "ggml-large-v3.bin", as the request path checked below confirms.
        server.release(QStringLiteral("ggml-large-v3.bin"));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-large.bin")), ModelServer::body(FiveMB));
        QVERIFY(!QFile::exists(w.dataPath(QStringLiteral("ggml-large.bin.part"))));
        // The remote name never appears on disk.
        QVERIFY(!QFile::exists(w.dataPath(QStringLiteral("ggml-large-v3.bin"))));
        QCOMPARE(w.form.StatusText(), statusOf("Successfully downloaded: %s", "ggml-large.bin"));
        QCOMPARE(w.modelNameSetting(), QStringLiteral("ggml-large.bin"));
        QVERIFY(w.fx.settingsBytes().contains("ModelName=ggml-large.bin"));
        QVERIFY(w.barValues.contains(100));
        QVERIFY(
            std::is_sorted(w.barValues.begin(), w.barValues.indexOf(100) + w.barValues.begin()));
        QVERIFY(w.form.ProgressBar1->isHidden());
        QCOMPARE(w.form.ProgressBar1->value(), 0);
        QVERIFY(w.form.Button1->isEnabled());
        QCOMPARE(w.dialogs().busyDepth, 0);
        // A success beeps once; the failure checks expect zero beeps.
        QCOMPARE(w.fx.scripted.shell.beeps, 1);
        QVERIFY(w.dialogs().boxes.isEmpty());

        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0][QStringLiteral("path")].toString(),
                 remotePath(QStringLiteral("hold"), QStringLiteral("ggml-large-v3.bin")));
        // No ".part" existed before, so the first request asks for the whole file.
        QVERIFY(requests[0][QStringLiteral("range")].isNull());
        // No user agent of our own: libcurl sends none unless told.
        QVERIFY(requests[0][QStringLiteral("user_agent")].isNull());
        QVERIFY(requests[0][QStringLiteral("accept_encoding")].toString().contains(
            QStringLiteral("gzip")));
    }

    void chunkedBodyKeepsTheMarquee() {
        DownloadWindow w;
        serve(QStringLiteral("holdchunked"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-medium.bin")));
        const QString part = w.dataPath(QStringLiteral("ggml-medium.bin.part"));
        // Waits until roughly half the body is on disk. The check allows the ".part" to be up to
        // 65536 bytes short of half: 2621440 - 65536 = 2555904 bytes.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() >= FiveMB / 2 - 65536, Patience);
        QVERIFY(w.form.ProgressBar1->isVisible());
        QCOMPARE(w.form.ProgressBar1->minimum(), 0);
        // A range of 0 to 0 makes a QProgressBar show a busy indicator. A chunked body announces
        // no total length, so no percentage can be computed.
        QCOMPARE(w.form.ProgressBar1->maximum(), 0);
        server.release(QStringLiteral("ggml-medium.bin"));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-medium.bin")), ModelServer::body(FiveMB));
        // Only the reset at the end moved the bar.
        for (const int value : w.barValues)
            QVERIFY(value <= 0);
        QCOMPARE(w.form.StatusText(), statusOf("Successfully downloaded: %s", "ggml-medium.bin"));
    }

    void bodiesAreStoredAsSent_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("requestedModes");
        // The file on disk must equal the uncompressed body.
        QTest::newRow("gzip-encoded, stored inflated") << "gzip" << QStringList{"gzip"};
        QTest::newRow("one redirect followed")
            << "redirect-fixed" << QStringList{"redirect-fixed", "fixed"};
        // Nine hops are still followed; the "ten redirects" row below fails one hop later.
        QTest::newRow("nine redirects followed")
            << redirected(9, QStringLiteral("fixed")) << chain(9, QStringLiteral("fixed"));
    }
    void bodiesAreStoredAsSent() {
        QFETCH(QString, mode);
        QFETCH(QStringList, requestedModes);
        DownloadWindow w;
        serve(mode);
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        // The text of the first box, if any, is printed so an unexpected failure explains itself.
        QVERIFY2(w.dialogs().boxes.isEmpty(), qPrintable(w.dialogs().boxes.value(0).text));
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        QVERIFY(w.barValues.contains(100));
        QStringList paths;
        for (const QJsonObject& request : server.requests())
            paths.append(request[QStringLiteral("path")].toString());
        QStringList expected;
        for (const QString& m : requestedModes)
            expected.append(remotePath(m, QStringLiteral("ggml-small.bin")));
        // Checks both how many requests were made and their order, so any extra or skipped hop
        // fails the test.
        QCOMPARE(paths, expected);
    }

    void failuresShowTheReasonAndTheAddress_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trustOurCa");
        QTest::addColumn<QString>("message");
        // The box reports the address of the last request, which differs from the starting mode
        // for redirect rows.
        QTest::addColumn<QString>("finalMode"); // the mode of the address in the box
        QTest::addColumn<bool>("blockPart");    // a folder stands where the .part file goes
        QTest::newRow("404") << "notfound"
                             << "127.0.0.1" << true << "The server answered: 404 Not Found"
                             << "notfound" << false;
        QTest::newRow("redirect, then 404")
            << "redirect-notfound"
            << "127.0.0.1" << true << "The server answered: 404 Not Found"
            << "notfound" << false;
        QTest::newRow("redirect, then drop")
            << "redirect-drop"
            << "127.0.0.1" << true << "transfer closed with 2621440 bytes remaining to read"
            << "drop" << false;
        QTest::newRow("a web page instead of a model")
            << "page"
            << "127.0.0.1" << true << "The server did not send a speech model file."
            << "page" << false;
        QTest::newRow("read stall") << "stall"
                                    << "127.0.0.1" << true << "No data arrived for 1.5 seconds."
                                    << "stall" << false;
        QTest::newRow("untrusted certificate") << "fixed"
                                               << "127.0.0.1" << false << "SSL certificate problem"
                                               << "fixed" << false;
        QTest::newRow("certificate for another host")
            << "fixed"
            << "localhost" << true << "SSL: no alternative certificate subject name"
            << "fixed" << false;
        // Starting ten redirects deep, nine are followed, which leaves the client at
        // redirect-fixed. That is the address the box must name.
        QTest::newRow("ten redirects")
            << redirected(10, QStringLiteral("fixed")) << "127.0.0.1" << true
            << "The server redirected the download more than 9 times."
            << redirected(1, QStringLiteral("fixed")) << false;
        // The expected text ends with a space because the path follows it in the message.
        QTest::newRow(".part cannot be created") << "fixed"
                                                 << "127.0.0.1" << true << "Cannot create the file "
                                                 << "fixed" << true;
    }

    void failuresShowTheReasonAndTheAddress() {
        QFETCH(QString, mode);
        QFETCH(QString, host);
        QFETCH(bool, trustOurCa);
        QFETCH(QString, message);
        QFETCH(QString, finalMode);
        QFETCH(bool, blockPart);
        // Only this row drops the trust in the server's CA. init() puts it back for the next test.
        if (!trustOurCa)
            platform::setExtraCaFile({});
        // Short timeouts keep the stall row to about 1.5 seconds instead of the default.
        setDownloadTimeoutsForTests({10000, 1500});
        DownloadWindow w;
        // The host is a parameter so the "localhost" row can reach the server under a name its
        // certificate does not carry.
        setModelBaseUrlForTests(server.baseUrl(mode, FiveMB, host));
        if (blockPart)
            QVERIFY(QDir().mkpath(w.dataPath(QStringLiteral("ggml-small.bin.part/inside"))));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        // The expected address is built from the final mode, not the starting one.
        const QString address = server.baseUrl(finalMode, FiveMB, host) +
                                QStringLiteral("/resolve/main/ggml-small.bin");
        verifyFailure(w, QStringLiteral("ggml-small.bin"), message, address);
    }

    // A cut leaves the ".part"; the next download asks only for the rest when the server can
    // send it, and takes the whole body when it cannot or the file changed.
    void aCutDownloadResumes_data() {
        QTest::addColumn<QString>("secondMode");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("range honoured") << "fixed" << true;
        QTest::newRow("server ignores ranges") << "norange" << false;
        QTest::newRow("file changed since") << "changed" << false;
    }
    void aCutDownloadResumes() {
        QFETCH(QString, secondMode);
        QFETCH(bool, resumed);
        DownloadWindow w;
        const QString part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
        serve(QStringLiteral("drop"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.dialogs().boxes.size(), 1);
        // The size of what survived the drop; the resume request must start exactly here.
        const qint64 kept = QFileInfo(part).size();
        QVERIFY(kept > 0 && kept < FiveMB);
        QVERIFY(!QFile::exists(w.dataPath(QStringLiteral("ggml-small.bin"))));
        // Cleared so the check at the end sees only the second download's bar.
        w.barValues.clear();

        serve(secondMode);
        // A published sum for the full body makes the second download verify its result whether it
        // resumed or started over, so a wrongly joined file would fail.
        setPublishedSha1Overrides(QHash<QString, QString>{
            {QStringLiteral("ggml-small.bin"),
             QString::fromLatin1(
                 QCryptographicHash::hash(ModelServer::body(FiveMB), QCryptographicHash::Sha1)
                     .toHex())}});
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        // The list was not cleared, so a count still at 1 means the second download raised no box
        // of its own.
        QCOMPARE(w.dialogs().boxes.size(), 1);
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        QVERIFY(!QFile::exists(part));
        // The ".meta" file that went with the ".part" is removed together with it on success.
        QVERIFY(!QFile::exists(part + QStringLiteral(".meta")));
        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        // The resume asks from the first missing byte. For example, if 2621440 bytes were kept,
        // the header is "bytes=2621440-".
        QCOMPARE(requests[1][QStringLiteral("range")].toString(),
                 QStringLiteral("bytes=%1-").arg(kept));
        // The validator saved from the first response is sent back. That lets the "changed" server
        // answer with the whole file instead of the rest.
        QCOMPARE(requests[1][QStringLiteral("if_range")].toString(), QStringLiteral("\"v1\""));
        // A resumed bar starts from what was there already.
        if (resumed)
            QVERIFY2(!w.barValues.isEmpty() && w.barValues.first() >= kept * 100 / FiveMB,
                     qPrintable(QString::number(w.barValues.value(0))));
    }

    void aStalePartStartsAfresh() {
        DownloadWindow w;
        const QString part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
        serve(QStringLiteral("drop"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        // Without a non-empty part, the check at the end could not tell a fresh start from a
        // resume.
        QVERIFY(QFileInfo(part).size() > 0);
        // Begun 31 days ago: too old to trust.
        QFile old(part);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-31),
                                QFileDevice::FileModificationTime));
        old.close();
        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        // A Range header would mean the old part was trusted; its absence shows the download
        // started over.
        QVERIFY(server.requests().last()[QStringLiteral("range")].isNull());
    }

    void aPartTheServerCannotContinueStartsOver_data() {
        QTest::addColumn<QByteArray>("partBody");
        // Complete already (the window closed before the rename): the server has nothing left.
        QTest::newRow("complete part") << ModelServer::body(FiveMB);
        // Longer than the file: a range from its end is refused the same way.
        QTest::newRow("longer part") << ModelServer::body(FiveMB) + QByteArray(100, 'x');
    }
    void aPartTheServerCannotContinueStartsOver() {
        QFETCH(QByteArray, partBody);
        DownloadWindow w;
        const QString part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
        // Both the ".part" and a ".meta" with a validator are written by hand, so the program will
        // try to resume without a first download.
        QVERIFY(testenv::writeFile(part, partBody));
        QVERIFY(testenv::writeFile(part + QStringLiteral(".meta"), "ETag: \"v1\""));
        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QVERIFY2(w.dialogs().boxes.isEmpty(), qPrintable(w.dialogs().boxes.value(0).text));
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        // The first attempt asks from the end of the part. For the complete part that is
        // "bytes=5242880-", which the server cannot satisfy.
        QCOMPARE(requests[0][QStringLiteral("range")].toString(),
                 QStringLiteral("bytes=%1-").arg(partBody.size()));
        // After the refusal, the second request takes the whole file again.
        QVERIFY(requests[1][QStringLiteral("range")].isNull());
    }

    void aPartThatIsNoModelIsNotResumed() {
        DownloadWindow w;
        const QString part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
        // A mirror that answers with a page: refused, and nothing of it is kept to continue.
        serve(QStringLiteral("page"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.dialogs().boxes.size(), 1);
        QVERIFY2(w.dialogs().boxes.first().text.startsWith(
                     QStringLiteral("The server did not send a speech model file.")),
                 qPrintable(w.dialogs().boxes.first().text));
        // QFileInfo reports 0 for a file that is missing as well as for an empty one, so both
        // outcomes pass.
        QCOMPARE(QFileInfo(part).size(), 0);
        QVERIFY(!QFile::exists(part + QStringLiteral(".meta")));

        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        // The next download asks for the whole file.
        QVERIFY(server.requests().last()[QStringLiteral("range")].isNull());
    }

    void aModelAnotherProgramDownloadsIsLeftToIt() {
        DownloadWindow w;
        const QString model = w.dataPath(QStringLiteral("ggml-small.bin"));
        // A 1000-byte part that must survive untouched, which proves the program neither resumed
        // nor truncated it.
        QVERIFY(testenv::writeFile(model + QStringLiteral(".part"), ModelServer::body(1000)));
        // What another window or veltrino-cli holds while it downloads the model. Its program
        // runs on this machine: however old the lock, it stands.
        const QString lockFile = model + QStringLiteral(".part.lock");
        QLockFile other(lockFile);
        // A timeout of 0 means the lock is taken without waiting. It is held by this test process
        // until unlock().
        QVERIFY(other.tryLock(0));
        // Two hours old. The lock still stands because its holder is a live process on this
        // machine. Compare the two-hour row for a foreign host below, where age decides.
        QVERIFY(setModified(lockFile, QDateTime::currentDateTime().addSecs(-2 * 3600)));
        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(model);
        QVERIFY(w.waitUntilEnded());
        verifyFailure(w, QStringLiteral("ggml-small.bin"),
                      QDir::toNativeSeparators(model) +
                          QStringLiteral(" is being downloaded by another program."),
                      server.baseUrl(QStringLiteral("fixed"), FiveMB) +
                          QStringLiteral("/resolve/main/ggml-small.bin"));
        const QString text = w.dialogs().boxes.first().text;
        // The holder named in the box is this very process, since the test itself took the lock.
        QVERIFY2(text.contains(QDir::toNativeSeparators(lockFile)) &&
                     text.contains(
                         QStringLiteral("process %1 on ").arg(QCoreApplication::applicationPid())),
                 qPrintable(text));
        // No request reached the server: the lock is checked before any network access.
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(testenv::readFile(model + QStringLiteral(".part")), ModelServer::body(1000));
        // Once it has finished, the model can be downloaded here again.
        other.unlock();
        // Cleared so that a box from the second attempt would not be hidden behind the first one.
        w.dialogs().boxes.clear();
        w.form.DownloadModelFile(model);
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
    }

    // A data folder shared between machines: the program that holds a lock made on another
    // machine cannot be asked, so the lock's age decides. A running download refreshes it.
    void aLockFromAnotherMachine_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("refreshed ten minutes ago") << 10 << false;
        QTest::newRow("untouched for two hours") << 120 << true;
    }
    void aLockFromAnotherMachine() {
        QFETCH(int, minutes);
        QFETCH(bool, taken);
        DownloadWindow w;
        const QString model = w.dataPath(QStringLiteral("ggml-small.bin"));
        const QString lockFile = model + QStringLiteral(".part.lock");
        // As QLockFile writes it there: process, program, host, machine id, boot id.
        QVERIFY(testenv::writeFile(lockFile, "4242\nveltrino-cli\nfar.example\n"
                                             "0123456789abcdef0123456789abcdef\nboot\n"));
        // The lock is backdated by 60 * minutes seconds. For example, 10 minutes gives 600 seconds
        // ago.
        QVERIFY(setModified(lockFile, QDateTime::currentDateTime().addSecs(-60 * minutes)));
        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(model);
        QVERIFY(w.waitUntilEnded());
        if (taken) {
            QVERIFY2(w.dialogs().boxes.isEmpty(), qPrintable(w.dialogs().boxes.value(0).text));
            QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
            // A lock taken over this way is released and removed once the download ends.
            QVERIFY(!QFile::exists(lockFile));
            return;
        }
        QCOMPARE(w.dialogs().boxes.size(), 1);
        const QString text = w.dialogs().boxes.first().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(lockFile)) &&
                     text.contains(QStringLiteral("process 4242 on far.example")),
                 qPrintable(text));
        QVERIFY(server.requests().isEmpty());
        // A lock that was honoured is left in place for its owner.
        QVERIFY(QFile::exists(lockFile));
    }

    // A version the server named with a control character in it is neither kept nor sent back
    // in If-Range, where a bare CR would start a header of the server's choosing.
    void aValidatorWithAControlCharacterIsNeverSentBack_data() {
        QTest::addColumn<bool>("fromServer");
        QTest::newRow("sent by the server") << true;
        QTest::newRow("kept by an older version") << false;
    }
    void aValidatorWithAControlCharacterIsNeverSentBack() {
        QFETCH(bool, fromServer);
        DownloadWindow w;
        const QString model = w.dataPath(QStringLiteral("ggml-small.bin"));
        const QString part = model + QStringLiteral(".part");
        if (fromServer) {
            serve(QStringLiteral("crtag"));
            w.form.DownloadModelFile(model);
            QVERIFY(w.waitUntilEnded());
            // The crtag mode also cuts the body, which leaves a ".part" and a ".meta" to resume
            // from.
            QCOMPARE(w.dialogs().boxes.size(), 1); // the cut
            QVERIFY(QFileInfo(part).size() > 0);
            const QByteArray kept = testenv::readFile(part + QStringLiteral(".meta"));
            QVERIFY2(!kept.contains('\r'), kept.constData());
            // Clearing boxes and server records makes the checks below count only the second
            // download.
            w.dialogs().boxes.clear();
            server.clear();
        } else {
            // Half a body with a ".meta" whose validator hides a second header after a bare CR.
            QVERIFY(testenv::writeFile(part, ModelServer::body(FiveMB).left(FiveMB / 2)));
            QVERIFY(testenv::writeFile(part + QStringLiteral(".meta"),
                                       "ETag: \"v1\"\rX-Injected: yes"));
        }
        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(model);
        QVERIFY(w.waitUntilEnded());
        QVERIFY2(w.dialogs().boxes.isEmpty(), qPrintable(w.dialogs().boxes.value(0).text));
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        const QList<QJsonObject> requests = server.requests();
        // Exactly one request, and none of it resumed: the part is discarded instead of being
        // joined to.
        QCOMPARE(requests.size(), 1);
        QVERIFY2(!requests[0][QStringLiteral("header_names")].toArray().contains(
                     QStringLiteral("X-Injected")),
                 QJsonDocument(requests[0]).toJson().constData());
        // Nothing vouches for the part: it starts over.
        QVERIFY(requests[0][QStringLiteral("if_range")].isNull());
        QVERIFY(requests[0][QStringLiteral("range")].isNull());
    }

    void aDamagedDownloadInstallsNothing() {
        DownloadWindow w;
        serve(QStringLiteral("fixed"));
        // A sum that cannot match the body, so the check after the download must fail.
        const QString published = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        setPublishedSha1Overrides(
            QHash<QString, QString>{{QStringLiteral("ggml-small.bin"), published}});
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        // The sum of what actually arrived, which the box must show next to the published one.
        const QString received = QString::fromLatin1(
            QCryptographicHash::hash(ModelServer::body(FiveMB), QCryptographicHash::Sha1).toHex());
        verifyFailure(w, QStringLiteral("ggml-small.bin"),
                      QStringLiteral("The downloaded file is damaged"),
                      server.baseUrl(QStringLiteral("fixed"), FiveMB) +
                          QStringLiteral("/resolve/main/ggml-small.bin"));
        const QString text = w.dialogs().boxes.first().text;
        QVERIFY2(text.contains(published) && text.contains(received), qPrintable(text));
        // Unlike a cut download, a damaged one keeps no ".part" to resume from.
        QVERIFY(!QFile::exists(w.dataPath(QStringLiteral("ggml-small.bin.part"))));
    }

    // A speaker model is an ONNX file: a body that is not one (here a speech model) is refused
    // like any other wrong body, into its own folder under the data folder.
    void aSpeakerModelMustBeOnnx() {
        DownloadWindow w;
        // The server sends a speech model's body under a name that is not ONNX.
        const QString address = server.baseUrl(QStringLiteral("fixed"), FiveMB) +
                                QStringLiteral("/resolve/main/model.bin");
        // An explicit address and target, instead of a model name resolved through the catalogue.
        w.form.DownloadFileTo(address,
                              w.dataPath(QStringLiteral("speakers/segmentation-3.0.onnx")));
        QVERIFY(w.waitUntilEnded());
        verifyFailure(w, QStringLiteral("speakers/segmentation-3.0.onnx"),
                      QStringLiteral("The server did not send a speaker model file."), address);
        // The "speakers" folder is created before the download and stays after the failure.
        QVERIFY(QFileInfo(w.dataPath(QStringLiteral("speakers"))).isDir());
    }

    void aCancelledDownloadKeepsItsPartAndResumes() {
        DownloadWindow w;
        const QString part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
        serve(QStringLiteral("hold"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        // Waits until the transfer is halfway and held, so the cancel lands mid-transfer.
        QTRY_COMPARE_WITH_TIMEOUT(w.form.ProgressBar1->value(), 50, Patience);
        QVERIFY(w.form.CancelDownload1->isVisible());
        QElapsedTimer cancelling;
        cancelling.start();
        w.form.CancelDownload1->click();
        QVERIFY(w.waitUntilEnded());
        const qint64 took = cancelling.elapsed();
        // The server is released only after the download ended, so the hold could not have ended
        // it. Only the cancel did.
        server.release(QStringLiteral("ggml-small.bin"));
        // Cancelling must end the download within one second even while the server sends nothing.
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(w.form.StatusText(), QStringLiteral("Download cancelled."));
        QVERIFY(w.dialogs().boxes.isEmpty());
        QVERIFY(w.form.CancelDownload1->isHidden());
        const qint64 kept = QFileInfo(part).size();
        // At least the half that had arrived is kept for the resume.
        QVERIFY(kept >= FiveMB / 2);

        serve(QStringLiteral("fixed"));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        const QList<QJsonObject> requests = server.requests();
        // The resume starts exactly where the cancelled part ended.
        QCOMPARE(requests.last()[QStringLiteral("range")].toString(),
                 QStringLiteral("bytes=%1-").arg(kept));
    }

    void aMirrorFromTheSettingsIsUsed() {
        // Clears the address set for tests, so the address from the settings takes effect.
        setModelBaseUrlForTests({});
        // Clears the mirror when the test leaves, including through a failed QVERIFY, so later
        // tests do not inherit it.
        const auto noMirror = qScopeGuard([] { setModelBaseUrl({}); });
        AppFormFixture probe;
        const QString mirror = server.baseUrl(QStringLiteral("fixed"), FiveMB);
        // The settings are written before the form is created, in INI form with CRLF line ends.
        probe.writeSettings("[Settings]\r\nModelRepository=" + mirror.toUtf8() + "\r\n");
        TAppForm& form = probe.create();
        QCOMPARE(ModelDownloadUrl(QStringLiteral("ggml-small.bin")),
                 mirror + QStringLiteral("/resolve/main/ggml-small.bin"));
        // No box at startup means the mirror was accepted.
        QVERIFY(probe.scripted.dialogs.boxes.isEmpty());
        form.DownloadModelFile(form.DataFolder() + QStringLiteral("ggml-small.bin"));
        // This test has no DownloadWindow, so it waits on the form directly.
        QVERIFY(QTest::qWaitFor([&] { return form.RunningDownloads() == 0; }, Patience));
        QVERIFY(QFile::exists(form.DataFolder() + QStringLiteral("ggml-small.bin")));
        // The single request shows the download went to the mirror, since no other address points
        // at the server.
        QCOMPARE(server.requests().size(), 1);
    }

    void aMirrorThatIsNotHttpsIsRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http") << "http://mirror.example/whisper";
        QTest::newRow("not an address") << "mirror example";
        QTest::newRow("no host") << "https:///whisper";
        QTest::newRow("file") << "file:///srv/models";
    }
    void aMirrorThatIsNotHttpsIsRefused() {
        QFETCH(QString, address);
        setModelBaseUrlForTests({});
        AppFormFixture probe;
        probe.writeSettings("[Settings]\r\nModelRepository=" + address.toUtf8() + "\r\n");
        probe.create();
        // An unusable mirror is reported once when the form is created, naming both the https
        // requirement and the rejected value.
        QCOMPARE(probe.scripted.dialogs.boxes.size(), 1);
        QVERIFY(probe.scripted.dialogs.boxes.first().text.contains(QStringLiteral("https")));
        QVERIFY(probe.scripted.dialogs.boxes.first().text.contains(address));
        // After the refusal, the repository falls back to the built-in default.
        QCOMPARE(ModelBaseUrl(), DefaultModelBaseUrl());
    }

    void modelsWithoutAddressStartNoRequest_data() {
        QTest::addColumn<QString>("path"); // relative to the program folder
        QTest::newRow("base model") << "whisper/ggml-base.bin";
        QTest::newRow("unknown model") << "ggml-tiny.bin";
    }
    void modelsWithoutAddressStartNoRequest() {
        QFETCH(QString, path);
        DownloadWindow w;
        serve(QStringLiteral("fixed"));
        // A known status, so any change by the refused download would show.
        w.form.SetStatusText(QStringLiteral("Ready"));
        w.form.DownloadModelFile(w.fx.programFolder() + path);
        // Unlike a present model or an empty name, these calls do push the busy cursor once before
        // finding no address.
        QCOMPARE(w.dialogs().busyPushes, 1);
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.dialogs().busyDepth, 0);
        QVERIFY(w.form.Button1->isEnabled());
        QCOMPARE(w.form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(w.dialogs().boxes.isEmpty());
        QVERIFY(server.requests().isEmpty());
        QVERIFY(w.form.ProgressBar1->isHidden());
    }

    void nothingStartsForAPresentModelOrAnEmptyName() {
        DownloadWindow w;
        serve(QStringLiteral("fixed"));
        QFile present(w.dataPath(QStringLiteral("ggml-small.bin")));
        // An empty file counts as present: nothing is downloaded over it.
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        w.form.DownloadModelFile(present.fileName());
        // The data folder with no file name, and then one made of spaces, both count as an empty
        // name.
        w.form.DownloadModelFile(w.form.DataFolder());
        w.form.DownloadModelFile(w.form.DataFolder() + QStringLiteral("  "));
        // None of the three calls pushes a busy cursor, so each returns before any work starts.
        QCOMPARE(w.dialogs().busyPushes, 0);
        QCOMPARE(w.form.RunningDownloads(), 0);
        QVERIFY(w.form.Button1->isEnabled());
    }

    void aModelDownloadsOnceAndTheButtonWaitsForTheLast() {
        DownloadWindow w;
        serve(QStringLiteral("hold"));
        const QString small = w.dataPath(QStringLiteral("ggml-small.bin"));
        const QString medium = w.dataPath(QStringLiteral("ggml-medium.bin"));
        w.form.DownloadModelFile(small);
        // The refusal does not push the busy cursor again, as the count of 1 shows.
        w.form.DownloadModelFile(small); // refused: it is already on its way
        QCOMPARE(w.dialogs().busyPushes, 1);
        QCOMPARE(w.form.RunningDownloads(), 1);
        w.form.DownloadModelFile(medium);
        QCOMPARE(w.form.RunningDownloads(), 2);
        // Waits until both requests have reached the server, so releasing one cannot race its
        // start.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, Patience);

        server.release(QStringLiteral("ggml-medium.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(w.form.RunningDownloads() == 1, Patience);
        QVERIFY(QFile::exists(medium));
        // The window stays busy while the small model still runs; only the last download ending
        // frees it.
        QVERIFY(!w.form.Button1->isEnabled());
        QVERIFY(w.form.ProgressBar1->isVisible());
        QCOMPARE(w.dialogs().busyDepth, 1);

        server.release(QStringLiteral("ggml-small.bin"));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        QVERIFY(w.form.Button1->isEnabled());
        QVERIFY(w.form.ProgressBar1->isHidden());
        QCOMPARE(w.dialogs().busyDepth, 0);
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(w.dialogs().boxes.isEmpty());
    }

    void aModelIsNotStartedAgainWhileItsFailedDownloadWindsDown() {
        // The failure's box is up: the first download's interface side has ended, its thread
        // has not. Asking for the same model again then starts nothing.
        setDownloadTimeoutsForTests({10000, 1500});
        DownloadWindow w;
        // An address expected to fail at connect, so the failure box comes up quickly.
        setModelBaseUrlForTests(QStringLiteral("https://127.0.0.1:1"));
        const QString model = w.dataPath(QStringLiteral("ggml-small.bin"));
        int runningDuringBox = -1;
        w.watcher.whileBoxUp = [&] {
            w.form.DownloadModelFile(model);
            // Recorded during the box: 1 means the first download still counted and the second
            // call added nothing.
            runningDuringBox = w.form.RunningDownloads();
        };
        w.form.DownloadModelFile(model);
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(runningDuringBox, 1);
        // Only one failure box, so the second request never ran a download of its own.
        QCOMPARE(w.watcher.atBox.size(), 1);
        QVERIFY(w.form.Button1->isEnabled());
        QCOMPARE(w.dialogs().busyDepth, 0);
    }

    void aFailedRenameRemovesThePartWithoutABox() {
        DownloadWindow w;
        serve(QStringLiteral("hold"));
        const QString model = w.dataPath(QStringLiteral("ggml-small.bin"));
        w.form.DownloadModelFile(model);
        QTRY_COMPARE_WITH_TIMEOUT(w.form.ProgressBar1->value(), 50, Patience);
        // Something takes the model's name meanwhile that cannot be replaced.
        QVERIFY(QDir().mkpath(model + QStringLiteral("/inside")));
        server.release(QStringLiteral("ggml-small.bin"));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.form.StatusText(), QStringLiteral("Download failed!"));
        // A failed rename gives a failed status without a box, and the ".part" is deleted instead
        // of being kept.
        QVERIFY(w.dialogs().boxes.isEmpty());
        QVERIFY(!QFile::exists(model + QStringLiteral(".part")));
        QVERIFY(QFileInfo(model).isDir());
        QCOMPARE(w.modelNameSetting(), QString());
        QCOMPARE(w.fx.scripted.shell.beeps, 0);
        QVERIFY(w.form.Button1->isEnabled());
        QVERIFY(w.form.ProgressBar1->isHidden());
        QCOMPARE(w.dialogs().busyDepth, 0);
    }

    void aSettingsFailureAfterTheRenameKeepsTheModel() {
        DownloadWindow w;
        serve(QStringLiteral("fixed"));
        // A folder where settings.ini should be: the write after the rename fails.
        QVERIFY(QFile::remove(w.fx.settingsPath()));
        QVERIFY(QDir().mkdir(w.fx.settingsPath()));
        w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
        QVERIFY(w.waitUntilEnded());
        QCOMPARE(w.contents(QStringLiteral("ggml-small.bin")), ModelServer::body(FiveMB));
        // The model stays installed; only the status reports the settings error, and no box is
        // shown.
        QVERIFY2(w.form.StatusText().startsWith(QStringLiteral("Settings could not be saved")),
                 qPrintable(w.form.StatusText()));
        QVERIFY(w.dialogs().boxes.isEmpty());
        QVERIFY(w.form.Button1->isEnabled());
    }

    void closingTheWindowStopsADownload() {
        serve(QStringLiteral("hold"));
        QString part;
        {
            DownloadWindow w;
            part = w.dataPath(QStringLiteral("ggml-small.bin.part"));
            w.form.DownloadModelFile(w.dataPath(QStringLiteral("ggml-small.bin")));
            QTRY_COMPARE_WITH_TIMEOUT(w.form.ProgressBar1->value(), 50, Patience);
            // Destroying the form mid-transfer must end the download quietly, with no box and the
            // busy cursor popped.
            w.fx.form.reset();
            QVERIFY(w.dialogs().boxes.isEmpty());
            QCOMPARE(w.dialogs().busyDepth, 0);
        }
        // Releasing afterwards frees the server's held request.
        server.release(QStringLiteral("ggml-small.bin"));
    }

    // With a mirror chosen, the speaker models come from it, beside the speech models, after
    // the user agreed to the size; each lands checked under its own name in "speakers/".
    void speakerModelsComeFromTheMirror() {
        constexpr qint64 Size = 70000;
        // A smaller body per file, so the speaker downloads stay quick.
        serve(QStringLiteral("fixed"), Size);
        QHash<QString, QString> sums;
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue()) {
            const QString name = QFileInfo(model.LocalName).fileName();
            // Each file's body depends on its name, so a swapped download fails its own sum.
            sums.insert(name,
                        QString::fromLatin1(QCryptographicHash::hash(ModelServer::body(Size, name),
                                                                     QCryptographicHash::Sha256)
                                                .toHex()));
        }
        setPublishedSha1Overrides(sums);
        DownloadWindow w;
        // The queued answer accepts the size question the offer asks first.
        w.dialogs().nextAnswers.enqueue(platform::IDYES);
        // Returns true here, when the models are missing and the offer was made. It returns false
        // at the end, once both are present.
        QVERIFY(w.form.OfferSpeakerModels());
        // The size first, and the makers and licences the models' terms ask to be named.
        const QString question = w.dialogs().boxes.first().text;
        QVERIFY2(question.contains(QStringLiteral("(35.3 MB)")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("MIT licence")) &&
                     question.contains(QStringLiteral("CC BY 4.0")),
                 qPrintable(question));
        QVERIFY(w.waitUntilEnded());
        QStringList paths;
        for (const QJsonObject& request : server.requests())
            paths.append(request.value(QStringLiteral("path")).toString());
        // Sorted so the check does not depend on the order the requests reached the server.
        paths.sort();
        QCOMPARE(paths,
                 (QStringList{remotePath(QStringLiteral("fixed"), "segmentation-3.0.onnx", Size),
                              remotePath(QStringLiteral("fixed"),
                                         "wespeaker-en-voxceleb-campplus.onnx", Size)}));
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
            QCOMPARE(w.contents(model.LocalName),
                     ModelServer::body(Size, QFileInfo(model.LocalName).fileName()));
        // The only box is the question itself; a failed download would have added an error box.
        QCOMPARE(w.dialogs().boxes.size(), 1); // the question, no error
        // Both present: nothing more is asked.
        QVERIFY(!w.form.OfferSpeakerModels());
        QCOMPARE(w.dialogs().boxes.size(), 1);
    }
};

VELTRINO_TEST_MAIN(TestModelDownload)
#include "test_model_download.moc"
