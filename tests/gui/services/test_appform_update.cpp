/*
 * Runs the main window's update check end to end against a local form server that answers over
 * https and http. initTestCase starts the server once and points the site hosts at it. Each test
 * then sets the replies it needs, prepares the update store file by removing it or writing a
 * ShowUpdate value, builds the window through AppFormFixture and waits for the check's visible
 * results. The store path comes from the company and application names, so tests can read or write
 * it before the window exists. cleanup puts both replies back to a plain OK, and cleanupTestCase
 * undoes the process-wide host and CA settings.
 */
#include "AppFormFixture.h"
#include "FormServer.h"
#include "core/platform/Curl.h"
#include "core/services/check/Site.h"
#include "core/services/check/UpdateCheck.h"
#include "gui/platform/QtPlatform.h"
#include "gui/services/newversion/NewVersionWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

// The check started by the main window's timer, against the test's own servers.
class TestAppFormUpdate : public QObject {
    Q_OBJECT
    std::unique_ptr<FormServer> server;

    // Builds a reply body in which %1 is the version, %2 the important text and %3 the download
    // address. .arg fills them by number, although %3 comes first in the text.
    static QString reply(const QString& version, const QString& important,
                         const QString& url = QStringLiteral("https://dl.example/v")) {
        return QStringLiteral("<version>%1</version>\r\n<url>%3</"
                              "url>\r\n\r\n<result>1</result>\r\n"
                              "\r\n<important>%2</important>\r\n")
            .arg(version, important, url);
    }
    // Store path for the fixed names the test window uses; removing this file gives the check no
    // saved settings.
    static QString storePath() {
        return TUpdateStore::PathFor(QStringLiteral("Kestrane"),
                                     QStringLiteral("Kestrane - Veltrino"));
    }
    // Store path built from the window's own names; switchedOffThenToggled checks that both ways
    // give one path.
    static TUpdateStore storeOf(TAppForm& form) {
        return TUpdateStore(TUpdateStore::PathFor(form.CompanyName(), form.AppName()));
    }

private Q_SLOTS:
    void initTestCase() {
        server = StartTrustedFormServer();
        QVERIFY(server);
        // Site requests go to the local server from here on: the secure host first, the plain host
        // second.
        setSiteHostsForTests(server->httpsHost(), server->httpHost());
        TNewVer::setCloseTickForTests(0);
    }
    void cleanup() {
        // Every test sets the replies it needs; none inherits a dropped connection.
        QVERIFY(server->setReply(QStringLiteral("https"), 200, QStringLiteral("OK")));
        QVERIFY(server->setReply(QStringLiteral("http"), 200, QStringLiteral("OK")));
    }
    void cleanupTestCase() {
        setSiteHostsForTests({}, {});
        platform::setExtraCaFile({});
        server.reset();
    }

    void importantBoxThenNotice() {
        QVERIFY(server->setReply(QStringLiteral("https"), 200,
                                 reply(QStringLiteral("9.9"), QStringLiteral("Read this first"))));
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QFile::remove(storeOf(form).Path());
        // Before the check has finished, the menu item is disabled but checked.
        QVERIFY(!form.UpdateNotifications1->isEnabled());
        QVERIFY(form.UpdateNotifications1->isChecked());
        // -1 marks not yet seen, so only the first poll in which the notice window exists records
        // the box count. A count of exactly one proves the important box came before the notice.
        int boxesWhenNoticeCame = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            ([&] {
                if (form.NewVersionWindow() && boxesWhenNoticeCame < 0)
                    boxesWhenNoticeCame = int(fx.scripted.dialogs.boxes.size());
                return form.NewVersionWindow() && form.NewVersionWindow()->isVisible();
            }()),
            30000);
        QCOMPARE(boxesWhenNoticeCame, 1);
        QCOMPARE(fx.scripted.dialogs.boxes[0].text, QStringLiteral("Read this first"));
        QCOMPARE(fx.scripted.dialogs.boxes[0].caption, QStringLiteral("IMPORTANT"));
        QVERIFY(form.UpdateNotifications1->isEnabled());
        QVERIFY(form.UpdateNotifications1->isChecked());
        // Once a newer version is found, the check timer is stopped.
        QVERIFY(!form.TimerChecker->isActive());
        QCOMPARE(form.NewVersionWindow()->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("Click to download ") + form.ProductName() +
                     QStringLiteral(" 9.9"));
        const auto requests = server->requests(1);
        QVERIFY(!requests.isEmpty());
        // Of the posted fields, the second carries the application name and the third the version
        // text.
        QCOMPARE(requests.last().fields().at(1).second, form.AppName());
        QCOMPARE(requests.last().fields().at(2).second, form.VersionText());
    }

    void quietSwitchAsksButShowsNothing() {
        // "ShowUpdate" 2: the site is asked, but no notice opens and the item keeps its mark.
        QVERIFY(server->setReply(QStringLiteral("https"), 200,
                                 reply(QStringLiteral("9.9"), QString())));
        AppFormFixture fx;
        // Written before the window is created, so the check reads the value 2 on its first run.
        const TUpdateStore store(TUpdateStore::PathFor(QStringLiteral("Kestrane"),
                                                       QStringLiteral("Kestrane - Veltrino")));
        QVERIFY(store.Open());
        QVERIFY(store.Write(QStringLiteral("ShowUpdate"), QStringLiteral("2")));
        // Cleared after the store is prepared, so the count below holds only the check's own
        // request.
        server->clearRequests();
        TAppForm& form = fx.create();
        // The item becoming enabled marks the check as finished.
        QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 30000);
        QVERIFY(form.UpdateNotifications1->isChecked());
        QVERIFY(!form.NewVersionWindow());
        QCOMPARE(server->requestsSoFar().size(), 1);
        // The found version is still saved, though no notice opened.
        QCOMPARE(store.Read(QStringLiteral("CurrentVersion")), QStringLiteral("9.9"));
    }

    void switchedOffThenToggled() {
        AppFormFixture fx;
        // Written before the form exists: the check reads it on the timer's first tick.
        const TUpdateStore store(TUpdateStore::PathFor(QStringLiteral("Kestrane"),
                                                       QStringLiteral("Kestrane - Veltrino")));
        QVERIFY(store.Open());
        QVERIFY(store.Write(QStringLiteral("ShowUpdate"), QStringLiteral("0")));
        server->clearRequests();
        TAppForm& form = fx.create();
        QCOMPARE(storeOf(form).Path(), store.Path());
        QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 30000);
        QVERIFY(!form.UpdateNotifications1->isChecked());
        QVERIFY(!form.NewVersionWindow());
        // With the value 0, the site is never asked.
        QVERIFY(server->requestsSoFar().isEmpty());
        // Each trigger flips the mark and writes 1 or 0 back to the store at once.
        form.UpdateNotifications1->trigger();
        QVERIFY(form.UpdateNotifications1->isChecked());
        QCOMPARE(store.Read(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
        form.UpdateNotifications1->trigger();
        QVERIFY(!form.UpdateNotifications1->isChecked());
        QCOMPARE(store.Read(QStringLiteral("ShowUpdate")), QStringLiteral("0"));
    }

    // The "IMPORTANT" text of a reply, which anyone on the path of the plain fallback can write,
    // is shown by the real box as it stands: no link to a local file, no picture read from an
    // endless device, and the program goes on answering while the box is up.
    void hostileImportantTextIsShownAsText() {
        const QString hostile =
            QStringLiteral("<a href=\"file:///etc/passwd\">x</a><img src=\"/dev/zero\">");
        QVERIFY(
            server->setReply(QStringLiteral("https"), 200, reply(QStringLiteral("9.9"), hostile)));
        QFile::remove(storePath());
        // Real message boxes are shown from here on, so the label's text format can be checked.
        platform::QtDialogs realDialogs;
        AppFormFixture fx;
        platform::setDialogs(&realDialogs);

        struct Seen {
            Qt::TextFormat format;
            QString text;
        };
        // Empty until a box has been seen, which keeps not yet apart from a box with empty text.
        std::optional<Seen> seen;
        QTimer poll;
        // A modal box runs its own event loop, but timers still fire there, so this poll can read
        // and close it. It is started before the window is created for that reason.
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            // qt_msgbox_label is the object name Qt gives a message box's text label. If it were
            // absent, the recorded format would stay AutoText and the compare would fail.
            const auto* const label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            seen =
                Seen{label ? label->textFormat() : Qt::AutoText, label ? label->text() : QString()};
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
        TAppForm& form = fx.create();
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 30000);
        // PlainText means the markup is neither followed as a link nor loaded as an image, and the
        // text must come back unchanged.
        QCOMPARE(seen->format, Qt::PlainText);
        QCOMPARE(seen->text, hostile);
        QTRY_VERIFY_WITH_TIMEOUT(form.NewVersionWindow() && form.NewVersionWindow()->isVisible(),
                                 30000);
        // No modal widget is left once the notice shows: the click on OK closed the box and the
        // program went on.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The download address of a reply is opened only when it is a secure one, whichever way the
    // reply came; anything else opens the home page.
    void noticeOpensOnlySecureDownloads_data() {
        QTest::addColumn<bool>("secureAnswers");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opensUrl");
        QTest::newRow("secure reply, https address") << true << "https://dl.example/v" << true;
        QTest::newRow("secure reply, http address") << true << "http://dl.example/v" << false;
        QTest::newRow("plain reply, https address") << false << "https://dl.example/v" << true;
        QTest::newRow("plain reply, http address") << false << "http://dl.example/v" << false;
        QTest::newRow("plain reply, local file") << false << "file:///etc/passwd" << false;
    }
    void noticeOpensOnlySecureDownloads() {
        QFETCH(bool, secureAnswers);
        QFETCH(QString, url);
        QFETCH(bool, opensUrl);
        const QString body = reply(QStringLiteral("9.9"), QString(), url);
        if (secureAnswers) {
            QVERIFY(server->setReply(QStringLiteral("https"), 200, body));
        } else {
            // The secure reply is set as in the dropped-connection case, so the answer comes over
            // plain http instead, as the scheme check below shows.
            QVERIFY(server->setReply(QStringLiteral("https"), 200, QString(), 0, true));
            QVERIFY(server->setReply(QStringLiteral("http"), 200, body));
        }
        QFile::remove(storePath());
        // Cleared so that the last request below is this check's own.
        server->clearRequests();
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QTRY_VERIFY_WITH_TIMEOUT(form.NewVersionWindow() && form.NewVersionWindow()->isVisible(),
                                 30000);
        const auto requests = server->requestsSoFar();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().scheme,
                 secureAnswers ? QStringLiteral("https") : QStringLiteral("http"));
        QLabel* const link = form.NewVersionWindow()->findChild<QLabel*>(QStringLiteral("Label2"));
        // Clicking the link's centre opens exactly one page: the reply's address when it is https,
        // otherwise the plain home page.
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls[0].verb, QStringLiteral("open"));
        QCOMPARE(fx.scripted.shell.calls[0].target,
                 opensUrl ? url : SiteUrl(false, QStringLiteral("/")));
    }
};

VELTRINO_TEST_MAIN(TestAppFormUpdate)
#include "test_appform_update.moc"
