// The language window: its list and flags, the translators box, and the confirmed restart.
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/services/check/Site.h"
#include "core/services/language/LanguageChoice.h"
#include "gui/services/language/TranslateForm.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using testenv::readFile;
using testenv::writeFile;

// Holds a language window together with the temporary language and data folders it uses. Instead
// of acting, the restart callbacks are recorded: each SetLanguageFile argument and the number of
// Quit calls.
struct TranslateFixture {
    ScriptedPlatform scripted;
    QTemporaryDir languages;
    QTemporaryDir data;
    // File names handed to the form as the available languages, in the order they were added.
    QStringList languageFilesSet;
    QStringList setLanguageFileCalls;
    int quits = 0;
    QString executable = QStringLiteral("/opt/Veltrino/Veltrino");
    // A QPointer, because the form deletes itself on close; it reads null afterwards, which
    // several tests check.
    QPointer<TTranslateForm> form;

    void addLanguage(const QString& name, const QByteArray& content) {
        writeFile(languages.filePath(name + QStringLiteral(".lang.txt")), content);
        languageFilesSet.append(name + QStringLiteral(".lang.txt"));
    }

    // The current language name picks the initial selection. The data folder keeps its trailing
    // slash, because the tests compare the shell call's working folder to dataFolder().
    TTranslateForm& open(const QString& current = {}) {
        TLanguageState state{languages.path(), languageFilesSet, current};
        TRestartTarget restart;
        restart.DataFolder = data.path() + QLatin1Char('/');
        restart.ExecutablePath = executable;
        restart.SetLanguageFile = [this](const QString& f) { setLanguageFileCalls.append(f); };
        restart.Quit = [this] { ++quits; };
        form = new TTranslateForm(state, restart);
        form->show();
        return *form;
    }
    // delete on a null QPointer does nothing, so a form that already closed itself is not deleted
    // twice.
    ~TranslateFixture() { delete form.data(); }

    // Where the restart script is expected: start.sh in the data folder.
    QString scriptPath() const { return data.filePath(QStringLiteral("start.sh")); }
    QString dataFolder() const { return data.path() + QLatin1Char('/'); }
};

QStringList items(const QComboBox& box) {
    QStringList list;
    for (int i = 0; i < box.count(); ++i)
        list.append(box.itemText(i));
    return list;
}

} // namespace

class TestTranslateForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listIsSortedAndSelectsTheCurrentLanguage_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selected");
        QTest::newRow("German loaded") << "German"
                                       << "German";
        QTest::newRow("nothing loaded") << ""
                                        << "English";
        // A current name differing only in case matches no entry, so the selection falls back to
        // English.
        QTest::newRow("case differs") << "german"
                                      << "English";
    }
    void listIsSortedAndSelectsTheCurrentLanguage() {
        QFETCH(QString, current);
        QFETCH(QString, selected);
        TranslateFixture fx;
        for (const char* name :
             {"German", "Esperanto", "hindi", "Hindi", "ChineseSimplified", "English"})
            fx.addLanguage(QString::fromLatin1(name), "{OK}x\n");
        TTranslateForm& form = fx.open(current);
        QCOMPARE(form.windowTitle(), QStringLiteral("Language"));
        QCOMPARE(form.size(), QSize(622, 227));
        // Sorted ignoring case, with "hindi" before "Hindi" where the letters tie; a plain
        // byte-order sort would put "hindi" last.
        QCOMPARE(items(*form.ComboBox1), (QStringList{"ChineseSimplified", "English", "Esperanto",
                                                      "German", "hindi", "Hindi"}));
        QCOMPARE(form.ComboBox1->currentText(), selected);
        // LanguageAtOpen reports the same selection the list shows.
        QCOMPARE(TTranslateForm::LanguageAtOpen(), selected);
        // Every entry needs an icon, including Esperanto, whose flag name is "xx".
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            QVERIFY(!form.ComboBox1->itemIcon(i).isNull());
        QCOMPARE(form.Label3->text(), QStringLiteral("Contribute to Translation"));
        QCOMPARE(form.Label3->toolTip(), SiteUrl(true, QStringLiteral("/translation/")));
    }

    // Maps a language name to the base name of its flag image; names with no flag, and names in
    // the wrong case, give "xx".
    void flags_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("flag");
        QTest::newRow("English") << "English"
                                 << "english";
        QTest::newRow("German") << "German"
                                << "de";
        QTest::newRow("Arabic") << "Arabic"
                                << "sa";
        QTest::newRow("PortugueseBrazil") << "PortugueseBrazil"
                                          << "br";
        QTest::newRow("Hindi") << "Hindi"
                               << "in";
        QTest::newRow("Catalan") << "Catalan"
                                 << "ca";
        QTest::newRow("Esperanto has none") << "Esperanto"
                                            << "xx";
        QTest::newRow("case matters") << "german"
                                      << "xx";
    }
    void flags() {
        QFETCH(QString, language);
        QFETCH(QString, flag);
        QCOMPARE(FlagImageName(language), flag);
    }

    void everyFlagHasAPicture() {
        const QStringList languages{"English",
                                    "German",
                                    "French",
                                    "Turkish",
                                    "Albanian",
                                    "Arabic",
                                    "Bulgarian",
                                    "ChineseSimplified",
                                    "ChineseTraditional",
                                    "Czech",
                                    "Dutch",
                                    "Finnish",
                                    "Greek",
                                    "Hebrew",
                                    "Hungarian",
                                    "Italian",
                                    "Catalan",
                                    "Japanese",
                                    "Korean",
                                    "Persian",
                                    "Polish",
                                    "PortugueseBrazil",
                                    "PortuguesePortugal",
                                    "Romanian",
                                    "Russian",
                                    "Slovenian",
                                    "Spanish",
                                    "Swedish",
                                    "Ukrainian",
                                    "Vietnamese",
                                    "Slovak",
                                    "Abkhazian",
                                    "Norwegian",
                                    "Hindi",
                                    "Unlisted"};
        QSet<QString> flags;
        for (const QString& language : languages) {
            const QString flag = FlagImageName(language);
            flags.insert(flag);
            const QString resource = QStringLiteral(":/flags/") + flag + QStringLiteral(".svg");
            // Each flag must exist as :/flags/<name>.svg and render at 24×16.
            QVERIFY2(QFile::exists(resource), qPrintable(resource));
            QVERIFY(!QIcon(resource).pixmap(24, 16).isNull());
        }
        QCOMPARE(flags.size(), languages.size()); // no two languages share a flag
    }

    void translatorsBox_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        // English needs no file; its box shows "Kestrane".
        QTest::newRow("English is ours") << "English" << QByteArray() << QStringList{"Kestrane"};
        // CRLF line ends are handled, and the value is split at commas with blanks trimmed, so "
        // Anna , Ben" gives two lines.
        QTest::newRow("two names trimmed")
            << "German" << QByteArray("{OK}OK\r\n{INFO:Translated By} Anna , Ben\r\n")
            << QStringList{"Anna", "Ben"};
        // The byte-order mark does not hide the first key, and only the first entry is used.
        QTest::newRow("first entry wins, after a byte-order mark")
            << "German"
            << QByteArray("\xEF\xBB\xBF{INFO:Translated By}Cem\n{INFO:Translated By}D\n")
            << QStringList{"Cem"};
        // The key only counts at the start of a line, so the indented entry is ignored and the box
        // shows the key itself.
        QTest::newRow("no entry shows the key")
            << "German" << QByteArray("{OK}Gut\n {INFO:Translated By}indented\n")
            << QStringList{"INFO:Translated By"};
        QTest::newRow("empty entry shows nothing")
            << "German" << QByteArray("{INFO:Translated By}\n") << QStringList{};
        // "A,,\tB\r" splits into "A", "" and "\tB"; trimming removes the tab, and the empty piece
        // stays as a blank line.
        QTest::newRow("empty pieces stay lines")
            << "German" << QByteArray("{INFO:Translated By}A,,\tB\r") << QStringList{"A", "", "B"};
        // Missing is listed as a language, but its file is never written.
        QTest::newRow("unreadable file") << "Missing" << QByteArray() << QStringList{};
    }
    void translatorsBox() {
        QFETCH(QString, language);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        TranslateFixture fx;
        if (language == QStringLiteral("German"))
            fx.addLanguage(language, content);
        else if (language == QStringLiteral("Missing"))
            fx.languageFilesSet.append(QStringLiteral("Missing.lang.txt"));
        TTranslateForm& form = fx.open(language);
        QCOMPARE(form.ComboBox1->currentText(), language);
        const QString shown = form.RichEdit1->toPlainText();
        // An empty box gives an empty list, because splitting "" would yield one empty string.
        QCOMPARE(shown.isEmpty() ? QStringList() : shown.split(QLatin1Char('\n')), lines);
    }

    void changingTheSelectionShowsItsTranslators() {
        TranslateFixture fx;
        fx.addLanguage(QStringLiteral("German"), "{INFO:Translated By}Anna\n");
        TTranslateForm& form = fx.open();
        // Opening with no current language selects English, whose translator is "Kestrane".
        QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Kestrane"));
        form.ComboBox1->setCurrentText(QStringLiteral("German"));
        QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Anna"));
        // The box's SelectAll1 and Copy1 actions put its whole text on the clipboard.
        form.SelectAll1->trigger();
        form.Copy1->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Anna"));
    }

    // OK with the language that was current at open closes the form without asking, writing a
    // script or quitting.
    void okWithTheSameLanguageClosesAtOnce() {
        TranslateFixture fx;
        fx.addLanguage(QStringLiteral("German"), "{OK}Gut\n");
        TTranslateForm& form = fx.open(QStringLiteral("German"));
        form.Button1->click();
        QTRY_VERIFY_WITH_TIMEOUT(fx.form.isNull(), 5000);
        QVERIFY(fx.scripted.dialogs.boxes.isEmpty());
        QVERIFY(!QFile::exists(fx.scriptPath()));
        QCOMPARE(fx.quits, 0);
    }

    void answeringNoWritesNothing() {
        TranslateFixture fx;
        fx.addLanguage(QStringLiteral("German"), "{OK}Gut\n");
        TTranslateForm& form = fx.open();
        form.ComboBox1->setCurrentText(QStringLiteral("German"));
        // The queued answer is consumed by the next confirmation box the form raises.
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDNO);
        form.Button1->click();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        const RecordedBox& box = fx.scripted.dialogs.boxes.front();
        QVERIFY(box.confirmation);
        QCOMPARE(box.text, QStringLiteral("Restart Application?"));
        QCOMPARE(box.caption, QStringLiteral("Confirmation"));
        QCOMPARE(box.buttonCaptions, (QStringList{"Yes", "No"}));
        QVERIFY(!QFile::exists(fx.scriptPath()));
        QVERIFY(fx.setLanguageFileCalls.isEmpty());
        QVERIFY(fx.scripted.shell.calls.isEmpty());
        QCOMPARE(fx.quits, 0);
        QVERIFY(!fx.form.isNull() && fx.form->isVisible());
        // After No the form stays open and keeps the new selection.
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("German"));
    }

    void answeringYesWritesTheScriptStartsItAndQuits() {
        TranslateFixture fx;
        // A blank in the program path checks the quoting in the generated script.
        fx.executable = QStringLiteral("/opt/My Apps/Veltrino");
        fx.addLanguage(QStringLiteral("Hindi"), "{OK}x\n");
        // A stale script must be replaced, not appended to.
        writeFile(fx.scriptPath(), "old script that must go\n");
        TTranslateForm& form = fx.open();
        form.ComboBox1->setCurrentText(QStringLiteral("Hindi"));
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        form.Button1->click();
        // The chosen file name is stored before the restart starts.
        QCOMPARE(fx.setLanguageFileCalls, QStringList{"Hindi.lang.txt"});
        // The program path is single-quoted, so "/opt/My Apps/Veltrino" reaches the shell as one
        // word.
        QCOMPARE(readFile(fx.scriptPath()),
                 QByteArray("#!/bin/sh\n"
                            "# This file was created automatically to restart the program.\n"
                            "# It is safe to delete this file.\n"
                            "sleep 1\n"
                            "'/opt/My Apps/Veltrino'\n"));
        // The script is started with /bin/sh from the data folder, trailing slash included, and
        // Quit is then called once.
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls.front().verb, QStringLiteral("start"));
        QCOMPARE(fx.scripted.shell.calls.front().target, QStringLiteral("/bin/sh"));
        QCOMPARE(fx.scripted.shell.calls.front().arguments, QStringList{fx.scriptPath()});
        QCOMPARE(fx.scripted.shell.calls.front().workingFolder, fx.dataFolder());
        QCOMPARE(fx.quits, 1);
    }

    void scriptStartsExactlyTheProgramWhateverItsPath() {
        // Blanks, quotes and shell characters in the path must reach the shell as one word.
        QTemporaryDir root;
        // The folder name contains a quote, a $(…) substitution, backticks, a semicolon and
        // blanks.
        const QString folder = root.filePath(QStringLiteral("my app's $(touch pwned) `x`; dir"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/run me");
        // The program writes "started" into a marker file next to itself, which shows that exactly
        // that path ran.
        QVERIFY(testenv::writeScript(program, "echo started > \"$(dirname \"$0\")/marker\""));
        const QString script = WriteRestartScript(root.path() + QLatin1Char('/'), program);
        QProcess sh;
        sh.setWorkingDirectory(root.path());
        sh.start(QStringLiteral("/bin/sh"), {script});
        // Up to 15 s, which leaves room for the script's one-second sleep.
        QVERIFY(sh.waitForFinished(15000));
        QCOMPARE(sh.exitCode(), 0);
        QCOMPARE(readFile(folder + QStringLiteral("/marker")), QByteArray("started\n"));
        // No "pwned" file may appear in either folder, showing that the substitution in the name
        // was never run as a command.
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
    }

    void unwritableScriptIsReportedAndNothingStarts() {
        TranslateFixture fx;
        fx.addLanguage(QStringLiteral("German"), "{OK}Gut\n");
        TTranslateForm& form = fx.open();
        // The data folder is removed after the form opens, so writing start.sh there fails.
        QVERIFY(QDir(fx.data.path()).removeRecursively());
        form.ComboBox1->setCurrentText(QStringLiteral("German"));
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        form.Button1->click();
        // The failure is reported once, naming start.sh. Nothing is started, Quit is not called
        // and the form stays open.
        QCOMPARE(fx.scripted.dialogs.exceptions.size(), 1);
        QVERIFY(fx.scripted.dialogs.exceptions.front().contains(QStringLiteral("start.sh")));
        QVERIFY(fx.scripted.shell.calls.isEmpty());
        QCOMPARE(fx.quits, 0);
        QVERIFY(!fx.form.isNull() && fx.form->isVisible());
    }

    void linkOpensTheTranslationPage() {
        TranslateFixture fx;
        TTranslateForm& form = fx.open();
        // A click on Label3 opens the same translation address its tooltip shows.
        QTest::mouseClick(form.Label3, Qt::LeftButton);
        QCOMPARE(fx.scripted.shell.calls.size(), 1);
        QCOMPARE(fx.scripted.shell.calls.front().target,
                 SiteUrl(true, QStringLiteral("/translation/")));
    }

    // Escape must close the form whichever of the three controls has focus.
    void escapeCloses_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("list") << "ComboBox1";
        QTest::newRow("button") << "Button1";
        QTest::newRow("text box") << "RichEdit1";
    }
    void escapeCloses() {
        QFETCH(QString, focus);
        TranslateFixture fx;
        TTranslateForm& form = fx.open();
        QWidget* target = form.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        // The form deletes itself on close, so its QPointer turns null within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(fx.form.isNull(), 5000);
    }
};

VELTRINO_TEST_MAIN(TestTranslateForm)
#include "test_translateform.moc"
