// What the feedback, about and language windows share: where they open, and that no text they
// show is ever read as markup.
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/services/translation/Translation.h"
#include "gui/services/about/AboutBox.h"
#include "gui/services/feedback/FeedbackForm.h"
#include "gui/services/language/TranslateForm.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A link to a local file followed by an image tag. A label reading rich text would turn these into
// an anchor and an image; a plain-text label shows the characters as they are.
const QString Hostile = QStringLiteral("<a href=\"file:///etc/passwd\">x</a><img src=\"/nx.png\">");

// One of the three windows, not yet shown; it deletes itself when closed.
QPointer<QDialog> makeWindow(const QString& kind, const QString& productName, QWidget* parent) {
    // Any kind other than "feedback" or "about" yields the language window.
    if (kind == QLatin1String("feedback"))
        return new TFeedbackForm(
            {productName, QStringLiteral("Kestrane - Veltrino"), QStringLiteral("1.0")}, parent);
    if (kind == QLatin1String("about"))
        return new TAboutBox(productName, QStringLiteral("1.0"), QIcon(), parent);
    // Only Quit is set, to a no-op; the other restart fields keep their defaults.
    TRestartTarget restart;
    restart.Quit = [] {};
    return new TTranslateForm(TLanguageState{QDir::tempPath(), {}, {}}, std::move(restart), parent);
}

void addKinds() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"feedback", "about", "language"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace

class TestServiceWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The windows open in the middle of the screen's free area, wherever the main window is.
    void centredOnTheScreen_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("mainWindow");
        for (const char* kind : {"feedback", "about", "language"}) {
            // An invalid (default) QRect marks the rows that create no main window.
            QTest::addRow("%s without a main window", kind) << QString::fromLatin1(kind) << QRect();
            QTest::addRow("%s, main window top left", kind)
                << QString::fromLatin1(kind) << QRect(20, 30, 300, 200);
            QTest::addRow("%s, main window bottom right", kind)
                << QString::fromLatin1(kind) << QRect(420, 340, 360, 240);
        }
    }
    void centredOnTheScreen() {
        QFETCH(QString, kind);
        QFETCH(QRect, mainWindow);
        ScriptedPlatform scripted;
        std::unique_ptr<QWidget> main;
        if (mainWindow.isValid()) {
            main = std::make_unique<QWidget>();
            main->setGeometry(mainWindow);
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        }
        QPointer<QDialog> window = makeWindow(kind, QStringLiteral("Veltrino"), main.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // Offset of the frame's centre from the centre of the screen's available area; the
        // two-pixel tolerance below absorbs rounding when sizes are odd.
        const QPoint offset =
            window->frameGeometry().center() - screen->availableGeometry().center();
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 is off the centre by %5,%6")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(offset.x())
                                .arg(offset.y())));
        // Deleted before the main window goes out of scope, since the main window is the dialog's
        // parent.
        delete window.data();
    }

    // A language file (or a product name) holding markup shows it as it stands, in every label.
    void labelsShowMarkupAsText_data() { addKinds(); }
    void labelsShowMarkupAsText() {
        QFETCH(QString, kind);
        QTemporaryDir languages;
        QByteArray file;
        for (const char* english :
             {"We would really appreciate your feedback.", "What did you like or dislike?",
              "Include my e-mail:", "I like it!", "I dislike it!",
              "User Interface Language:", "Translated by:", "Contribute to Translation"})
            file += QByteArray("{") + english + "}" + Hostile.toUtf8() + "\n";
        QVERIFY(testenv::writeFile(languages.filePath(QStringLiteral("Evil.lang.txt")), file));
        LoadLanguageFileFrom(languages.path(), QStringLiteral("Evil.lang.txt"));
        ScriptedPlatform scripted;
        // The product name is Hostile as well, for windows that show it.
        QPointer<QDialog> window = makeWindow(kind, Hostile, nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        int hostileLabels = 0;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            // Empty labels are skipped, since they show no text whose format matters.
            if (label->text().isEmpty())
                continue;
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
            if (label->text().contains(Hostile))
                ++hostileLabels;
        }
        // At least one label must actually show the markup, so the plain-text check above is not
        // passing on labels that never received it.
        QVERIFY(hostileLabels > 0);
        delete window.data();
        // Loads from a path that does not exist with no file name, so the Evil translation does
        // not carry into later tests.
        LoadLanguageFileFrom(languages.filePath(QStringLiteral("none")), QString());
    }
};

VELTRINO_TEST_MAIN(TestServiceWindows)
#include "test_service_windows.moc"
