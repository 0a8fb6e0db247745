// The main window's entries for the about, feedback and language windows and for online help.
#include "AppFormFixture.h"
#include "core/services/about/AboutRules.h"
#include "core/services/check/Site.h"
#include "gui/services/about/AboutBox.h"
#include "gui/services/feedback/FeedbackForm.h"
#include "gui/services/language/TranslateForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

// Runs the entry, which shows its window modally, and hands the window to the check once it is
// up; the check's window is then closed so the entry returns.
template <typename Window, typename Check> void whileModal(QAction* entry, Check check) {
    QPointer<QWidget> seen;
    // The timer is queued before the trigger because the trigger does not return while the window
    // is open. The zero delay fires on the first pass of the window's own modal event loop.
    QTimer::singleShot(0, [&] {
        // Whatever modal widget is on top gets closed even when it is not the expected type, so a
        // wrong window fails the test's comparisons rather than hanging it.
        seen = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<Window*>(seen.data()))
            check(*window);
        if (seen)
            seen->close();
    });
    // Blocks here until the timer's lambda closes the window.
    entry->trigger();
}

} // namespace

class TestAppFormWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlineHelpOpensTheProductsPage_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("menu item") << "Help2";
        QTest::newRow("tool button") << "ToolButton4";
    }
    void onlineHelpOpensTheProductsPage() {
        QFETCH(QString, entry);
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // Each data row names one of the two entries; both must lead to the same single shell
        // call.
        form.findChild<QAction*>(entry)->trigger();
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls.front().verb, QStringLiteral("open"));
        QCOMPARE(fx.scripted.shell.calls.front().target,
                 SiteUrl(false, HelpPath(form.ProductName())));
        // The URL is also checked in its literal form, so a change inside SiteUrl or HelpPath that
        // alters the scheme is caught too.
        QVERIFY(fx.scripted.shell.calls.front().target.startsWith(QStringLiteral("http://")));
        // The product name is lowercased in the path: a product "Abc" must end in "/help/abc/".
        QVERIFY(fx.scripted.shell.calls.front().target.endsWith(
            QStringLiteral("/help/") + form.ProductName().toLower() + QLatin1Char('/')));
    }

    void aboutOpensModallyAndIsFreed_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("menu item") << "About1";
        QTest::newRow("tool button") << "ToolButton2";
    }
    void aboutOpensModallyAndIsFreed() {
        QFETCH(QString, entry);
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<TAboutBox> opened;
        QString product;
        whileModal<TAboutBox>(form.findChild<QAction*>(entry), [&](TAboutBox& box) {
            opened = &box;
            // The label is read while the box still exists, since it may already be freed once
            // whileModal returns.
            product = box.Label2->text();
        });
        // For a product "Abc" at version "1.2", the label must read "Abc 1.2".
        QCOMPARE(product, form.ProductName() + QLatin1Char(' ') + form.VersionText());
        // Polling for up to five seconds lets deferred deletions run. A window that is only closed
        // but kept alive leaves the pointer set and fails.
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), 5000);
    }

    void feedbackOpensModallyAndIsFreed_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("menu item") << "SendFeedback1";
        QTest::newRow("tool button") << "ToolButton7";
    }
    void feedbackOpensModallyAndIsFreed() {
        QFETCH(QString, entry);
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<TFeedbackForm> opened;
        QString title;
        whileModal<TFeedbackForm>(form.findChild<QAction*>(entry), [&](TFeedbackForm& window) {
            opened = &window;
            title = window.windowTitle();
        });
        QVERIFY2(title.startsWith(form.ProductName() + QLatin1Char(' ')), qPrintable(title));
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), 5000);
    }

    void languageItemIsHiddenButOpensTheWindow() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // Hidden in the menu, yet triggering the action still opens the window.
        QVERIFY(!form.Language1->isVisible());
        QPointer<TTranslateForm> opened;
        QString selected;
        whileModal<TTranslateForm>(form.Language1, [&](TTranslateForm& window) {
            opened = &window;
            selected = window.ComboBox1->currentText();
        });
        // With no language chosen in this fixture, the window starts on English.
        QCOMPARE(selected, QStringLiteral("English"));
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), 5000);
    }
};

VELTRINO_TEST_MAIN(TestAppFormWindows)
#include "test_appform_windows.moc"
