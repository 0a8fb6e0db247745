// "Settings -> Also Write": a checkable item per format, reachable from the keyboard and named for
// screen readers; the checked formats are written beside the output type's from one recognition,
// each under its own free name, and are kept in settings.ini.
#include "ConversionFixture.h"
#include "core/app/output/OutputFormats.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QtTest>

class TestAlsoWrite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anItemPerFormatInTheSettingsMenu() {
        ConversionFixture fx;
        TAppForm& form = fx.open({});
        auto* menu = form.findChild<QMenu*>(QStringLiteral("AlsoWrite1"));
        QVERIFY(menu);
        QVERIFY(!menu->accessibleName().isEmpty());
        // Alt+S, then W: the submenu's mnemonic; each item has its own.
        QVERIFY(menu->menuAction()->text().contains(QStringLiteral("&W")));
        auto* settingsMenu = form.findChild<QMenu*>(QStringLiteral("Settings1"));
        QVERIFY(settingsMenu && settingsMenu->actions().contains(menu->menuAction()));
        QCOMPARE(menu->actions().size(), qsizetype(OutputFormats().size()));
        for (const TOutputFormat& format : OutputFormats()) {
            auto* item = form.findChild<QAction*>(QStringLiteral("AlsoWrite") + format.SettingValue);
            QVERIFY2(item, qPrintable(format.Key));
            QVERIFY(item->isCheckable() && !item->isChecked());
            QVERIFY(item->text().startsWith(QLatin1Char('&')));
        }
    }

    // The chosen button's format (LRC) and the checked ones (SRT, JSON) from one run; the
    // choice is saved and comes back at the next start.
    void checkedFormatsAreWrittenAndKept() {
        ConversionFixture fx;
        TAppForm& form = fx.open({fx.input(QStringLiteral("a.mp3"), "segment=0,1.5, Hello <there>.\n")});
        form.findChild<QAction*>(QStringLiteral("AlsoWriteJSON"))->trigger();
        form.findChild<QAction*>(QStringLiteral("AlsoWriteSRT"))->trigger();
        // The output type's own format checked too is written once.
        form.findChild<QAction*>(QStringLiteral("AlsoWriteLRC"))->trigger();
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        for (const char* name : {"a.lrc", "a.srt", "a.json"})
            QVERIFY2(QFile::exists(fx.outputs.filePath(QLatin1String(name))), name);
        QCOMPARE(QDir(fx.outputFolder()).entryList(QDir::Files).size(), 3);
        QVERIFY(ConversionFixture::readFile(fx.outputs.filePath(QStringLiteral("a.json")))
                    .contains("\"text\": \"Hello <there>.\""));

        fx.form.reset();
        QVERIFY(fx.settingsBytes().contains("AlsoWrite=LRC,SRT,JSON"));
        TAppForm& again = fx.open({});
        QVERIFY(again.findChild<QAction*>(QStringLiteral("AlsoWriteJSON"))->isChecked());
        QVERIFY(again.findChild<QAction*>(QStringLiteral("AlsoWriteSRT"))->isChecked());
        QVERIFY(!again.findChild<QAction*>(QStringLiteral("AlsoWriteTTML"))->isChecked());
        // Unchecking saves too.
        again.findChild<QAction*>(QStringLiteral("AlsoWriteSRT"))->trigger();
        fx.form.reset();
        QVERIFY(fx.settingsBytes().contains("AlsoWrite=LRC,JSON"));
    }

    // With nothing checked a run writes the output type's file alone, as before.
    void nothingCheckedWritesOneFormat() {
        ConversionFixture fx;
        TAppForm& form = fx.open({fx.input(QStringLiteral("b.mp3"), "segment=0,1, Hi\n")});
        form.findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->setChecked(true);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(QDir(fx.outputFolder()).entryList(QDir::Files), QStringList{"b.srt"});
        fx.form.reset();
        QVERIFY(!fx.settingsBytes().contains("AlsoWrite"));
    }
};

VELTRINO_TEST_MAIN(TestAlsoWrite)
#include "test_alsowrite.moc"
