// Every window in every shipped interface language: no control's text is cut off at the window's
// default size (it fits, wraps within its height, or is elided with the whole text in its
// tooltip), and a right-to-left language lays every window out from the right. A pseudo-language
// whose every text is 40 % longer than the English one stands in for the languages still to come.
#include "../review/ReviewFixture.h"
#include "AppFormFixture.h"
#include "core/app/settings/JobSettings.h"
#include "core/services/translation/Lcid.h"
#include "core/services/translation/Translation.h"
#include "gui/app/ErrorForm.h"
#include "gui/app/InterfaceLanguage.h"
#include "gui/app/RecognitionOptionsForm.h"
#include "gui/parts/ElidedLabel.h"
#include "gui/services/about/AboutBox.h"
#include "gui/services/feedback/FeedbackForm.h"
#include "gui/services/language/TranslateForm.h"
#include "gui/services/newversion/NewVersionWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The folder holding keys.txt and every *.lang.txt, fixed at build time; a language file added
// there becomes one more data row of the fit test without any change here.
const QString SourceLanguages = QStringLiteral(VELTRINO_SOURCE_LANGUAGES);
// The single-character ellipsis: a control whose text already holds it and that has a tooltip
// counts as elided on purpose and passes.
const QChar Ellipsis(0x2026);
// Written as the id in LanguageCodes.csv and also returned as the user's interface language, so
// the start-up lookup finds the file the fixture wrote beside it.
constexpr quint16 TestLcid = 1031;

// The keys the sources pass to translate(), from the key list beside the language files.
QStringList sourceKeys() {
    QStringList keys;
    const QString text =
        QString::fromUtf8(testenv::readFile(SourceLanguages + QStringLiteral("/keys.txt")));
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1String("## ")) && !keys.contains(line))
            keys.append(line);
    return keys;
}

// Every text 40 % longer, its accelerator and placeholders kept once.
QByteArray pseudoLanguage() {
    QByteArray bytes = "\xEF\xBB\xBF";
    for (const QString& key : sourceKeys()) {
        QString visible = key;
        // Ampersands and percent signs are dropped only from the copy that sets the length and
        // supplies the added letters, so the suffix carries no second accelerator or placeholder
        // while key keeps the originals.
        visible.remove(QLatin1Char('&')).remove(QLatin1Char('%'));
        // For example, "Convert" has 7 visible characters, so extra is ceil(2.8) = 3 and the entry
        // becomes "ConvertCON"; "&File" has 4, so extra is 2 and it becomes "&FileFI".
        const qsizetype extra = qsizetype(std::ceil(visible.size() * 0.4));
        const QString longer = key + QString(visible.left(extra)).toUpper();
        // Each entry has the "{key}text" form ending in CRLF, the same form as the hand-written
        // German entries in theMainWindowIsTranslated.
        bytes +=
            (QLatin1Char('{') + key + QLatin1Char('}') + longer + QStringLiteral("\r\n")).toUtf8();
    }
    return bytes;
}

// The languages to try: name (as the file is named) and the file's bytes.
QList<std::pair<QString, QByteArray>> languages() {
    QList<std::pair<QString, QByteArray>> found;
    const QStringList files =
        QDir(SourceLanguages).entryList({QStringLiteral("*.lang.txt")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        found.append(
            {file.chopped(9), testenv::readFile(SourceLanguages + QLatin1Char('/') + file)});
    found.append({QStringLiteral("Pseudo"), pseudoLanguage()});
    return found;
}

// Gives the caption the user sees without accelerator marks: "&&" is parked as \x01 so that
// removing single '&' spares it, then put back as one '&'; "Save && &Quit" becomes "Save & Quit".
QString plain(const QString& text) {
    QString out = text;
    return out.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Reads the caption of a label, button or group box. Any other widget yields an empty string, and
// cutOff passes over it.
QString controlText(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&w))
        return group->title();
    return {};
}

// Only checks that a tooltip is set, not what it says; the TElidedLabel check in cutOff compares
// the tooltip with the text instead.
bool elidedWithTooltip(const QWidget& w, const QString& shown) {
    return shown.contains(Ellipsis) && !w.toolTip().isEmpty();
}

// One problem line, naming the control's class and object name so a failure can be traced to the
// control.
QString describe(const QWidget& w, const QString& what) {
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QString::fromLatin1(w.metaObject()->className()), w.objectName(), what);
}

// The controls of a shown window whose text does not fit the room they have.
QStringList cutOff(QWidget& window) {
    // Lets pending layout and resize events run first, so the measured widths and heights are the
    // laid-out ones.
    QCoreApplication::processEvents();
    QStringList problems;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : std::as_const(widgets)) {
        // Hidden controls are skipped, and so are controls inside another top-level window
        // parented under this one; such a window is measured by its own call.
        if (!w->isVisible() || w->window() != &window)
            continue;
        // Menu bars and tool bars are judged as a whole: their size hint covers every title or
        // button, so a hint wider than the bar means the bar is narrower than all of its items
        // need.
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            if (bar->sizeHint().width() > bar->width())
                problems << describe(*w, QStringLiteral("menu titles need %1 of %2 pixels")
                                             .arg(bar->sizeHint().width())
                                             .arg(bar->width()));
            continue;
        }
        if (auto* tools = qobject_cast<QToolBar*>(w)) {
            if (tools->sizeHint().width() > tools->width())
                problems << describe(*w, QStringLiteral("tool buttons need %1 of %2 pixels")
                                             .arg(tools->sizeHint().width())
                                             .arg(tools->width()));
            continue;
        }
        if (auto* header = qobject_cast<QHeaderView*>(w)) {
            const int margin =
                header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const QString title =
                    header->model()->headerData(i, header->orientation()).toString();
                // A title needs its text width plus the style's header margin on both sides. For
                // example, a 60-pixel title with a margin of 4 needs 68 pixels and fails in a
                // 64-pixel section.
                const int need = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
                if (need > header->sectionSize(i))
                    problems << describe(*w, QStringLiteral("column \"%1\" needs %2 of %3 pixels")
                                                 .arg(title)
                                                 .arg(need)
                                                 .arg(header->sectionSize(i)));
            }
            continue;
        }
        const QString text = controlText(*w);
        // No caption, or a control with no width yet: there is nothing to measure.
        if (text.isEmpty() || w->width() <= 0)
            continue;
        if (elidedWithTooltip(*w, text))
            continue;
        // A caption that draws itself elided, with the whole text in its tooltip.
        if (const auto* elided = qobject_cast<const TElidedLabel*>(w)) {
            // A TElidedLabel is never measured by its size hint. It fails only when it is drawn
            // elided and its tooltip lacks the whole text.
            if (elided->IsElided() && !elided->toolTip().contains(text))
                problems << describe(
                    *w, QStringLiteral("\"%1\" is elided without a tooltip").arg(text));
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(w);
        // A wrapping label may be any width. What must fit is the height its text needs at the
        // current width: for example, a text needing 51 pixels fails in a 34-pixel label.
        if (label && label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                problems << describe(*w, QStringLiteral("\"%1\" needs %2 of %3 pixels in height")
                                             .arg(plain(text))
                                             .arg(need)
                                             .arg(label->height()));
            continue;
        }
        // Every other captioned control must be at least as wide as its size hint. The message
        // shows the caption without accelerator marks, as the user reads it.
        if (w->sizeHint().width() > w->width())
            problems << describe(*w, QStringLiteral("\"%1\" needs %2 of %3 pixels")
                                         .arg(plain(text))
                                         .arg(w->sizeHint().width())
                                         .arg(w->width()));
    }
    return problems;
}

// A language loaded as the program loads it at start: from the program folder's Languages
// folder, chosen by the user's interface language.
class LanguageFixture {
public:
    // Writes the language under its own name, writes a LanguageCodes.csv whose one row maps
    // TestLcid to that file, and makes the user's interface language report TestLcid; the tests
    // create the form only after this, so its start-up load picks the file up.
    explicit LanguageFixture(const AppFormFixture& app, const QString& name,
                             const QByteArray& bytes) {
        const QString folder = app.programFolder() + QStringLiteral("Languages/");
        QDir().mkpath(folder);
        testenv::writeFile(folder + name + QStringLiteral(".lang.txt"), bytes);
        testenv::writeFile(folder + QStringLiteral("LanguageCodes.csv"),
                           QByteArray::number(TestLcid) + "," + name.toUtf8() + ".lang.txt\r\n");
        SetUserDefaultUILanguageSource([] { return TestLcid; });
    }
    // Puts the interface language source back, clears the loaded language with empty paths and
    // applies that cleared state, so a later test in the same process, such as englishIsUnchanged,
    // finds no language loaded.
    ~LanguageFixture() {
        SetUserDefaultUILanguageSource({});
        LoadLanguageFileFrom(QString(), QString());
        ApplyLoadedLanguage();
    }
};

// One data row per language, named after it, so a failure report names the language.
void addLanguages() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    for (const auto& [name, bytes] : languages())
        QTest::newRow(qPrintable(name)) << name << bytes;
}

// Shows a window at its default size and hands back what does not fit in it.
QStringList shownCutOff(QWidget& window) {
    window.show();
    // A window that never appears becomes one more problem line rather than an abort, so the other
    // windows are still checked.
    if (!QTest::qWaitForWindowExposed(&window))
        return {QStringLiteral("%1 was not shown").arg(window.objectName())};
    return cutOff(window);
}

} // namespace

class TestTranslatedWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWindowFitsItsTexts_data() { addLanguages(); }
    void everyWindowFitsItsTexts() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        AppFormFixture fx;
        LanguageFixture language(fx, name, bytes);
        TAppForm& form = fx.create();
        // Confirms the file was really loaded under its own name; otherwise the run would measure
        // the English texts and pass without meaning anything.
        QCOMPARE(CurrentLanguageName(), name);
        // The size the program opens with.
        form.resize(789, 491 + form.menuBar()->sizeHint().height());
        QStringList problems = cutOff(form);

        TRecognitionOptionsForm options(TJobSettings{}, QStringLiteral("Large Turbo"));
        problems << shownCutOff(options);
        TFormError error;
        error.Memo1->setPlainText(QStringLiteral("Something went wrong."));
        problems << shownCutOff(error);
        TAboutBox about(QStringLiteral("Veltrino"), QStringLiteral("1.0"), QIcon());
        problems << shownCutOff(about);
        TFeedbackForm feedback({QStringLiteral("Veltrino"), QStringLiteral("Kestrane - Veltrino"),
                                QStringLiteral("1.0")});
        problems << shownCutOff(feedback);
        TRestartTarget restart;
        restart.Quit = [] {};
        TTranslateForm chooser(
            TLanguageState{LanguagesFolder(), LanguageList(), CurrentLanguageName()},
            std::move(restart));
        problems << shownCutOff(chooser);
        // Parented to the form, so the form's own cutOff above would pass over it as another
        // window; it is measured here instead.
        TNewVer notice(QStringLiteral("Veltrino"), QStringLiteral("2.0"),
                       QStringLiteral("https://example.org/get"), &form);
        problems << shownCutOff(notice);

        ReviewFixture review;
        // No shownCutOff here, since openSong has already shown the review window and waited for
        // it to become active.
        problems << cutOff(review.openSong());
        // Problems from every window are gathered and reported in one failure, headed by the
        // language name.
        QVERIFY2(problems.isEmpty(),
                 qPrintable(name + QStringLiteral(":\n") + problems.join(QLatin1Char('\n'))));
    }

    // Without a language file every text stays the English one the sources hold.
    void englishIsUnchanged() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // No fixture wrote a language file, so no language path is set.
        QVERIFY(CurrentLanguagePath().isEmpty());
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QCOMPARE(form.menuBar()->actions().first()->text(), QStringLiteral("&File"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        // The places that grow for a longer language keep their English size.
        const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("SettingsPanel"));
        QVERIFY(panel);
        // The widths that grow for a longer language must equal these exact English sizes, so a
        // sizing change for translations cannot shift the English layout unnoticed.
        QCOMPARE(panel->width(), 250);
        TAboutBox about(QStringLiteral("Veltrino"), QStringLiteral("1.0"), QIcon());
        QCOMPARE(about.BitBtn1->geometry(), QRect(49, 226, 122, 33));
        QCOMPARE(about.BitBtn2->geometry(), QRect(177, 226, 122, 33));
    }

    // A loaded language reaches the main window's own captions, menus and hints.
    void theMainWindowIsTranslated() {
        AppFormFixture fx;
        LanguageFixture language(fx, QStringLiteral("German"),
                                 "{Convert}Umwandeln\r\n{&File}&Datei\r\n"
                                 "{Select audio files}Audiodateien w\xC3\xA4hlen\r\n"
                                 "{File}Datei\r\n{Word-Timed Lyrics}Wortgenaue Liedtexte\r\n");
        TAppForm& form = fx.create();
        QCOMPARE(form.Button1->text(), QStringLiteral("Umwandeln"));
        // "&File" and "File" are separate keys, so the menu title and the list's first column
        // header are translated independently of each other.
        QCOMPARE(form.menuBar()->actions().first()->text(), QStringLiteral("&Datei"));
        QCOMPARE(form.ToolButton3->toolTip(), QStringLiteral("Audiodateien wählen"));
        QCOMPARE(form.WordTimedLyrics1->text(), QStringLiteral("Wortgenaue Liedtexte"));
        QCOMPARE(form.ListView1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Datei"));
        // A translated left-to-right language leaves the direction as it is.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }

    // Qt's own texts (a message box's standard buttons) follow the language too, and go back
    // to English with it.
    void qtOwnTextsFollowTheLanguage() {
        // Without Qt's German catalogue the Cancel caption would stay English whatever the program
        // loads, so the test skips rather than fails.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_de.qm")))
            QSKIP("Qt's German translation is not installed (qt6-translations-l10n)");
        // Builds a fresh box on each call, so its caption is the one for the translation in force
        // at that moment.
        const auto cancelText = [] {
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Cancel);
            return box.button(QMessageBox::Cancel)->text();
        };
        // Taken before any language is loaded, to compare with the caption after the German
        // fixture is gone.
        const QString english = cancelText();
        {
            // Scoped, so both fixtures are destroyed and English applied again before the second
            // form is created below.
            AppFormFixture fx;
            LanguageFixture language(fx, QStringLiteral("German"), "{Convert}Umwandeln\r\n");
            fx.create();
            // plain() strips any accelerator mark from the caption before it is compared.
            QCOMPARE(plain(cancelText()), QStringLiteral("Abbrechen"));
        }
        AppFormFixture fx;
        fx.create();
        QCOMPARE(cancelText(), english);
        QCOMPARE(plain(english), QStringLiteral("Cancel"));
    }

    // Arabic lays every window out from the right; the settings column changes sides.
    void rightToLeftLanguageMirrorsTheWindows() {
        AppFormFixture fx;
        // The pseudo texts are the fallback content when no Arabic file is shipped; they are still
        // loaded under the name Arabic, and the test then still expects right-to-left.
        QByteArray arabic = pseudoLanguage();
        const QString shipped = SourceLanguages + QStringLiteral("/Arabic.lang.txt");
        if (QFile::exists(shipped))
            arabic = testenv::readFile(shipped);
        LanguageFixture language(fx, QStringLiteral("Arabic"), arabic);
        TAppForm& form = fx.create();
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(form.layoutDirection(), Qt::RightToLeft);
        // Lets the mirrored layout settle before the x positions are compared.
        QCoreApplication::processEvents();
        const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("SettingsPanel"));
        QVERIFY(panel);
        // The message describes the failure. In a mirrored form the panel must lie left of the
        // list, the opposite of the check in leftToRightLanguagesKeepTheDirection.
        QVERIFY2(panel->x() < form.ListView1->x(), "the settings column stays on the right");

        // These windows are built but not shown; only the direction each one takes from the loaded
        // language is compared.
        TRecognitionOptionsForm options(TJobSettings{}, QString());
        TFormError error;
        TAboutBox about(QStringLiteral("Veltrino"), QStringLiteral("1.0"), QIcon());
        TFeedbackForm feedback({QStringLiteral("Veltrino"), QStringLiteral("Kestrane - Veltrino"),
                                QStringLiteral("1.0")});
        ReviewFixture review;
        TReviewWindow& reviewWindow = review.openSong();
        for (const QWidget* window : std::initializer_list<const QWidget*>{
                 &options, &error, &about, &feedback, &reviewWindow})
            QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
    }

    void leftToRightLanguagesKeepTheDirection_data() {
        QTest::addColumn<QString>("name");
        // Left-to-right languages in several scripts, none of which may mirror the form.
        for (const char* name : {"German", "Hindi", "Japanese", "ChineseTraditional"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void leftToRightLanguagesKeepTheDirection() {
        QFETCH(QString, name);
        AppFormFixture fx;
        // A single entry is enough, because only the name the file is loaded under and the
        // resulting direction matter here.
        LanguageFixture language(fx, name, "{Convert}X\r\n");
        TAppForm& form = fx.create();
        QCOMPARE(CurrentLanguageName(), name);
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
        QCoreApplication::processEvents();
        const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("SettingsPanel"));
        QVERIFY(panel && panel->x() > form.ListView1->x());
    }
};

QTEST_MAIN(TestTranslatedWindows)
#include "test_translated_windows.moc"
