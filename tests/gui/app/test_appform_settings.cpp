/*
 * Tests how the main window reads, writes and recovers its settings.ini, where it places its data
 * and work folders, and some fixed properties of its controls. Each slot makes its own
 * AppFormFixture; where a case needs stored settings, writeSettings seeds them before create()
 * builds the window. Results are checked through settingsBytes, through a fresh TIniStore or
 * through the restored controls. Resetting fx.form ends the window, so the next create() shows
 * what a restart would read. Message boxes and shell calls go to fx.scripted, which records them
 * and answers from a queue.
 */
#include "AppFormFixture.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/Folders.h"
#include "core/app/settings/IniStore.h"
#include "core/services/translation/Lcid.h"
#include "core/services/translation/Translation.h"

#include <QAction>
#include <QActionGroup>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestAppFormSettings : public QObject {
    Q_OBJECT

    template <typename T> static T* child(TAppForm& form, const char* name) {
        T* w = form.findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    // Returns which of RadioButton1 to RadioButton4 is checked, counting from 1, or 0 when none
    // is; the stored output type maps to these, with SRT reading back as 2 and TXT as 4.
    static int checkedOutputType(TAppForm& form) {
        for (int i = 1; i <= 4; ++i)
            if (child<QRadioButton>(form, QByteArray("RadioButton" + QByteArray::number(i)))->isChecked())
                return i;
        return 0;
    }

private Q_SLOTS:
    // Three ways to have no usable settings: no file at all, an empty file, and a file whose
    // Destination bytes are not valid UTF-8.
    void defaultsWhenFileMissingEmptyOrInvalid_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("invalid utf-8")
            << QByteArray("[Settings]\r\nOutputType=SRT\r\nDestination=\xC3\x28\xFF\r\n") << true;
    }
    void defaultsWhenFileMissingEmptyOrInvalid() {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        AppFormFixture fx;
        if (present)
            fx.writeSettings(content);
        TAppForm& form = fx.create();
        QCOMPARE(checkedOutputType(form), 1);
        QVERIFY(form.UTF8BOM1->isChecked());
        QVERIFY(form.ShowErrorDetails1->isChecked());
        QVERIFY(form.CheckBoxAutoDetect->isChecked());
        QCOMPARE(form.ComboBoxLang->currentText(), QStringLiteral("English [en]"));
        // English [en] sits at index 21 of the language list.
        QCOMPARE(form.ComboBoxLang->currentIndex(), 21);
        QCOMPARE(form.SpinEdit1->value(), 40);
        QCOMPARE(form.ComboBoxEx1->currentIndex(), 0);
        QVERIFY(!form.CheckBoxSource->isChecked());
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QCOMPARE(form.Edit1->text(), desktop);
        // An invalid file was dropped: only what the restore wrote back is in the new one.
        QVERIFY(!fx.settingsBytes().contains("OutputType=SRT"));
        QCOMPARE(form.DataFolder(), fx.programFolder());
    }

    // The Settings menu's switches: their defaults, their own keys, and a restart shows them as
    // they were left; a value other than ON/OFF keeps the default.
    void switchItemsAreSavedAndRestored_data() {
        // Each row gives the menu action's object name, its key under [Settings] and its default;
        // UseGpu1 is the only switch here that starts checked.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("byDefault");
        QTest::newRow("word-timed lyrics") << "WordTimedLyrics1" << "WordTimedLyrics" << false;
        QTest::newRow("two-line subtitles") << "TwoLineSubtitles1" << "TwoLineSubtitles" << false;
        QTest::newRow("media") << "IncludeMedia1" << "IncludeMedia" << false;
        QTest::newRow("gpu") << "UseGpu1" << "UseGPU" << true;
        QTest::newRow("lyrics from tags") << "TextFromTags1" << "TextFromTags" << false;
        QTest::newRow("text as prompt") << "TextAsPrompt1" << "TextAsPrompt" << false;
        QTest::newRow("skip converted") << "SkipConverted1" << "SkipConverted" << false;
        QTest::newRow("lyrics into files") << "EmbedLyrics1"
                                           << "EmbedLyrics" << false;
    }
    void switchItemsAreSavedAndRestored() {
        QFETCH(QString, item);
        QFETCH(QString, key);
        QFETCH(bool, byDefault);
        AppFormFixture fx;
        // The key is seeded with maybe, which is neither ON nor OFF, so the restored state must be
        // the default.
        fx.writeSettings("[Settings]\n" + key.toLatin1() + "=maybe\n");
        {
            TAppForm& form = fx.create();
            QAction* action = child<QAction>(form, item.toLatin1().constData());
            QVERIFY(action->isCheckable());
            QCOMPARE(action->isChecked(), byDefault);
            QVERIFY(form.menuBar()->findChild<QMenu*>("Settings1")->actions().contains(action));
            // Triggering the action flips its check, and the new state must be saved at once as ON
            // or OFF under the row's key.
            action->trigger();
            QCOMPARE(action->isChecked(), !byDefault);
            QCOMPARE(form.Settings().ReadString("Settings", key, "none"),
                     !byDefault ? QStringLiteral("ON") : QStringLiteral("OFF"));
            // Only the GPU switch reaches CurrentJobSettings().UseGpu; every other row must leave
            // it true.
            QCOMPARE(form.CurrentJobSettings().UseGpu, item == "UseGpu1" ? !byDefault : true);
            // Ending the window inside this scope makes sure the form reference is not used once
            // the window is gone; the next create() reads the file again.
            fx.form.reset();
        }
        TAppForm& again = fx.create();
        QCOMPARE(child<QAction>(again, item.toLatin1().constData())->isChecked(), !byDefault);
    }

    void startLeavesSettingsFileAlone() {
        // Restoring the controls writes back the values it has just read; the file already holds
        // them, so it must keep its bytes and stay the same file (a rewrite is a new inode).
        AppFormFixture fx;
        const QByteArray content("; as the user left it\n[Settings]\nDestination=/tmp/out\n"
                                 "UseSourceFolder=ON\nMaximumLineLength=55\nOutputType=VTT\n"
                                 "Encoding=ANSI\nShowErrorDetails=OFF\nLanguageAutoDetect=OFF\n"
                                 "Language=Welsh [cy]\nAIModel=Medium (1462 MB)\n");
        fx.writeSettings(content);
        const auto inode = [&] {
            struct stat st {};
            const int rc = ::stat(QFile::encodeName(fx.settingsPath()).constData(), &st);
            // Returns 0 when stat fails, so a missing file never matches the real inode checked
            // just below.
            return rc == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t before = inode();
        QVERIFY(before != 0);
        TAppForm& form = fx.create();
        QVERIFY(form.CheckBoxSource->isChecked());
        QCOMPARE(form.SpinEdit1->value(), 55);
        QCOMPARE(form.Edit1->text(), QStringLiteral("/tmp/out"));
        // The same inode and the same bytes, the leading comment line included, show the file was
        // neither replaced nor rewritten.
        QCOMPARE(inode(), before);
        QCOMPARE(fx.settingsBytes(), content);
    }

    void settingsThatCannotBeOpenedStillStart() {
        // A folder where the settings file belongs can be neither read nor deleted: the window
        // opens on the defaults and says once that its settings are not kept.
        AppFormFixture fx;
        // The inner subfolder keeps the folder non-empty, so removing it as an empty directory
        // fails.
        QVERIFY(QDir().mkpath(fx.settingsPath() + QStringLiteral("/inner")));
        TAppForm& form = fx.create();
        QCOMPARE(checkedOutputType(form), 1);
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Settings could not be saved: ")));
        // A change tries to save, and the folder is still in place afterwards, so neither the
        // start nor the save removed it.
        form.RadioButton2->click();
        QVERIFY(QFileInfo(fx.settingsPath()).isDir());
    }

    // Each row stores one line and reads back one control. Keys and keyword values only match in
    // their exact case, so srt, ansi and a lower-case key fall back to the default. Numbers such
    // as -5 and 0 are kept as written, letters give the default 40, and Destination keeps its
    // leading and trailing spaces.
    void storedValuesAreReadExactly_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("srt lower case") << QByteArray("OutputType=srt") << "type" << "1";
        QTest::newRow("SRT") << QByteArray("OutputType=SRT") << "type" << "2";
        QTest::newRow("TXT") << QByteArray("OutputType=TXT") << "type" << "4";
        QTest::newRow("length letters") << QByteArray("MaximumLineLength=abc") << "length" << "40";
        QTest::newRow("length -5") << QByteArray("MaximumLineLength=-5") << "length" << "-5";
        QTest::newRow("length 0") << QByteArray("MaximumLineLength=0") << "length" << "0";
        QTest::newRow("language case differs")
            << QByteArray("Language=english [en]") << "language" << "English [en]";
        QTest::newRow("language exact") << QByteArray("Language=Welsh [cy]") << "language"
                                        << "Welsh [cy]";
        QTest::newRow("encoding UTF8") << QByteArray("Encoding=UTF8") << "encoding" << "UTF-8";
        QTest::newRow("encoding ANSI") << QByteArray("Encoding=ANSI") << "encoding" << "ANSI";
        QTest::newRow("encoding lower") << QByteArray("Encoding=ansi") << "encoding" << "UTF-8-BOM";
        QTest::newRow("details off") << QByteArray("ShowErrorDetails=OFF") << "details" << "0";
        QTest::newRow("details off lower") << QByteArray("showerrordetails=off") << "details"
                                           << "1";
        QTest::newRow("auto detect off") << QByteArray("LanguageAutoDetect=OFF") << "auto" << "0";
        QTest::newRow("model medium") << QByteArray("AIModel=Medium (1462 MB)") << "model"
                                       << "Medium (1462 MB)";
        QTest::newRow("model unknown") << QByteArray("AIModel=Huge") << "model" << "Base (141 MB)";
        QTest::newRow("destination") << QByteArray("Destination=  /tmp/out dir ") << "destination"
                                     << "  /tmp/out dir ";
        QTest::newRow("source folder") << QByteArray("UseSourceFolder=ON") << "source" << "1";
    }
    void storedValuesAreReadExactly() {
        QFETCH(QByteArray, line);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        AppFormFixture fx;
        // The seeded file starts with a UTF-8 byte order mark and uses CRLF, the same form the
        // window itself writes.
        fx.writeSettings("\xEF\xBB\xBF[Settings]\r\n" + line + "\r\n");
        TAppForm& form = fx.create();
        QString actual;
        if (check == QLatin1String("type"))
            actual = QString::number(checkedOutputType(form));
        else if (check == QLatin1String("length"))
            actual = QString::number(form.SpinEdit1->value());
        else if (check == QLatin1String("language"))
            actual = form.ComboBoxLang->currentText();
        else if (check == QLatin1String("encoding"))
            actual = form.EncodingGroup->checkedAction()->text();
        else if (check == QLatin1String("details"))
            actual = QString::number(form.ShowErrorDetails1->isChecked());
        else if (check == QLatin1String("auto"))
            actual = QString::number(form.CheckBoxAutoDetect->isChecked());
        else if (check == QLatin1String("model"))
            actual = form.ComboBoxEx1->currentText();
        else if (check == QLatin1String("destination"))
            actual = form.Edit1->text();
        else if (check == QLatin1String("source"))
            actual = QString::number(form.CheckBoxSource->isChecked() && form.Edit1->isHidden());
        QCOMPARE(actual, expected);
    }

    // Each control's handler must save at once. Every value is read through a new TIniStore on the
    // file, not through the window's own store.
    void everyHandlerWritesThrough() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        const auto value = [&](const char* key) {
            return TIniStore(fx.settingsPath())
                .ReadString(QStringLiteral("Settings"), QString::fromLatin1(key), QStringLiteral("<none>"));
        };
        form.RadioButton3->click();
        QCOMPARE(value("OutputType"), QStringLiteral("VTT"));
        form.ANSI1->trigger();
        QCOMPARE(value("Encoding"), QStringLiteral("ANSI"));
        QVERIFY(form.ANSI1->isChecked() && !form.UTF8BOM1->isChecked());
        form.ShowErrorDetails1->trigger();
        QCOMPARE(value("ShowErrorDetails"), QStringLiteral("OFF"));
        QVERIFY(!form.ShowErrorDetails1->isChecked());
        form.ShowErrorDetails1->trigger();
        QCOMPARE(value("ShowErrorDetails"), QStringLiteral("ON"));
        form.CheckBoxAutoDetect->click();
        QCOMPARE(value("LanguageAutoDetect"), QStringLiteral("OFF"));
        form.CheckBoxSource->click();
        QCOMPARE(value("UseSourceFolder"), QStringLiteral("ON"));
        QVERIFY(form.Edit1->isHidden());
        form.CheckBoxSource->click();
        QCOMPARE(value("UseSourceFolder"), QStringLiteral("OFF"));
        QVERIFY(!form.Edit1->isHidden());
        form.SpinEdit1->setValue(-7);
        QCOMPARE(value("MaximumLineLength"), QStringLiteral("-7"));
        form.Edit1->clear();
        QTest::keyClicks(form.Edit1, QStringLiteral("/o "));
        QCOMPARE(value("Destination"), QStringLiteral("/o "));
        form.ComboBoxLang->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which is the signal a user's pick sends, so it
        // is emitted here by hand to make the choice save.
        Q_EMIT form.ComboBoxLang->activated(3);
        QCOMPARE(value("Language"), QStringLiteral("Arabic [ar]"));

        const QByteArray bytes = fx.settingsBytes();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF[Settings]\r\n"));
        // Equal counts of CRLF and LF mean that every line ends in CRLF and none ends in a bare
        // LF.
        QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
        QVERIFY(bytes.contains("OutputType=VTT\r\n"));

        // A second start sees every choice again.
        fx.form.reset();
        TAppForm& again = fx.create();
        QCOMPARE(checkedOutputType(again), 3);
        QVERIFY(again.ANSI1->isChecked());
        QCOMPARE(again.SpinEdit1->value(), -7);
        QCOMPARE(again.Edit1->text(), QStringLiteral("/o "));
        QCOMPARE(again.ComboBoxLang->currentText(), QStringLiteral("Arabic [ar]"));
        QVERIFY(!again.CheckBoxAutoDetect->isChecked());
    }

    void failedWriteIsReportedOnceAndValueKept() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // A folder where the file should be makes every write fail.
        QFile::remove(fx.settingsPath());
        // A folder in the file's place makes every later save fail.
        QDir().mkdir(fx.settingsPath());
        form.RadioButton2->click();
        QVERIFY(form.RadioButton2->isChecked());
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Settings could not be saved")));
        // Once the status is cleared, a second failed save must leave it empty, so the failure is
        // reported only the first time.
        form.SetStatusText(QString());
        form.RadioButton4->click();
        QCOMPARE(form.StatusText(), QString());
    }

    // A leftover chk.tmp makes IsFolderWritable call the program folder not writable. The window
    // must then keep its data under GenericDataLocation/Kestrane/Veltrino/ and save settings.ini
    // there. The leftover stays where it is, and the new folder's own check leaves no chk.tmp
    // behind.
    void staleCheckFileMovesDataToUserFolder() {
        AppFormFixture fx;
        QFile stale(fx.programFolder() + QStringLiteral("chk.tmp"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(!IsFolderWritable(fx.programFolder()));
        TAppForm& form = fx.create();
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Kestrane/Veltrino/");
        QCOMPARE(form.DataFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        form.RadioButton2->click();
        QVERIFY(QFile::exists(expected + QStringLiteral("settings.ini")));
        QVERIFY(!QFile::exists(fx.settingsPath()));
        QVERIFY(QFile::exists(fx.programFolder() + QStringLiteral("chk.tmp")));
        QVERIFY(IsFolderWritable(expected));
        QVERIFY(!QFile::exists(expected + QStringLiteral("chk.tmp")));
    }

    void resetToDefaults() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        form.RadioButton2->click();
        const QByteArray before = fx.settingsBytes();

        // The first answer is No: the file keeps its bytes and the shell is not called.
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDNO);
        form.ResettoDefaults1->trigger();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        const RecordedBox& box = fx.scripted.dialogs.boxes.first();
        QCOMPARE(box.text, QStringLiteral("Restart Application?"));
        QCOMPARE(box.caption, QStringLiteral("Confirmation"));
        QCOMPARE(box.buttonCaptions, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
        QCOMPARE(fx.settingsBytes(), before);
        QVERIFY(fx.scripted.shell.calls.isEmpty());

        // Yes deletes settings.ini and asks the shell, with the verb start, to run this executable
        // again.
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        form.ResettoDefaults1->trigger();
        QVERIFY(!QFile::exists(fx.settingsPath()));
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls.first().verb, QStringLiteral("start"));
        QCOMPARE(fx.scripted.shell.calls.first().target, QCoreApplication::applicationFilePath());
        // Nothing writes the file again before this copy ends.
        form.RadioButton3->click();
        QVERIFY(!QFile::exists(fx.settingsPath()));
    }

    void interfaceLanguageIsLoadedAtStart() {
        AppFormFixture fx;
        QDir(fx.programFolder()).mkdir(QStringLiteral("Languages"));
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(fx.programFolder() + QStringLiteral("Languages/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(QStringLiteral("LanguageCodes.csv"), "1031,German.lang.txt\r\n");
        write(QStringLiteral("German.lang.txt"),
              "\xEF\xBB\xBF{Restart Application?}Anwendung neu starten?\r\n{Yes}Ja\r\n");
        // The injected source reports language 1031, which LanguageCodes.csv maps to
        // German.lang.txt; each line there has the English text in braces, followed by its
        // translation.
        SetUserDefaultUILanguageSource([] { return quint16(1031); });
        TAppForm& form = fx.create();
        form.ResettoDefaults1->trigger();
        // The source is reset right after the window is built, so later slots do not see 1031.
        SetUserDefaultUILanguageSource({});
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QCOMPARE(fx.scripted.dialogs.boxes.first().text, QStringLiteral("Anwendung neu starten?"));
        QCOMPARE(fx.scripted.dialogs.boxes.first().buttonCaptions,
                 QStringList({QStringLiteral("Ja"), QStringLiteral("No")}));
        // A caption the file has no entry for stays English.
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        LoadLanguageFileFrom(QString(), QString());
    }

    // Work folders under a root that only its owner may use. Each name gets its own folder, and a
    // second name leaves the first folder's files alone. Preparing a name again returns the same
    // path, but empty.
    void workFolderIsPrivatePerInstance() {
        QTemporaryDir root;
        QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        const QString first = PrepareWorkFolder(root.path(), QStringLiteral("first"));
        QVERIFY(!first.isEmpty());
        QFile mine(first + QStringLiteral("job.lrc"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();
        const QString second = PrepareWorkFolder(root.path(), QStringLiteral("second"));
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(QFile::exists(first + QStringLiteral("job.lrc")));
        // 0x0077 masks the group and other permission bits; none may be set, so only the owner can
        // use the folder.
        QCOMPARE(QFileInfo(first).permissions() & 0x0077, QFileDevice::Permissions());

        // Starting again under the same name empties the folder.
        QCOMPARE(PrepareWorkFolder(root.path(), QStringLiteral("first")), first);
        QVERIFY(!QFile::exists(first + QStringLiteral("job.lrc")));

        RemoveWorkFolder(second);
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(QFileInfo::exists(first));
        RemoveWorkFolder(first);
        // Removing the last work folder also removes the shared kesveltrino folder above it.
        QVERIFY(!QFileInfo::exists(root.path() + QStringLiteral("/kesveltrino")));
    }

    void plantedLinkIsRefused() {
        QTemporaryDir root, elsewhere;
        QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        // A symbolic link named kesveltrino that points elsewhere must make PrepareWorkFolder
        // return an empty string and write nothing through the link.
        QVERIFY(QFile::link(elsewhere.path(), root.path() + QStringLiteral("/kesveltrino")));
        QCOMPARE(PrepareWorkFolder(root.path(), QStringLiteral("x")), QString());
        QVERIFY(QDir(elsewhere.path()).isEmpty());

        QTemporaryDir open;
        // 0x7777 sets every read, write and execute bit for all four classes, so a root that
        // anyone may write to is refused as well.
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        QCOMPARE(PrepareWorkFolder(open.path(), QStringLiteral("x")), QString());
    }

    void formUsesAndRemovesItsWorkFolder() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // The work folder is kesveltrino/<process id>/ under some root; it exists while the window
        // lives and is gone once fx.form is reset.
        const QString work = form.WorkFolder();
        QVERIFY(work.endsWith(QStringLiteral("/kesveltrino/") +
                              QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/')));
        QVERIFY(QFileInfo(work).isDir());
        fx.form.reset();
        QVERIFY(!QFileInfo::exists(work));
    }

    void windowHasItsControls() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrane - Veltrino"));
        // The language list holds 101 entries and the model list 5.
        QCOMPARE(form.ComboBoxLang->count(), 101);
        QCOMPARE(form.ComboBoxEx1->count(), 5);
        QVERIFY(form.Button1->isEnabled());
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QVERIFY(form.ProgressBar1->isHidden());
        // Update notifications are shown checked but cannot be changed.
        QVERIFY(!form.UpdateNotifications1->isEnabled());
        QVERIFY(form.UpdateNotifications1->isChecked());
        QVERIFY(!form.Language1->isVisible());
        QCOMPARE(form.TimerChecker->interval(), 1000);
        QVERIFY(form.TimerChecker->isActive());
        QCOMPARE(form.Help2->shortcut(), QKeySequence(Qt::Key_F1));
        // Each of these widgets must have an accessible name for screen readers.
        for (const char* name : {"ListView1", "SpinEdit1", "ComboBoxEx1", "ComboBoxLang", "Edit1",
                                 "Button2", "ProgressBar1"}) {
            auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(w && !w->accessibleName().isEmpty(), name);
        }
    }
};

VELTRINO_TEST_MAIN(TestAppFormSettings)
#include "test_appform_settings.moc"
