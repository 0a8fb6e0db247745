/*
 * Exercises the update notice window (TNewVer) on Qt's offscreen platform, with one
 * 1920-pixel-wide screen set up in main. The tests check where the notice is placed and that its
 * countdown closes it. They also check which addresses its link passes to the shell, that reply
 * text stays plain, dragging, keeping focus off the notice, and the link colour on hover. Every
 * test obtains a shown notice through shownNotice, which waits up to five seconds for it to become
 * visible. Tests that click create a ScriptedPlatform, which records shell calls instead of
 * opening anything. init puts the close tick back to 0 before each test, so a value set by one
 * test does not leak into the next.
 */
#include "AppFormFixture.h"
#include "core/platform/Curl.h"
#include "core/services/check/ServerRequests.h"
#include "core/services/check/Site.h"
#include "core/services/check/UpdateCheck.h"
#include "gui/services/newversion/NewVersionWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestNewVersion : public QObject {
    Q_OBJECT

    // Global positions are given: the window moves under the cursor while it is dragged.
    static void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button,
                          const QPoint& global) {
        // A release reports no buttons still held; a press or move reports the given button as
        // held.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // Moves carry NoButton as the triggering button and only list held buttons. The local
        // position is recomputed from the global one each time, because the target moves along
        // with the window while it is dragged.
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // sendEvent delivers synchronously, so the notice's position can be checked straight after
        // each call.
        QApplication::sendEvent(target, &event);
    }

    // Returns the notice even if it never became visible, after only a warning, so the calling
    // test fails on its own checks instead of here.
    static std::unique_ptr<TNewVer> shownNotice(const QString& url, QWidget* mainWindow = nullptr) {
        auto window = std::make_unique<TNewVer>(QStringLiteral("Veltrino"), QStringLiteral("1.2"),
                                                url, mainWindow);
        if (!QTest::qWaitFor([&] { return window->isVisible(); }, 5000))
            qWarning("notice never shown");
        return window;
    }

private Q_SLOTS:
    // Qt Test runs init before every test function and cleanupTestCase once after the last.
    void init() { TNewVer::setCloseTickForTests(0); }
    void cleanupTestCase() { TNewVer::setCloseTickForTests(0); }

    void placedTopRightAndGoneAfterItsCountdown() {
        // The position check below depends on the screen size written in main; this fails first if
        // that configuration was not applied.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().width(), 1920);
        // A 30 ms tick keeps the countdown short enough for the timing check below.
        TNewVer::setCloseTickForTests(30);
        QElapsedTimer clock;
        clock.start();
        auto notice = shownNotice(QStringLiteral("https://dl.example/v"));
        QVERIFY(notice->isVisible());
        // Expected x is 1920 − 320 − 5 = 1595, leaving the same 5 pixel gap from the right screen
        // edge as from the top.
        QCOMPARE(notice->pos(), QPoint(1595, 5));
        QCOMPARE(notice->size(), QSize(320, 68));
        QVERIFY(notice->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(notice->windowType(), Qt::Tool); // no task-bar entry
        QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("UPDATE AVAILABLE"));
        QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("Click to download Veltrino 1.2"));
        QVERIFY(!notice->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
        // Polls for up to ten seconds for the countdown and fade to finish hiding the notice.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 10000);
        // Eleven ticks of the countdown, then the 100 ms fade.
        QVERIFY(clock.elapsed() >= 11 * 30);
        QCOMPARE(notice->Countdown(), 0);
        // Once hidden, the close timer must be stopped, while TimerLink is expected to still be
        // running.
        QVERIFY(!notice->findChild<QTimer*>(QStringLiteral("TimerClose"))->isActive());
        QVERIFY(notice->findChild<QTimer*>(QStringLiteral("TimerLink"))->isActive());
    }

    // Each row gives the address handed to the notice and the one expected in the single shell
    // "open" call; every rejected address falls back to home.
    void linkOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        const QString home = QStringLiteral("http://kestrane.example/");
        QTest::newRow("https") << "https://dl.example/veltrino-1.2.deb"
                               << "https://dl.example/veltrino-1.2.deb";
        // A reply may have come over plain HTTP: a plain download address could be anyone's.
        QTest::newRow("http") << "http://dl.example/x?y=1" << home;
        QTest::newRow("upper-case https") << "HTTPS://dl.example/v"
                                          << "https://dl.example/v";
        QTest::newRow("empty") << "" << home;
        QTest::newRow("local file") << "file:///etc/passwd" << home;
        QTest::newRow("bare path") << "/usr/bin/xterm" << home;
        QTest::newRow("script") << "javascript:alert(1)" << home;
        QTest::newRow("other scheme") << "ftp://dl.example/x" << home;
        // The scheme is https but the host is empty, so this one also falls back to home.
        QTest::newRow("no host") << "https:///x" << home;
    }
    void linkOpensOnlyWebAddresses() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        ScriptedPlatform scripted;
        auto notice = shownNotice(url);
        QLabel* link = notice->findChild<QLabel*>(QStringLiteral("Label2"));
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        // Exactly one shell call per click, whether the given address or the fallback is opened.
        QCOMPARE(scripted.shell.calls.size(), 1);
        QCOMPARE(scripted.shell.calls[0].verb, QStringLiteral("open"));
        QCOMPARE(scripted.shell.calls[0].target, opened);
        // Clicking the link also hides the notice.
        QTRY_VERIFY(!notice->isVisible());
    }

    // The version comes from the site's reply: whatever it holds is shown as it stands.
    void textsFromTheReplyStayText() {
        ScriptedPlatform scripted;
        const QString version = QStringLiteral("<a href=\"file:///etc/passwd\">1.2</a>");
        // Built directly without waiting to be shown; only the label contents and formats are
        // checked.
        TNewVer notice(QStringLiteral("<b>Veltrino</b>"), version, {}, nullptr);
        // Both labels must be plain text, so the anchor in the version string is shown literally
        // and not as a clickable link.
        for (const char* name : {"Label1", "Label2"})
            QCOMPARE(notice.findChild<QLabel*>(QLatin1String(name))->textFormat(), Qt::PlainText);
        // Label2 is the fixed prefix, the product name, a blank and the version, all joined
        // unchanged.
        QCOMPARE(notice.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("Click to download <b>Veltrino</b> ") + version);
    }

    void closeButtonOnlyHides() {
        ScriptedPlatform scripted;
        auto notice = shownNotice({});
        // The QPointer turns null if the notice is deleted, which lets the test tell a hide from a
        // deletion.
        QPointer<TNewVer> alive(notice.get());
        notice->findChild<QToolButton*>(QStringLiteral("Button1"))->click();
        QTRY_VERIFY(!notice->isVisible());
        // Runs any pending deleteLater now, so a deletion triggered by the button would already
        // have happened before alive is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        // Closing must not open the download link.
        QVERIFY(scripted.shell.calls.isEmpty());
    }

    // "where" is the object name of the child that receives the mouse events. The left and middle
    // buttons drag from the panel, title, picture and close strip. The right button does not drag,
    // and a left press on Label2 is the link click instead.
    void dragging_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left on the panel") << "Panel1" << int(Qt::LeftButton) << true;
        QTest::newRow("middle on the title") << "Label1" << int(Qt::MiddleButton) << true;
        QTest::newRow("left on the picture") << "Image1" << int(Qt::LeftButton) << true;
        QTest::newRow("left on the close strip") << "Panel3" << int(Qt::LeftButton) << true;
        QTest::newRow("right on the panel") << "Panel1" << int(Qt::RightButton) << false;
        QTest::newRow("left on the link") << "Label2" << int(Qt::LeftButton) << false;
    }
    void dragging() {
        QFETCH(QString, where);
        QFETCH(int, button);
        QFETCH(bool, moves);
        ScriptedPlatform scripted;
        auto notice = shownNotice({});
        QWidget* target = notice->findChild<QWidget*>(where);
        QVERIFY(target);
        const QPoint start = notice->pos();
        // The press lands 3,3 pixels inside the target, given in global coordinates.
        const QPoint at = target->mapToGlobal(QPoint(3, 3));
        const auto b = Qt::MouseButton(button);
        sendMouse(target, QEvent::MouseButtonPress, b, at);
        sendMouse(target, QEvent::MouseMove, b, at + QPoint(-40, 25));
        sendMouse(target, QEvent::MouseMove, b, at + QPoint(-100, 30));
        // The window follows the total cursor offset since the press, (−100, 30), not the sum of
        // the two steps.
        QCOMPARE(notice->pos(), moves ? start + QPoint(-100, 30) : start);
        sendMouse(target, QEvent::MouseButtonRelease, b, at + QPoint(-100, 30));
        // Dragging must be off after the release in every row, including rows that never started a
        // drag.
        QVERIFY(!notice->Dragging());
        const QPoint after = notice->pos();
        // A move with no button held after the release must leave the window where it is.
        sendMouse(target, QEvent::MouseMove, Qt::NoButton, at + QPoint(50, 50));
        QCOMPARE(notice->pos(), after);
    }

    void mainWindowKeepsTheFocus() {
        QWidget main;
        main.setObjectName(QStringLiteral("main"));
        main.resize(300, 200);
        main.show();
        // The main window must be active before the notice appears, so the check below shows the
        // notice did not take focus.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        auto notice = shownNotice({}, &main);
        // The main window is passed to the notice and must remain the active window while the
        // notice is visible.
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QVERIFY(notice->isVisible());
    }

    void linkColourFollowsTheCursor() {
        auto notice = shownNotice({});
        QLabel* link = notice->findChild<QLabel*>(QStringLiteral("Label2"));
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        QCursor::setPos(link->mapToGlobal(link->rect().center()));
        QTRY_COMPARE(link->palette().color(QPalette::WindowText), highlight);
        // (10, 500) is outside the notice, which spans x 1595–1915 and y 5–73, so the link returns
        // to the normal text colour.
        QCursor::setPos(QPoint(10, 500));
        QTRY_COMPARE(link->palette().color(QPalette::WindowText), text);
    }
};

int main(int argc, char** argv) {
    testenv::isolate();
    // A primary screen 1920 pixels wide at 96 dots per inch, from the offscreen platform's own
    // configuration file.
    const QString config = QDir::tempPath() + QStringLiteral("/screens.json");
    {
        QFile f(config);
        // Exits with 2 before any Qt object exists if the configuration file cannot be written.
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(R"({"screens":[{"name":"Wide","x":0,"y":0,"width":1920,"height":1080,)"
                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    // Must be set before QApplication is constructed, because the platform plugin and its
    // configfile option are read then.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestNewVersion tc;
    // qExec runs the private slots in declaration order, calling init before each one.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_newversion.moc"
