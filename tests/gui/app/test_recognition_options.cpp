// The "Recognition Options..." window, opened from the main window's Settings menu.
#include "AppFormFixture.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/ModelCatalogue.h"
#include "core/services/translation/Translation.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The seven controls the window must name for assistive tools, in tab order. Their count also sets
// TabStops: seven entries, less the speaker count that Tab skips, gives six presses, which carry
// the focus from the skip box round to it again.
const char* const ControlNames[] = {"CheckBoxSkipSilence", "CheckBoxTranslate",
                                    "CheckBoxSpeakerLabels", "ComboSpeakerCount", "EditPrompt",
                                    "ButtonOK", "ButtonCancel"};
// Tab passes over the number of speakers while speaker labels are off (the default).
constexpr std::size_t TabStops = std::size(ControlNames) - 1;

// Finds a control by object name and ends the whole run with qFatal when none exists. Callers can
// therefore dereference the result at once, and a renamed control stops the run with its name
// instead of crashing later.
template <typename T> T* child(QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Triggers the Settings menu action and then looks for the window among the form's children. This
// only works because trigger() returns while the window is still open. The result is null if no
// window with that object name appeared, so every caller checks it with QVERIFY.
QDialog* openDialog(TAppForm& form) {
    form.findChild<QAction*>(QStringLiteral("RecognitionOptions1"))->trigger();
    return form.findChild<QDialog*>(QStringLiteral("RecognitionOptionsForm"));
}

// Shortcuts to the three controls whose values reach settings.ini; each goes through child, so a
// missing control ends the run.
QCheckBox* skipBox(QDialog& d) {
    return child<QCheckBox>(d, "CheckBoxSkipSilence");
}
QCheckBox* translateBox(QDialog& d) {
    return child<QCheckBox>(d, "CheckBoxTranslate");
}
QLineEdit* promptEdit(QDialog& d) {
    return child<QLineEdit>(d, "EditPrompt");
}

// The three values as settings.ini holds them, read back through a store of its own.
QStringList storedOptions(const AppFormFixture& fx) {
    // A separate store on the same path, so the test reads what was actually written to disk. The
    // "<missing>" default tells an absent key apart from an empty prompt; the tab test expects all
    // three missing when nothing was saved.
    const TIniStore store(fx.settingsPath());
    QStringList values;
    for (const settings::Key* key :
         {&settings::SkipSilence, &settings::TranslateToEnglish, &settings::Prompt})
        values << store.ReadString(settings::Section, key->name, QStringLiteral("<missing>"));
    return values;
}

// What a window shows, in the same order as storedOptions.
QStringList shownOptions(QDialog& d) {
    // ON and OFF match the spelling in the file, so a window's values compare directly with
    // storedOptions.
    const auto onOff = [](const QCheckBox* box) { return box->isChecked() ? "ON" : "OFF"; };
    return {QString::fromLatin1(onOff(skipBox(d))), QString::fromLatin1(onOff(translateBox(d))),
            promptEdit(d)->text()};
}

// Brings the window up for the keyboard: active, with the focus inside it.
bool activate(QDialog& d) {
    // Keyboard tests send keys to the focus widget, which exists only once the window is active.
    // The wait returns false if the window never becomes active, and callers QVERIFY that.
    QApplication::setActiveWindow(&d);
    return QTest::qWaitForWindowActive(&d);
}

} // namespace

class TestRecognitionOptionsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWindowModalOverTheMainWindow() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // The QPointer becomes null once the window is deleted; the tests rely on this to see that
        // a window has closed.
        QPointer<QDialog> d = openDialog(form);
        // trigger() has returned with the window still open: nothing waited in a nested loop.
        QVERIFY(d);
        QVERIFY(d->isVisible());
        // The form is the parent and the modality is per window, so only the main window is
        // blocked, not the whole application.
        QCOMPARE(d->parentWidget(), &form);
        QCOMPARE(d->windowModality(), Qt::WindowModal);
        // With no settings file, the window shows both boxes off and an empty prompt.
        QCOMPARE(shownOptions(*d), QStringList({"OFF", "OFF", ""}));
        // A second request while it is open brings no second window.
        form.RecognitionOptions1->trigger();
        // Counts children by object name, so a second window from the second trigger would show up
        // here.
        QCOMPARE(form.findChildren<QDialog*>(QStringLiteral("RecognitionOptionsForm")).size(), 1);
        child<QPushButton>(*d, "ButtonCancel")->click();
        // Polls for up to five seconds until the window has been deleted; closing it destroys it.
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        // The scripted dialog service recorded no message box while the window opened and closed.
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 0);
    }

    // An empty "before" means no settings file is written, so OK creates it. The rows that start
    // with a file hold old values, to check that OK turns them off and replaces them. "  new  "
    // checks that the spaces around a prompt are stored and restored unchanged.
    void okSavesAllThreeAndARestartShowsThem_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("all on, no file yet") << QByteArray() << true << true << "Anna, Boris";
        QTest::newRow("skip only") << QByteArray() << true << false << "";
        QTest::newRow("translate only") << QByteArray() << false << true << "";
        QTest::newRow("all turned off")
            << QByteArray("[Settings]\r\nSkipSilence=ON\r\nTranslateToEnglish=ON\r\nPrompt=old\r\n")
            << false << false << "";
        QTest::newRow("prompt replaced")
            << QByteArray("[Settings]\r\nPrompt=old\r\n") << false << false << "  new  ";
    }
    void okSavesAllThreeAndARestartShowsThem() {
        QFETCH(QByteArray, before);
        QFETCH(bool, skip);
        QFETCH(bool, translate);
        QFETCH(QString, prompt);
        AppFormFixture fx;
        // Writes the settings only when the row supplies bytes, so the empty rows start with no
        // file at all.
        if (!before.isEmpty())
            fx.writeSettings(before);
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        skipBox(*d)->setChecked(skip);
        translateBox(*d)->setChecked(translate);
        promptEdit(*d)->setText(prompt);
        child<QPushButton>(*d, "ButtonOK")->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);

        // Same order as storedOptions: skip, translate, prompt.
        const QStringList expected{skip ? "ON" : "OFF", translate ? "ON" : "OFF", prompt};
        QCOMPARE(storedOptions(fx), expected);
        // The next conversion takes them.
        const TJobSettings job = form.CurrentJobSettings();
        QCOMPARE(job.SkipSilence, skip);
        QCOMPARE(job.TranslateToEnglish, translate);
        QCOMPARE(job.Prompt, prompt);

        // Destroying the form and creating a new one makes it read settings.ini again, as at a
        // restart.
        fx.form.reset();
        TAppForm& restarted = fx.create();
        QPointer<QDialog> again = openDialog(restarted);
        QVERIFY(again);
        QCOMPARE(shownOptions(*again), expected);
    }

    void cancelSavesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Escape key") << "escape";
        QTest::newRow("window closed") << "close";
    }
    void cancelSavesNothing() {
        QFETCH(QString, how);
        AppFormFixture fx;
        // TranslateToEnglish is absent from this file, so the window shows it as OFF.
        fx.writeSettings("[Settings]\r\nSkipSilence=ON\r\nPrompt=kept\r\n");
        TAppForm& form = fx.create();
        // The bytes are taken after the form exists, so the later comparison covers only what the
        // window itself does.
        const QByteArray before = fx.settingsBytes();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        QCOMPARE(shownOptions(*d), QStringList({"ON", "OFF", "kept"}));
        // Every value is changed, so a save of any one of them would alter the file.
        skipBox(*d)->setChecked(false);
        translateBox(*d)->setChecked(true);
        promptEdit(*d)->setText(QStringLiteral("changed"));
        if (how == QLatin1String("button")) {
            child<QPushButton>(*d, "ButtonCancel")->click();
        } else if (how == QLatin1String("escape")) {
            // Escape is sent to the focus widget, so the window must first be active.
            QVERIFY(activate(*d));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // close() stands for closing the window from its frame.
            d->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        // The file must be byte for byte the same, not merely hold the same values.
        QCOMPARE(fx.settingsBytes(), before);
        QCOMPARE(form.CurrentJobSettings().Prompt, QStringLiteral("kept"));
        // Opening the window again shows the stored values, not the edits that were discarded.
        QPointer<QDialog> again = openDialog(form);
        QVERIFY(again);
        QCOMPARE(shownOptions(*again), QStringList({"ON", "OFF", "kept"}));
    }

    void promptIsSavedOnOneLine_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("expected");
        // Quotes, apostrophes and backslashes are kept as typed. Every line break becomes one
        // space. For example, "Anna\r\nBoris\nÇelik\r" becomes "Anna Boris Çelik ": CRLF, LF, the
        // trailing CR and U+2028 each count as one break.
        QTest::newRow("quotes") << u"He said \"hi\", 'bye' \\ \"\""_qs << false
                                << u"He said \"hi\", 'bye' \\ \"\""_qs;
        QTest::newRow("non-ASCII") << u"Zoë Ünal – 東京 🎵"_qs << false << u"Zoë Ünal – 東京 🎵"_qs;
        QTest::newRow("pasted lines")
            << u"Anna\r\nBoris\nÇelik\r"_qs << true << u"Anna Boris Çelik "_qs;
        QTest::newRow("lines set")
            << u"\"Zoë\"\n=[Settings]\u2028x"_qs << false << u"\"Zoë\" =[Settings] x"_qs;
        // A second line that looks like a key must stay inside the prompt's value.
        QTest::newRow("looks like a key")
            << u"x\nSkipSilence=ON"_qs << true << u"x SkipSilence=ON"_qs;
    }
    void promptIsSavedOnOneLine() {
        QFETCH(QString, entered);
        QFETCH(bool, pasted);
        QFETCH(QString, expected);
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        // Pasting goes through the clipboard and the line edit's own paste; setText places the
        // text directly.
        if (pasted) {
            QApplication::clipboard()->setText(entered);
            promptEdit(*d)->paste();
        } else {
            promptEdit(*d)->setText(entered);
        }
        child<QPushButton>(*d, "ButtonOK")->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);

        const QByteArray bytes = fx.settingsBytes();
        // The raw file must hold the whole value between a CRLF and "Prompt=" and the next CRLF,
        // which proves it sits on one line. On failure the file's bytes are printed.
        QVERIFY2(bytes.contains("\r\nPrompt=" + expected.toUtf8() + "\r\n"), bytes.constData());
        QCOMPARE(storedOptions(fx), QStringList({"OFF", "OFF", expected}));
        QCOMPARE(form.CurrentJobSettings().Prompt, expected);

        fx.form.reset();
        TAppForm& restarted = fx.create();
        QPointer<QDialog> again = openDialog(restarted);
        QVERIFY(again);
        QCOMPARE(promptEdit(*again)->text(), expected);
    }

    // localModel is a catalogue file name; clicks counts clicks on the translate box; notes is the
    // number of note boxes expected. A note appears only when translation turns on with the turbo
    // model, and at most once: "on off on" gives one note, while "stored on, turned off" gives
    // none.
    void largeTurboNoteOnTurningTranslationOn_data() {
        QTest::addColumn<QString>("localModel");
        QTest::addColumn<bool>("storedOn");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("notes");
        QTest::newRow("turbo, turned on") << "ggml-large-turbo.bin" << false << 1 << 1;
        QTest::newRow("turbo, on off on") << "ggml-large-turbo.bin" << false << 3 << 1;
        QTest::newRow("turbo, stored on, turned off") << "ggml-large-turbo.bin" << true << 1 << 0;
        QTest::newRow("turbo, stored on, off and on") << "ggml-large-turbo.bin" << true << 2 << 1;
        QTest::newRow("turbo, untouched") << "ggml-large-turbo.bin" << false << 0 << 0;
        QTest::newRow("large, turned on") << "ggml-large.bin" << false << 1 << 0;
        QTest::newRow("medium, turned on") << "ggml-medium.bin" << false << 1 << 0;
        QTest::newRow("base, turned on") << "ggml-base.bin" << false << 1 << 0;
    }
    void largeTurboNoteOnTurningTranslationOn() {
        QFETCH(QString, localModel);
        QFETCH(bool, storedOn);
        QFETCH(int, clicks);
        QFETCH(int, notes);
        AppFormFixture fx;
        if (storedOn)
            fx.writeSettings("[Settings]\r\nTranslateToEnglish=ON\r\n");
        TAppForm& form = fx.create();
        // Maps the file name to its caption through the catalogue, then to a combo index. The
        // index stays -1 if either lookup fails, which the QVERIFY below catches.
        int model = -1;
        for (qsizetype i = 0; i < ModelCatalogue().size(); ++i)
            if (ModelCatalogue().at(i).LocalName == localModel)
                model = form.ComboBoxEx1->findText(ModelCatalogue().at(i).Caption);
        QVERIFY(model >= 0);
        // Chosen as a restore would, without the download question of a user's choice.
        form.ComboBoxEx1->setCurrentIndex(model);
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        // Opening the window alone shows no note, even when translation is already stored on with
        // the turbo model.
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 0);
        for (int i = 0; i < clicks; ++i)
            translateBox(*d)->click();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), notes);
        // Each note is informational, carries the information icon and asks for no confirmation.
        for (const RecordedBox& box : fx.scripted.dialogs.boxes) {
            QVERIFY2(box.text.contains(QStringLiteral("Large Turbo was not trained to translate")),
                     qPrintable(box.text));
            QVERIFY(box.text.contains(QStringLiteral("translates better")));
            QCOMPARE(box.flags, int(platform::MB_ICONINFORMATION));
            QVERIFY(!box.confirmation);
        }
        // The note informs; it leaves the choice as the user made it.
        QCOMPARE(translateBox(*d)->isChecked(), storedOn != (clicks % 2 == 1));
    }

    // Each opening clicks on, off, on. The count rises by exactly one per opening, so the
    // once-only rule starts again with every new window.
    void largeTurboNoteOncePerOpening() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // Matches on the start of the caption, case sensitive, so the test does not depend on the
        // rest of the Large Turbo caption.
        form.ComboBoxEx1->setCurrentIndex(form.ComboBoxEx1->findText(
            QStringLiteral("Large Turbo"), Qt::MatchStartsWith | Qt::MatchCaseSensitive));
        for (int opening = 1; opening <= 2; ++opening) {
            QPointer<QDialog> d = openDialog(form);
            QVERIFY(d);
            translateBox(*d)->click();
            translateBox(*d)->click();
            translateBox(*d)->click();
            QCOMPARE(fx.scripted.dialogs.boxes.size(), opening);
            child<QPushButton>(*d, "ButtonCancel")->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        }
    }

    void tabReachesEveryControlInOrder() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        QVERIFY(activate(*d));
        // The focus may arrive a little after activation, so the test waits for it before reading
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != nullptr, 5000);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CheckBoxSkipSilence"));
        QStringList forward;
        // Six Tab presses visit every enabled control and wrap to the skip box. The disabled
        // speaker count is passed over.
        for (std::size_t i = 0; i < TabStops; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, QStringList({"CheckBoxTranslate", "CheckBoxSpeakerLabels", "EditPrompt",
                                       "ButtonOK", "ButtonCancel", "CheckBoxSkipSilence"}));
        QStringList backward;
        for (std::size_t i = 0; i < TabStops; ++i) {
            // QTest sends Backtab with Shift held, and the focus walks the same order in reverse.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(backward, QStringList({"ButtonCancel", "ButtonOK", "EditPrompt",
                                        "CheckBoxSpeakerLabels", "CheckBoxTranslate",
                                        "CheckBoxSkipSilence"}));
        // Tabbing changed nothing and saved nothing.
        QCOMPARE(shownOptions(*d), QStringList({"OFF", "OFF", ""}));
        // No key was written at all; the window left the file untouched.
        QCOMPARE(storedOptions(fx), QStringList({"<missing>", "<missing>", "<missing>"}));
    }

    void keyboardAloneSetsAndSaves() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        QVERIFY(activate(*d));
        // Mnemonics: Alt+S and Alt+T switch the boxes, Alt+P goes to the prompt.
        QTest::keyClick(d.data(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(skipBox(*d)->isChecked(), 5000);
        QTest::keyClick(d.data(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(translateBox(*d)->isChecked(), 5000);
        QTest::keyClick(d.data(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                                  static_cast<QWidget*>(promptEdit(*d)), 5000);
        QTest::keyClicks(promptEdit(*d), QStringLiteral("Zoe \"x\""));
        // Enter in the prompt is OK.
        QTest::keyClick(promptEdit(*d), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        QCOMPARE(storedOptions(fx), QStringList({"ON", "ON", "Zoe \"x\""}));
    }

    // The number of speakers is offered only with speaker labels on; both are saved on OK and
    // shown again, and the missing models are offered for download with their size first.
    void speakerLabelsAndTheirCount() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        auto* labels = child<QCheckBox>(*d, "CheckBoxSpeakerLabels");
        auto* count = child<QComboBox>(*d, "ComboSpeakerCount");
        QVERIFY(!labels->isChecked());
        QVERIFY(!count->isEnabled());
        QCOMPARE(count->currentText(), QStringLiteral("Automatic"));
        QCOMPARE(count->count(), 10); // automatic, then 2 to 10
        QCOMPARE(child<QLabel>(*d, "LabelSpeakerCount")->buddy(), static_cast<QWidget*>(count));
        labels->click();
        QVERIFY(count->isEnabled());
        count->setCurrentIndex(count->findText(QStringLiteral("3")));
        // The offer is counted from this point, so any earlier boxes do not affect the check.
        const qsizetype boxesBefore = fx.scripted.dialogs.boxes.size();
        child<QPushButton>(*d, "ButtonOK")->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        const TIniStore store(fx.settingsPath());
        QCOMPARE(store.ReadString(settings::Section, settings::SpeakerLabels.name, {}), QStringLiteral("ON"));
        QCOMPARE(store.ReadString(settings::Section, settings::SpeakerCount.name, {}), QStringLiteral("3"));
        // Asked once the window has gone; answered No, nothing is fetched.
        QTRY_COMPARE_WITH_TIMEOUT(fx.scripted.dialogs.boxes.size(), boxesBefore + 1, 5000);
        const RecordedBox& offer = fx.scripted.dialogs.boxes.last();
        QVERIFY2(offer.text.contains(QStringLiteral("(35.3 MB)")), qPrintable(offer.text));
        QVERIFY(offer.confirmation);
        QCOMPARE(form.RunningDownloads(), 0);
        // In the same form the saved state comes back, and the count stays enabled because speaker
        // labels are on.
        QPointer<QDialog> again = openDialog(form);
        QVERIFY(again);
        QVERIFY(child<QCheckBox>(*again, "CheckBoxSpeakerLabels")->isChecked());
        QCOMPARE(child<QComboBox>(*again, "ComboSpeakerCount")->currentText(), QStringLiteral("3"));
        QVERIFY(child<QComboBox>(*again, "ComboSpeakerCount")->isEnabled());
    }

    // Space toggles the focused box, and Return on it acts as OK; the window closes and saves only
    // the skip setting.
    void enterOnACheckBoxIsOk() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        QVERIFY(activate(*d));
        QTest::keyClick(skipBox(*d), Qt::Key_Space);
        QVERIFY(skipBox(*d)->isChecked());
        QTest::keyClick(skipBox(*d), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 5000);
        QCOMPARE(storedOptions(fx), QStringList({"ON", "OFF", ""}));
    }

    void everyControlHasAnAccessibleName() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        QStringList names;
        for (const char* name : ControlNames) {
            QWidget* control = child<QWidget>(*d, name);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(face, name);
            // On Linux Qt speaks a combo box's current value as its name and names it by its
            // label (the buddy, checked below); its own accessible name is what others read.
            const QString spoken = qobject_cast<QComboBox*>(control) ? control->accessibleName()
                                                                     : face->text(QAccessible::Name);
            QVERIFY2(!spoken.isEmpty(), name);
            // The spoken name must be free of the '&' mnemonic marker.
            QVERIFY2(!spoken.contains(QLatin1Char('&')), qPrintable(spoken));
            // The spoken name must equal the widget's accessibleName, so every control has one set
            // explicitly.
            QCOMPARE(control->accessibleName(), spoken);
            names << spoken;
        }
        QCOMPARE(child<QLabel>(*d, "LabelSpeakerCount")->buddy(),
                 static_cast<QWidget*>(child<QComboBox>(*d, "ComboSpeakerCount")));
        // After duplicates are removed, seven names must remain, so no two controls share a name.
        names.removeDuplicates();
        QCOMPARE(names.size(), qsizetype(std::size(ControlNames)));
        QCOMPARE(child<QLabel>(*d, "LabelPrompt")->buddy(), static_cast<QWidget*>(promptEdit(*d)));
        // The skip box and the prompt both carry tooltips.
        QVERIFY(!skipBox(*d)->toolTip().isEmpty());
        QVERIFY(!promptEdit(*d)->toolTip().isEmpty());
    }

    void textsComeFromTheLanguageFile() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        QTemporaryDir languages;
        // Each line maps "{English}" to its translation. The mnemonic text and the bare text are
        // separate entries, and the window uses the bare one for the accessible name. The file has
        // no entry for Translate to English.
        const QString file = QStringLiteral("{&Skip silence}&Stille überspringen\n"
                                            "{Skip silence}Stille überspringen\n"
                                            "{&Prompt:}&Vorgabe:\n{Cancel}Abbrechen\n"
                                            "{Recognition Options}Erkennungsoptionen\n");
        QVERIFY(testenv::writeFile(languages.filePath(QStringLiteral("German.lang.txt")),
                                   file.toUtf8()));
        LoadLanguageFileFrom(languages.path(), QStringLiteral("German.lang.txt"));
        QPointer<QDialog> d = openDialog(form);
        QVERIFY(d);
        const QString windowTitle = d->windowTitle();
        const QString skipText = skipBox(*d)->text();
        const QString skipName = skipBox(*d)->accessibleName();
        const QString promptLabel = child<QLabel>(*d, "LabelPrompt")->text();
        const QString cancel = child<QPushButton>(*d, "ButtonCancel")->text();
        const QString translateText = translateBox(*d)->text();
        // All texts are read first, and the window is deleted while the German file is still
        // loaded.
        delete d.data();
        // The call with empty arguments comes before every comparison, because a failing QCOMPARE
        // returns from the test and would skip anything after it.
        LoadLanguageFileFrom(QString(), QString());
        QCOMPARE(windowTitle, QStringLiteral("Erkennungsoptionen"));
        QCOMPARE(skipText, QStringLiteral("&Stille überspringen"));
        QCOMPARE(skipName, QStringLiteral("Stille überspringen"));
        QCOMPARE(promptLabel, QStringLiteral("&Vorgabe:"));
        QCOMPARE(cancel, QStringLiteral("Abbrechen"));
        // A text the file does not hold stays English.
        QCOMPARE(translateText, QStringLiteral("&Translate to English"));
    }
};

VELTRINO_TEST_MAIN(TestRecognitionOptionsWindow)
#include "test_recognition_options.moc"
