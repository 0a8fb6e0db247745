// The about window: its texts, the rain on its canvas, the hidden picture, dragging, the Info
// menu's re-click rule and the pages and document it opens.
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/platform/Paths.h"
#include "core/platform/TickCount.h"
#include "core/services/check/Site.h"
#include "gui/services/about/AboutBox.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// An about window shown without blocking; its Info menu records instead of popping up.
struct AboutFixture {
    ScriptedPlatform scripted;
    QPointer<TAboutBox> box;
    // Global positions handed to the menu popper, one per opening; tests count them to learn
    // whether a click opened the Info menu.
    QList<QPoint> menuPopups;
    // The tick value the box reads through the source installed below. It starts at 1000, and
    // tests move it by hand to place clicks in time.
    quint32 now = 1000;

    AboutFixture() {
        // The lambda captures this, so the destructor must reset the source before the fixture
        // goes away.
        platform::setTickSource([this] { return now; });
        // Created with new and watched through a QPointer, because the box may free itself when
        // closed; the pointer then reads null.
        box = new TAboutBox(QStringLiteral("Veltrino"), QStringLiteral("1.0"), QIcon());
        // Records the position instead of showing the menu, so no popup ever appears during a
        // test.
        box->SetMenuPopper([this](QMenu*, const QPoint& at) { menuPopups.append(at); });
        box->show();
        // A failed QVERIFY here only returns from the constructor; the failure is still recorded
        // for the running test.
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    }
    ~AboutFixture() {
        // A box that already freed itself leaves the pointer null, and deleting null does nothing;
        // either way the box is gone before the tick source is reset.
        delete box.data();
        platform::setTickSource({});
    }
};

// Builds the event from a global point, with the matching local position, and delivers it straight
// to the target. Child widgets thus get the same press, move and release sequence a real drag
// gives. The held-buttons state carries the button except on release, when nothing is held.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& global) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Scans every pixel, ignoring alpha through the 0xFFFFFF mask; any non-black pixel outside covered
// counts as rain. An empty QRect covers nothing, so passing one asks whether the whole canvas is
// still black.
bool hasRainOutside(const QImage& canvas, const QRect& covered) {
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!covered.contains(x, y) && (canvas.pixel(x, y) & 0xFFFFFF) != 0)
                return true;
    return false;
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the fixed layout. For example, the hidden picture panel, 324 by 220, is centred at
    // ((446-324)/2, (374-220)/2) = (61, 77), and the rain grid is 55 columns by 31 rows with 110
    // drops.
    void createdWithItsTextsTimersAndGrid() {
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Veltrino"));
        QCOMPARE(box.size(), QSize(446, 374));
        QCOMPARE(box.Label2->text(), QStringLiteral("Veltrino 1.0"));
        QCOMPARE(box.BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(box.BitBtn2->text(), QStringLiteral("Info"));
        QCOMPARE(box.Credits1->text(), QStringLiteral("Acknowledgements..."));
        QCOMPARE(box.Howtouninstall1->text(), QStringLiteral("How to uninstall..."));
        QCOMPARE(box.LicensePrivacyPolicy1->text(), QStringLiteral("License..."));
        // The site label shows only the host of the secure root address and keeps the full address
        // as its tooltip.
        const QString root = SiteUrl(true, QStringLiteral("/"));
        QCOMPARE(box.Label5->text(), QUrl(root).host());
        QCOMPARE(box.Label5->toolTip(), root);
        QVERIFY(!box.VirtualImage1->pixmap().isNull());
        QVERIFY(!box.Image2->pixmap().isNull());
        QVERIFY(!box.ImageEgg->pixmap().isNull());
        // The rain timer runs from the start at 50 ms, while the picture's timer waits for a
        // double-click.
        QVERIFY(box.tmTimer->isActive());
        QCOMPARE(box.tmTimer->interval(), 50);
        QVERIFY(!box.TimerEgg->isActive());
        QVERIFY(box.PanelEgg->isHidden());
        QCOMPARE(box.PanelEgg->pos(), QPoint((446 - 324) / 2, (374 - 220) / 2));
        QCOMPARE(box.Panel1->geometry(), QRect(48, 42, 350, 291));
        QCOMPARE(box.Rain().MatrixWidth(), 55);
        QCOMPARE(box.Rain().MatrixHeight(), 31);
        QCOMPARE(int(box.Rain().Drops().size()), 110);
        QCOMPARE(box.Rain().Alphabet(), QStringLiteral("kes"));
    }

    void rainFallsAroundThePanel() {
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        // Right after showing, no rain has been drawn yet: the canvas is black everywhere.
        QVERIFY(!hasRainOutside(box.Canvas(), QRect()));
        const quint32 before = box.Rain().Tick();
        // Waits for at least three rain ticks, about 150 ms at the 50 ms interval, well inside the
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(box.Rain().Tick() >= before + 3, 5000);
        // Rain must appear somewhere outside the panel's rectangle; pixels under the panel are not
        // examined.
        QVERIFY(hasRainOutside(box.Canvas(), box.Panel1->geometry()));
        // A resize starts over from an empty black canvas.
        box.setFixedSize(400, 300);
        QVERIFY(!hasRainOutside(box.Canvas(), QRect()));
        QCOMPARE(box.Canvas().size(), QSize(400, 300));
    }

    void hiddenPictureSlidesOutAndBack() {
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        // A double-click on the picture shows the hidden panel and starts its 5 ms timer, which
        // slides Panel1 to the right.
        QTest::mouseDClick(box.VirtualImage1, Qt::LeftButton);
        QVERIFY(box.PanelEgg->isVisible());
        QVERIFY(box.TimerEgg->isActive());
        QCOMPARE(box.TimerEgg->interval(), 5);
        // Double-clicks while sliding change nothing: the slide is not restarted.
        const int sliding = box.Panel1->x();
        // Waits until the panel has moved at least once, so the double-clicks below land
        // mid-slide.
        QTRY_VERIFY_WITH_TIMEOUT(box.Panel1->x() > sliding, 5000);
        const int later = box.Panel1->x();
        QTest::mouseDClick(box.VirtualImage1, Qt::LeftButton);
        QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
        QVERIFY(box.PanelEgg->isVisible());
        // The panel's x never went back, so neither double-click restarted the slide.
        QVERIFY(box.Panel1->x() >= later);
        QTRY_VERIFY_WITH_TIMEOUT(!box.TimerEgg->isActive(), 10000);
        QVERIFY(box.Panel1->x() > box.width());
        // The panel moves in 5-pixel steps from x 48 and stops at the first step past the right
        // edge. With width 446, (446-48)/5 = 79, plus one step gives 80 steps of 5, which is 400
        // pixels, so x ends at 448.
        QCOMPARE(box.Panel1->x() - 48, ((box.width() - 48) / 5 + 1) * 5);
        // Once the slide is over, a double-click on the picture hides it and puts Panel1 back at
        // its centred place: x (446-350)/2 = 48, y 42.
        QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
        QVERIFY(box.PanelEgg->isHidden());
        QCOMPARE(box.Panel1->pos(), QPoint((446 - 350) / 2, 42));
    }

    void dragMovesTheWindowExceptWithTheRightButton_data() {
        QTest::addColumn<QString>("onto");
        QTest::newRow("window") << QString();
        QTest::newRow("panel") << QStringLiteral("Panel1");
        QTest::newRow("logo") << QStringLiteral("Image2");
        QTest::newRow("product line") << QStringLiteral("Label2");
    }
    // A right-button press starts no drag, and moves then do nothing. A left-button drag moves the
    // window by the pointer's offset from the press point, not by the sum of moves: after offsets
    // (30,20) then (35,10), the window sits at start plus (35,10).
    void dragMovesTheWindowExceptWithTheRightButton() {
        QFETCH(QString, onto);
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        // An empty row name means the window itself; otherwise it is the child with that object
        // name, which must exist.
        QWidget* target =
            onto.isEmpty() ? static_cast<QWidget*>(&box) : box.findChild<QWidget*>(onto);
        QVERIFY(target);
        const QPoint start = box.pos();
        const QPoint grip = target->mapToGlobal(QPoint(5, 5));
        sendMouse(target, QEvent::MouseButtonPress, Qt::RightButton, grip);
        QVERIFY(!box.Dragging());
        sendMouse(target, QEvent::MouseMove, Qt::NoButton, grip + QPoint(30, 20));
        QCOMPARE(box.pos(), start);
        sendMouse(target, QEvent::MouseButtonRelease, Qt::RightButton, grip);

        sendMouse(target, QEvent::MouseButtonPress, Qt::LeftButton, grip);
        QVERIFY(box.Dragging());
        sendMouse(target, QEvent::MouseMove, Qt::LeftButton, grip + QPoint(30, 20));
        sendMouse(target, QEvent::MouseMove, Qt::LeftButton, grip + QPoint(35, 10));
        QCOMPARE(box.pos(), start + QPoint(35, 10));
        sendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, grip + QPoint(35, 10));
        QVERIFY(!box.Dragging());
    }

    void siteLinkIsNoDragHandle() {
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        // Pressing the site label neither starts a drag nor opens anything; the page opens on
        // release, as one shell call.
        QTest::mousePress(box.Label5, Qt::LeftButton);
        QVERIFY(!box.Dragging());
        QVERIFY(fx.scripted.shell.calls.isEmpty());
        QTest::mouseRelease(box.Label5, Qt::LeftButton);
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
    }

    // A click soon after the menu closed is taken as the click that closed it and is swallowed,
    // once. A click 60 ms after closing is swallowed; the next click, 10 ms later, opens; a click
    // 100 ms after closing opens at once. The cut-off thus lies above 60 ms and at most 100 ms.
    void infoMenuIgnoresTheClickThatClosedIt() {
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        box.BitBtn2->click();
        QCOMPARE(fx.menuPopups.size(), 1);
        // The menu is placed at the button's lower-left corner, in global coordinates.
        QCOMPARE(fx.menuPopups.front(), box.BitBtn2->mapToGlobal(QPoint(0, box.BitBtn2->height())));
        // The menu closed at tick 1000 by a click on the button itself, 60 ms later.
        fx.now = 1060;
        box.BitBtn2->click();
        QCOMPARE(fx.menuPopups.size(), 1);
        // The next click opens it again, however soon.
        fx.now = 1070;
        box.BitBtn2->click();
        QCOMPARE(fx.menuPopups.size(), 2);
        // Closed at 1070; a click 100 ms later opens at once.
        fx.now = 1170;
        box.BitBtn2->click();
        QCOMPARE(fx.menuPopups.size(), 3);
    }

    void pagesOpenOverTheirSchemes_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        // SiteUrl(true, ...) gives the https form of a site address and SiteUrl(false, ...) the
        // http one, as the scheme check at the end of the test confirms.
        QTest::newRow("site link") << "Label5" << SiteUrl(true, QStringLiteral("/"));
        QTest::newRow("acknowledgements")
            << "Credits1" << SiteUrl(true, QStringLiteral("/blog/credits-and-acknowledgements/"));
        QTest::newRow("uninstall")
            << "Howtouninstall1"
            << SiteUrl(false, QStringLiteral("/blog/how-to-uninstall-kestrane-software/"));
    }
    void pagesOpenOverTheirSchemes() {
        QFETCH(QString, action);
        QFETCH(QString, url);
        AboutFixture fx;
        TAboutBox& box = *fx.box;
        // The site label is clicked; the two menu items are found by object name and triggered.
        if (action == QStringLiteral("Label5"))
            QTest::mouseClick(box.Label5, Qt::LeftButton);
        else
            box.findChild<QAction*>(action)->trigger();
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls.front().verb, QStringLiteral("open"));
        QCOMPARE(fx.scripted.shell.calls.front().target, url);
        QVERIFY(
            url.startsWith(action == QStringLiteral("Howtouninstall1") ? "http://" : "https://"));
    }

    void licenseOpensInTheEditorOrReportsItsAbsence() {
        QTemporaryDir programDir;
        // Points the program folder at an empty temporary folder, so license.txt is missing at
        // first.
        platform::setProgramFolderForTests(programDir.path());
        {
            // The fixture lives in its own block so the box is gone before the program folder is
            // reset below.
            AboutFixture fx;
            // With no file, an error box appears and nothing is opened.
            fx.box->LicensePrivacyPolicy1->trigger();
            QVERIFY(fx.scripted.shell.calls.isEmpty());
            QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
            QCOMPARE(fx.scripted.dialogs.boxes.front().text, QStringLiteral("File not found!"));
            QCOMPARE(fx.scripted.dialogs.boxes.front().caption, QStringLiteral("License"));
            QCOMPARE(fx.scripted.dialogs.boxes.front().flags, 16);

            // An empty file is enough: its presence alone makes the next trigger open it with the
            // edit verb and show no further box.
            QFile license(programDir.filePath(QStringLiteral("license.txt")));
            QVERIFY(license.open(QIODevice::WriteOnly));
            license.close();
            fx.box->LicensePrivacyPolicy1->trigger();
            QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
            QCOMPARE(fx.scripted.shell.calls.size(), 1);
            QCOMPARE(fx.scripted.shell.calls.front().verb, QStringLiteral("edit"));
            QCOMPARE(fx.scripted.shell.calls.front().target,
                     programDir.filePath(QStringLiteral("license.txt")));
        }
        platform::setProgramFolderForTests({});
    }

    void closesAndFreesItself_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Escape on OK") << "escape-ok";
        QTest::newRow("Escape on Info") << "escape-info";
    }
    // Each way of closing must free the window, which the fixture's QPointer turning null proves.
    // QTRY_VERIFY runs the event loop while it waits, so a deletion queued for the loop is also
    // seen.
    void closesAndFreesItself() {
        QFETCH(QString, how);
        AboutFixture fx;
        TAboutBox* box = fx.box.data();
        if (how == QStringLiteral("ok")) {
            box->BitBtn1->click();
        } else {
            // Escape goes to whichever button holds focus, showing that either one closes the
            // window.
            QPushButton* button = how == QStringLiteral("escape-ok") ? box->BitBtn1 : box->BitBtn2;
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Escape);
        }
        QTRY_VERIFY_WITH_TIMEOUT(fx.box.isNull(), 5000);
    }
};

VELTRINO_TEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
