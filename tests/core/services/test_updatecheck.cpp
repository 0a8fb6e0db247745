/*
 * Exercises the update check end to end against a local form server that answers on a secure and a
 * plain port. The clock, date format, machine id file and site hosts are replaced through test
 * hooks set in initTestCase and init. Each test presets the per-application store and runs a
 * TChecker, mostly synchronously through runCheck and in some tests on its own thread. It then
 * compares the shared TUpdateResults, the values left in the store and the requests the server
 * recorded. init resets the day, the date format, the hosts and both replies and deletes the store
 * before every test, so the tests do not depend on their order, while IsOtherVersion, ScrambleUrl
 * and UnscrambleUrl are checked directly with data rows.
 */
#include "FormServer.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/platform/Curl.h"
#include "core/services/check/ServerRequests.h"
#include "core/services/check/Site.h"
#include "core/services/check/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// The identity handed to every checker. Its first string names the store's folder, and its second
// is both hashed into the store's file name and sent as appname. Its third is the running version
// "1.1" that versions in replies are compared with.
const TUpdateCheckIdentity identity{QStringLiteral("Kestrane"),
                                    QStringLiteral("Kestrane - Veltrino"), QStringLiteral("1.1")};

// Builds a well-formed reply from the tagged lines version, url, notes, result, date and
// important, each ended by CRLF and followed by a blank line. result defaults to "1" and important
// to empty. Tests that need a malformed reply pass their own text instead of calling this.
QString replyText(const QString& version, const QString& url,
                  const QString& result = QStringLiteral("1"), const QString& important = {}) {
    return QStringLiteral("<version>%1</version>\r\n<url>%2</url>\r\n<notes>n</"
                          "notes>\r\n<result>%3</result>\r\n"
                          "<date>d</date>\r\n<important>%4</important>\r\n\r\n")
        .arg(version, url, result, important);
}

// Checks that the box arrives on the interface thread while the check is still waiting for it.
class WatchingDialogs final : public platform::IDialogs {
public:
    // Set by the test before the checker starts, so messageBox can tell whether the check has
    // finished. If it is left null, the last field of each entry reads 0.
    std::shared_ptr<TUpdateResults> results;
    // Each box is recorded as "text|caption|flags|onInterfaceThread|checkStillRunning", with the
    // two booleans formatted as 1 or 0. The thread test expects exactly one entry that ends in
    // "|1|1".
    QStringList seen;
    void messageBox(const QString& text, const QString& caption, int flags) override {
        // qApp->thread() is the thread the application object lives on, which is where the test
        // slots run.
        const bool onInterfaceThread = QThread::currentThread() == qApp->thread();
        // Finished is still false only while the check has not completed, so a 1 here shows that
        // the box was shown before the check ended.
        const bool checkStillRunning = results && !results->Finished.load();
        seen.append(QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(text, caption)
                        .arg(flags)
                        .arg(onInterfaceThread)
                        .arg(checkStillRunning));
    }
    // Answers IDNO to every question dialog without showing anything.
    int captionedMessageDialog(const QString&, platform::DialogKind, const QStringList&,
                               const QString&) override {
        return platform::IDNO;
    }
    // The remaining dialog calls do nothing or return empty lists, so reaching any of them leaves
    // no trace in seen.
    void showException(const QString&) override {}
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QStringList pickFolders(const QString&, const QString&, bool) override { return {}; }
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
};

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<FormServer> server;
    // Holds the machine-id file written in initTestCase. The folder lives as long as the test
    // object, and cleanupTestCase clears the hook that points into it.
    QTemporaryDir machineDir;
    // The day that the replaced clock reports. init sets it back before every test, and a test can
    // move the day by assigning to it.
    QDate today{2026, 3, 14};

    // The store file for the test identity. Tests delete it, or write it directly, to set the
    // state that a check starts from.
    QString storePath() const {
        return TUpdateStore::PathFor(identity.CompanyName, identity.AppName);
    }
    // Constructs a new TUpdateStore on every call, so each read after a check goes to the file as
    // it now stands.
    TUpdateStore store() const { return TUpdateStore(storePath()); }
    // Used to preset LastUpdateCheck as the current day. dateFormatChangeRestartsTheDay changes
    // the format after presetting, and that test shows a value stored under one format no longer
    // counts as today under another.
    QString todayText() const { return TodayText(); }

    // Creates the store's folder first, because earlierEntriesAndTheFallback removes it. A failed
    // QVERIFY returns from this helper at the first write that fails and marks the test failed.
    void presetStore(const QList<QPair<QString, QString>>& values) {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        for (const auto& [name, value] : values)
            QVERIFY(store().Write(name, value));
    }

    // Calls CheckNow on the calling thread, so the check is complete when this returns. The shared
    // results outlive the checker, which is destroyed at the end of this scope.
    std::shared_ptr<TUpdateResults> runCheck() {
        auto results = std::make_shared<TUpdateResults>();
        TChecker checker(identity, results);
        checker.CheckNow();
        return results;
    }

    // Requests that reached either server during the last check.
    QList<ReceivedRequest> sent() { return server->requestsSoFar(); }

private Q_SLOTS:
    // Starts the server once for all tests and writes a fixed machine-id file whose path is handed
    // to the check.
    void initTestCase() {
        server = StartTrustedFormServer();
        QVERIFY(server);
        QFile id(machineDir.filePath(QStringLiteral("machine-id")));
        QVERIFY(id.open(QIODevice::WriteOnly));
        id.write("00112233445566778899aabbccddeeff\n");
        id.close();
        setMachineIdFileForTests(id.fileName());
        // The lambda captures this and reads today each time it is called, so a later assignment
        // to today takes effect without setting the hook again.
        setUpdateClockForTests([this] { return today; });
        setUpdateDateFormatForTests(
            [](const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); });
    }
    // Clears every hook and the extra CA file before the server is destroyed, so nothing that runs
    // after this test case sees the test hosts, clock or date format.
    void cleanupTestCase() {
        setUpdateClockForTests({});
        setUpdateDateFormatForTests({});
        setMachineIdFileForTests({});
        platform::setExtraCaFile({});
        setSiteHostsForTests({}, {});
        server.reset();
    }
    void init() {
        today = QDate(2026, 3, 14);
        setUpdateDateFormatForTests(
            [](const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); });
        // Points the secure and plain site at the server's two ports. Some tests redirect them,
        // and this line undoes that for the next test.
        setSiteHostsForTests(server->httpsHost(), server->httpHost());
        QFile::remove(storePath());
        QVERIFY(server->setReply(
            QStringLiteral("https"), 200,
            replyText(QStringLiteral("1.2"), QStringLiteral("https://dl.example/v"))));
        // The plain reply is not a valid reply. A check that takes the plain answer when the
        // secure one is expected therefore fails its assertions.
        QVERIFY(server->setReply(QStringLiteral("http"), 200, QStringLiteral("wrong transport")));
        // Empties the server's record, so sent() returns only the requests of the current test.
        server->clearRequests();
    }

    // The store is an INI file in the generic config location. It sits under a folder named by the
    // first identity string and is named by the upper-case hex MD5 of the second.
    void storeIsAnIniFileNamedByTheDigest() {
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash("Kestrane - Veltrino", QCryptographicHash::Md5)
                .toHex()
                .toUpper());
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // The config location must lie under the test home or the temp folder, so the test never
        // writes into the real user's config.
        QVERIFY(config.startsWith(testenv::home()) || config.startsWith(QDir::tempPath()));
        QCOMPARE(storePath(),
                 config + QStringLiteral("/Kestrane/") + digest + QStringLiteral(".conf"));
        runCheck();
        // Reading the file with plain QSettings shows that HowMany lands in the Settings group of
        // an ordinary INI file.
        QSettings raw(storePath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Settings/HowMany")).toString(), QStringLiteral("1"));
    }

    void firstStartOnACleanStore() {
        const auto r = runCheck();
        QVERIFY(r->Finished.load());
        QVERIFY2(!r->Failed, qPrintable(r->FailureText));
        // With no ShowUpdate stored the switch is 1, the same fallback that notificationSwitch
        // shows for a value that is not a number.
        QCOMPARE(r->SwitchValue, 1);
        // The reply's 1.2 differs from the running 1.1, which is why a notice is given.
        QVERIFY(r->Notice.load());
        QCOMPARE(r->LatestVersion, QStringLiteral("1.2"));
        QCOMPARE(r->DownloadURL, QStringLiteral("https://dl.example/v"));
        QCOMPARE(store().Read(QStringLiteral("HowMany")), QStringLiteral("1"));
        QCOMPARE(store().Read(QStringLiteral("InstalledVersion")), QStringLiteral("1.1"));
        QCOMPARE(store().Read(QStringLiteral("LastUpdateCheck")), todayText());
        QCOMPARE(store().Read(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
        QCOMPARE(store().Read(QStringLiteral("CurrentVersion")), QStringLiteral("1.2"));
        // The URL is stored in scrambled form, not as plain text.
        QCOMPARE(store().Read(QStringLiteral("CurrentURL")),
                 ScrambleUrl(QStringLiteral("https://dl.example/v")));
        // The check reads ShowUpdate but never writes it back.
        QVERIFY(store().Read(QStringLiteral("ShowUpdate")).isEmpty());

        const auto got = sent();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].scheme, QStringLiteral("https"));
        QCOMPARE(got[0].path, QStringLiteral("/php/check2.php"));
        const auto fields = got[0].fields();
        QStringList names;
        for (const auto& f : fields)
            names.append(f.first);
        // The fields must arrive in exactly this order. The value of local, at index 4, is not
        // checked.
        QCOMPARE(names,
                 QStringList({"cmd", "appname", "version", "os", "local", "guid", "howmany"}));
        QCOMPARE(fields[0].second, QStringLiteral("check"));
        QCOMPARE(fields[1].second, QStringLiteral("Kestrane - Veltrino"));
        QCOMPARE(fields[2].second, QStringLiteral("1.1"));
        QCOMPARE(fields[3].second, OSDescription());
        QCOMPARE(fields[5].second, ReadMachineGuid());
        QVERIFY(!fields[5].second.isEmpty());
        QCOMPARE(fields[6].second, QStringLiteral("1"));
    }

    // A notice follows whenever the reply's version is well formed and differs from the running
    // 1.1, including an older one. Empty, suffixed or too-large versions give no notice. Every
    // row's version is still stored as CurrentVersion.
    void versionComparison_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("notice");
        QTest::newRow("1.10 against 1.1") << "1.10" << true;
        QTest::newRow("older 0.9") << "0.9" << true;
        QTest::newRow("same") << "1.1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("1.2-beta") << "1.2-beta" << false;
        QTest::newRow("too large") << "99999.99999" << false;
    }
    void versionComparison() {
        QFETCH(QString, latest);
        QFETCH(bool, notice);
        // Each row replaces the secure reply that init set.
        QVERIFY(server->setReply(QStringLiteral("https"), 200,
                                 replyText(latest, QStringLiteral("https://x/"))));
        const auto r = runCheck();
        QVERIFY2(!r->Failed, qPrintable(r->FailureText));
        QCOMPARE(r->LatestVersion, latest);
        QCOMPARE(r->Notice.load(), notice);
        QCOMPARE(store().Read(QStringLiteral("CurrentVersion")), latest);
    }

    // IsOtherVersion is true only when latest reads as dot-separated numbers, with a leading sign
    // allowed, and differs from running. Empty parts, blanks or a suffix give false. For example,
    // "1.10" against "1.1" is true because the second parts 10 and 1 differ.
    void isOtherVersion_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("other");
        QTest::newRow("1.10") << "1.10"
                              << "1.1" << true;
        QTest::newRow("0.9") << "0.9"
                             << "1.0" << true;
        QTest::newRow("case-sensitive equal") << "1.0"
                                              << "1.0" << false;
        QTest::newRow("dots only") << "..."
                                   << "1.0" << false;
        QTest::newRow("blank inside") << "1. 2"
                                      << "1.0" << false;
        QTest::newRow("beta") << "1.2-beta"
                              << "1.0" << false;
        QTest::newRow("signed") << "-1.2"
                                << "1.0" << true;
    }
    void isOtherVersion() {
        QFETCH(QString, latest);
        QFETCH(QString, running);
        QFETCH(bool, other);
        QCOMPARE(IsOtherVersion(latest, running), other);
    }

    // A request goes out while today's stored count is below 5, and a notice comes only on the
    // first three starts of a day. For example, a stored count of 3 sends a request, gives no
    // notice and stores 4, while 5 sends nothing and stays 5. A stored date that does not match
    // today's text, in any format, starts the count again at 1.
    void dailyLimit_data() {
        QTest::addColumn<QString>("storedDate"); // "today" or a text
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<bool>("requestSent");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("second start") << "today" << 1 << true << true << 2;
        QTest::newRow("third start") << "today" << 2 << true << true << 3;
        QTest::newRow("fourth start") << "today" << 3 << true << false << 4;
        QTest::newRow("fifth start") << "today" << 4 << true << false << 5;
        QTest::newRow("sixth start") << "today" << 5 << false << false << 5;
        QTest::newRow("new day after a full one") << "13.03.2026" << 5 << true << true << 1;
        QTest::newRow("other date format") << "3/14/26" << 5 << true << true << 1;
    }
    void dailyLimit() {
        QFETCH(QString, storedDate);
        QFETCH(int, storedCount);
        QFETCH(bool, requestSent);
        QFETCH(bool, notice);
        QFETCH(int, countAfter);
        // Every row presets HowMany 4 with the running version as InstalledVersion, so the start
        // counter must end at 5 whether or not a request was sent.
        presetStore({{QStringLiteral("LastUpdateCheck"),
                      storedDate == QLatin1String("today") ? todayText() : storedDate},
                     {QStringLiteral("LastUpdateCheckCount"), QString::number(storedCount)},
                     {QStringLiteral("InstalledVersion"), QStringLiteral("1.1")},
                     {QStringLiteral("HowMany"), QStringLiteral("4")}});
        const auto r = runCheck();
        QVERIFY(r->Finished.load());
        QCOMPARE(sent().size(), requestSent ? 1 : 0);
        QCOMPARE(r->Notice.load(), notice);
        QCOMPARE(store().Read(QStringLiteral("LastUpdateCheckCount")), QString::number(countAfter));
        // Every start counts, a request or not.
        QCOMPARE(store().Read(QStringLiteral("HowMany")), QStringLiteral("5"));
    }

    void dateFormatChangeRestartsTheDay() {
        presetStore({{QStringLiteral("LastUpdateCheck"), todayText()},
                     {QStringLiteral("LastUpdateCheckCount"), QStringLiteral("5")}});
        // The format is changed after presetting, so the stored text no longer equals today's
        // text. A day that already had 5 checks then counts as a new day.
        setUpdateDateFormatForTests(
            [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); });
        const auto r = runCheck();
        QCOMPARE(sent().size(), 1);
        QVERIFY(r->Notice.load());
        QCOMPARE(store().Read(QStringLiteral("LastUpdateCheck")), QStringLiteral("2026-03-14"));
        QCOMPARE(store().Read(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
    }

    // ShowUpdate 0 sends nothing, and 2 sends a request but gives no notice. Text that is not a
    // number falls back to 1.
    void notificationSwitch_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("switchValue");
        QTest::addColumn<bool>("requestSent");
        QTest::addColumn<bool>("notice");
        QTest::newRow("0") << "0" << 0 << false << false;
        QTest::newRow("1") << "1" << 1 << true << true;
        QTest::newRow("2") << "2" << 2 << true << false;
        QTest::newRow("not a number") << "on" << 1 << true << true;
    }
    void notificationSwitch() {
        QFETCH(QString, stored);
        QFETCH(int, switchValue);
        QFETCH(bool, requestSent);
        QFETCH(bool, notice);
        presetStore({{QStringLiteral("ShowUpdate"), stored}});
        const auto r = runCheck();
        QCOMPARE(r->SwitchValue, switchValue);
        QCOMPARE(sent().size(), requestSent ? 1 : 0);
        QCOMPARE(r->Notice.load(), notice);
        // HowMany is counted even when switch 0 stops the request.
        QCOMPARE(store().Read(QStringLiteral("HowMany")), QStringLiteral("1"));
    }

    // HowMany is sent as the last field and stored. It restarts at 1 when InstalledVersion differs
    // from the running 1.1, and otherwise goes up by one, so "7" becomes "8". A negative value or
    // one that is not a number counts as 0 and so becomes 1.
    void startCounter_data() {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("howMany");
        QTest::addColumn<QString>("sentCount");
        QTest::newRow("new version starts again") << "1.0"
                                                  << "7"
                                                  << "1";
        QTest::newRow("same version counts on") << "1.1"
                                                << "7"
                                                << "8";
        QTest::newRow("negative counts as 0") << "1.1"
                                              << "-4"
                                              << "1";
        QTest::newRow("garbage counts as 0") << "1.1"
                                             << "x"
                                             << "1";
    }
    void startCounter() {
        QFETCH(QString, installed);
        QFETCH(QString, howMany);
        QFETCH(QString, sentCount);
        presetStore({{QStringLiteral("InstalledVersion"), installed},
                     {QStringLiteral("HowMany"), howMany}});
        runCheck();
        const auto got = sent();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].fields().last(), qMakePair(QStringLiteral("howmany"), sentCount));
        QCOMPARE(store().Read(QStringLiteral("HowMany")), sentCount);
        QCOMPARE(store().Read(QStringLiteral("InstalledVersion")), QStringLiteral("1.1"));
    }

    // Each row is rejected: a reply of only three lines, a first line that starts with ERROR,
    // result 2, a status other than 200, or an empty body.
    void invalidReplyKeepsStoredAnswer_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("three lines")
            << "<version>1.5</version>\r\n<url>https://new/</url>\r\nx" << 200;
        QTest::newRow("ERROR first")
            << "ERROR: no such app\r\n<url>u</url>\r\n\r\n<result>1</result>" << 200;
        QTest::newRow("result 2") << replyText(QStringLiteral("1.5"),
                                               QStringLiteral("https://new/"), QStringLiteral("2"))
                                  << 200;
        QTest::newRow("404 page") << "<html><body>Not found</body></html>" << 404;
        QTest::newRow("empty") << "" << 200;
    }
    // On a rejected reply the stored version and URL stay untouched. LatestVersion stays empty,
    // while DownloadURL is taken from the stored scrambled URL.
    void invalidReplyKeepsStoredAnswer() {
        QFETCH(QString, reply);
        QFETCH(int, status);
        const QString oldUrl = ScrambleUrl(QStringLiteral("https://old.example/"));
        presetStore({{QStringLiteral("CurrentVersion"), QStringLiteral("1.4")},
                     {QStringLiteral("CurrentURL"), oldUrl}});
        QVERIFY(server->setReply(QStringLiteral("https"), status, reply));
        const auto r = runCheck();
        QVERIFY(r->Finished.load());
        QVERIFY(r->Failed);
        QCOMPARE(r->FailureText, QStringLiteral("INVALIDSERVERRESPONSE"));
        QVERIFY(!r->Notice.load());
        QVERIFY(r->LatestVersion.isEmpty());
        QCOMPARE(r->DownloadURL, QStringLiteral("https://old.example/"));
        QCOMPARE(store().Read(QStringLiteral("CurrentVersion")), QStringLiteral("1.4"));
        QCOMPARE(store().Read(QStringLiteral("CurrentURL")), oldUrl);
    }

    void replyWithoutUrlStoresEmpty() {
        // The reply uses bare LF line ends and its second line has no url tag. It is still
        // accepted, the empty URL replaces the stored one, and 1.3 against 1.1 gives a notice.
        QVERIFY(server->setReply(
            QStringLiteral("https"), 200,
            QStringLiteral("<version>1.3</version>\nno url here\n\n<result>0</result>\n")));
        presetStore({{QStringLiteral("CurrentURL"), ScrambleUrl(QStringLiteral("https://old/"))}});
        const auto r = runCheck();
        QVERIFY2(!r->Failed, qPrintable(r->FailureText));
        QVERIFY(r->DownloadURL.isEmpty());
        QVERIFY(store().Read(QStringLiteral("CurrentURL")).isEmpty());
        QVERIFY(r->Notice.load());
    }

    // A box appears only when the important field holds a character that is not a blank.
    void importantNotice_data() {
        QTest::addColumn<QString>("important");
        QTest::addColumn<bool>("shown");
        QTest::newRow("text") << "Please update: security fix" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "  \t " << false;
    }
    void importantNotice() {
        QFETCH(QString, important);
        QFETCH(bool, shown);
        // Collects the message boxes that the check shows, read back through
        // scripted.dialogs.boxes.
        ScriptedPlatform scripted;
        QVERIFY(server->setReply(
            QStringLiteral("https"), 200,
            replyText(QStringLiteral("1.1"), QStringLiteral("u"), QStringLiteral("0"), important)));
        const auto r = runCheck();
        QCOMPARE(scripted.dialogs.boxes.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(scripted.dialogs.boxes[0].text, important);
            QCOMPARE(scripted.dialogs.boxes[0].caption, QStringLiteral("IMPORTANT"));
            QCOMPARE(scripted.dialogs.boxes[0].flags, int(platform::MB_ICONWARNING));
        }
    }

    // Runs the checker on its own thread through start(). deleteLater on finished frees it, and
    // the spy confirms the checker was destroyed before the dialogs hook is reset.
    void workerHandsTheBoxToTheInterfaceThreadAndWaits() {
        WatchingDialogs watching;
        platform::setDialogs(&watching);
        QVERIFY(server->setReply(QStringLiteral("https"), 200,
                                 replyText(QStringLiteral("2.0"), QStringLiteral("u"),
                                           QStringLiteral("1"), QStringLiteral("Read me"))));
        auto results = std::make_shared<TUpdateResults>();
        watching.results = results;
        // Allocated on the heap because it must outlive this scope until its thread finishes and
        // deleteLater runs.
        auto* checker = new TChecker(identity, results);
        connect(checker, &QThread::finished, checker, &QObject::deleteLater);
        QSignalSpy destroyed(checker, &QObject::destroyed);
        checker->start();
        QTRY_VERIFY_WITH_TIMEOUT(results->Finished.load(std::memory_order_acquire), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.size(), 1, 10000);
        // The hook is cleared before watching goes out of scope, because setDialogs was given its
        // address.
        platform::setDialogs(nullptr);
        // Exactly one box was shown, on the interface thread, while Finished was still false.
        QCOMPARE(watching.seen, QStringList{QStringLiteral("Read me|IMPORTANT|48|1|1")});
        QVERIFY(results->Notice.load());
    }

    void earlierEntriesAndTheFallback_data() {
        QTest::addColumn<bool>("secureTrusted");
        QTest::newRow("plain retry wipes the record") << false;
        QTest::newRow("secure reply keeps it and is not taken") << true;
    }
    void earlierEntriesAndTheFallback() {
        // The store cannot be opened (its folder is a file), which leaves an entry. Only a reply
        // over plain HTTP after a failed secure attempt wipes the record; a secure reply is judged
        // with the entry still there and is not taken.
        QFETCH(bool, secureTrusted);
        // The store's folder is replaced by an empty file of the same name, so the store cannot be
        // created beneath it.
        const QString folder = QFileInfo(storePath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // In the secure row the secure host is the trusted server. In the plain row it is a host
        // whose secure request never reaches the server, so the single recorded request is over
        // plain HTTP.
        setSiteHostsForTests(secureTrusted ? server->httpsHost() : server->untrustedHost(),
                             server->httpHost());
        const QString scheme = secureTrusted ? QStringLiteral("https") : QStringLiteral("http");
        QVERIFY(server->setReply(scheme, 200,
                                 replyText(QStringLiteral("1.3"), QStringLiteral("http://p/"))));
        const auto r = runCheck();
        // The blocking file is removed before any assertion, because a failing QVERIFY returns
        // early and would otherwise leave the store unreachable for later tests.
        QFile::remove(folder);
        QVERIFY(r->Finished.load());
        const auto got = sent();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].scheme, scheme);
        if (secureTrusted) {
            QVERIFY(r->Failed);
            QCOMPARE(r->FailureText, QStringLiteral("Error: Registry open problem!"));
            QVERIFY(r->LatestVersion.isEmpty());
            QVERIFY(!r->Notice.load());
        } else {
            QVERIFY2(!r->Failed, qPrintable(r->FailureText));
            QVERIFY(r->FailureText.isEmpty());
            QCOMPARE(r->LatestVersion, QStringLiteral("1.3"));
            QVERIFY(r->Notice.load());
        }
    }

    void stoppingEndsAHangingCheckPromptly() {
        // The site takes its time; the program ends meanwhile and must not wait for it.
        setSiteHostsForTests(server->httpsHost(), server->httpHost());
        // Both replies get the extra 30.0 argument, so the site takes its time answering.
        for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("http")})
            QVERIFY(server->setReply(
                scheme, 200, replyText(QStringLiteral("1.3"), QStringLiteral("http://p/")), 30.0));
        // Start returns the results at once while the check runs in the background. The wait below
        // only makes sure the secure request has reached the server before stopping.
        const auto r = TChecker::Start(identity);
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 1, 10000);
        QElapsedTimer clock;
        clock.start();
        // StopRunning with a 5000 limit must return in well under 4000 ms and leave the results
        // finished and failed.
        TChecker::StopRunning(5000);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(r->Finished.load());
        QVERIFY(r->Failed);
        QVERIFY(!r->Notice.load());
        QCOMPARE(sent().size(), 1); // no plain attempt after the stop
    }

    // Neither row reaches the test server: one uses a loopback port that refuses connections, and
    // the other leaves both hosts empty.
    void bothAttemptsFailing_data() {
        QTest::addColumn<QString>("secureHost");
        QTest::addColumn<QString>("plainHost");
        QTest::newRow("loopback refusing") << "127.0.0.1:1"
                                           << "127.0.0.1:1";
        QTest::newRow("default site host") << ""
                                           << "";
    }
    void bothAttemptsFailing() {
        QFETCH(QString, secureHost);
        QFETCH(QString, plainHost);
        setSiteHostsForTests(secureHost, plainHost);
        presetStore({{QStringLiteral("CurrentVersion"), QStringLiteral("1.4")}});
        const auto r = runCheck();
        QVERIFY(r->Finished.load());
        QVERIFY(r->Failed);
        // FailureText joins two entries with "\r\r", each a header followed by error text. The
        // size checks need at least one character beyond the headers, which are 16 characters for
        // "HTTPS Response:\r" and 15 for "HTTP Response:\r".
        const QStringList entries = r->FailureText.split(QStringLiteral("\r\r"));
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0].startsWith(QLatin1String("HTTPS Response:\r")) &&
                entries[0].size() > 16);
        QVERIFY(entries[1].startsWith(QLatin1String("HTTP Response:\r")) && entries[1].size() > 15);
        QVERIFY(!r->Notice.load());
        // A failed check leaves the stored CurrentVersion untouched.
        QCOMPARE(store().Read(QStringLiteral("CurrentVersion")), QStringLiteral("1.4"));
        QCOMPARE(sent().size(), 0);
    }

    // Scrambling yields upper-case hex with two characters per UTF-8 byte, not the plain hex of
    // those bytes. Unscrambling restores the text, even from the lower-cased form.
    void scrambleRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("url") << "https://www.kestrane.example/download/veltrino-1.2.exe";
        QTest::newRow("non-ascii") << "https://ü.example/ß?q=€&x=日本";
        QTest::newRow("one char") << "a";
        QTest::newRow("repeats") << QString(300, QLatin1Char('a'));
    }
    // The length check counts UTF-8 bytes, not characters, so the non-ASCII row yields more than
    // two hex characters per character.
    void scrambleRoundTrip() {
        QFETCH(QString, text);
        const QString scrambled = ScrambleUrl(text);
        QCOMPARE(scrambled.size(), text.toUtf8().size() * 2);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(scrambled).hasMatch());
        if (!text.isEmpty())
            QVERIFY(scrambled != QString::fromLatin1(text.toUtf8().toHex().toUpper()));
        QCOMPARE(UnscrambleUrl(scrambled), text);
        QCOMPARE(UnscrambleUrl(scrambled.toLower()), text);
    }

    // A trailing odd digit is dropped, so "abc" scrambled plus "7" still gives abc and "7" alone
    // gives an empty result. Any character that is not an ASCII hex digit empties the whole
    // result.
    void unscrambleEdgeCases() {
        const QString scrambled = ScrambleUrl(QStringLiteral("abc"));
        QCOMPARE(UnscrambleUrl(scrambled + QLatin1Char('7')), QStringLiteral("abc"));
        QCOMPARE(UnscrambleUrl(QStringLiteral("7")), QString());
        QCOMPARE(UnscrambleUrl(scrambled + QStringLiteral("ZZ")), QString());
        QCOMPARE(UnscrambleUrl(QStringLiteral("G0")), QString());
        QCOMPARE(UnscrambleUrl(QStringLiteral("+1")), QString());
        QCOMPARE(UnscrambleUrl(QStringLiteral("١٢")), QString()); // digits, but not ASCII ones
        // Letters whose capitals are hexadecimal digits are still not hexadecimal.
        QCOMPARE(UnscrambleUrl(QStringLiteral("ßß")), QString());
        QCOMPARE(UnscrambleUrl(QStringLiteral("ﬀ")), QString());
        QCOMPARE(UnscrambleUrl(scrambled.toLower()), QStringLiteral("abc"));
        // Repeated letters scramble to different bytes: the key runs on.
        QVERIFY(ScrambleUrl(QStringLiteral("aa")).left(2) !=
                ScrambleUrl(QStringLiteral("aa")).mid(2));
    }
};

VELTRINO_TEST_CORE_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
