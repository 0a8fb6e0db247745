// What the feedback, about and language windows share: no text they show is ever read as
// markup.
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "services/AboutBox.h"
#include "services/FeedbackForm.h"
#include "services/TranslateForm.h"
#include "services/Translation.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A link and an image tag; a label that keeps this as plain text still contains it verbatim, which
// the check on label text relies on.
const QString Hostile = QStringLiteral("<a href=\"file:///etc/passwd\">x</a><img src=\"/nx.png\">");

// One of the three windows, not yet shown; it deletes itself when closed.
QPointer<QDialog> makeWindow(const QString& kind, const QString& productName, QWidget* parent) {
    if (kind == QLatin1String("feedback"))
        return new TFeedbackForm(
            {productName, QStringLiteral("Kestrane - Veltrino"), QStringLiteral("1.0")}, parent);
    if (kind == QLatin1String("about"))
        return new TAboutBox(productName, QStringLiteral("1.0"), QIcon(), parent);
    // Any kind other than feedback or about gets the language window, whose restart target is
    // given a Quit that does nothing.
    TRestartTarget restart;
    restart.Quit = [] {};
    return new TTranslateForm(TLanguageState{QDir::tempPath(), {}, {}}, std::move(restart), parent);
}

// One data row per window kind, named after the kind, so each data-driven test runs once against
// all three windows.
void addKinds() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"feedback", "about", "language"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace

class TestServiceWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A language file (or a product name) holding markup shows it as it stands, in every label.
    void labelsShowMarkupAsText_data() { addKinds(); }
    void labelsShowMarkupAsText() {
        QFETCH(QString, kind);
        QTemporaryDir languages;
        QByteArray file;
        // Each English line gets the hostile markup as its translation, one "{english}markup"
        // entry per line.
        for (const char* english :
             {"We would really appreciate your feedback.", "What did you like or dislike?",
              "Include my e-mail:", "I like it!", "I dislike it!",
              "User Interface Language:", "Translated by:", "Contribute to Translation"})
            file += QByteArray("{") + english + "}" + Hostile.toUtf8() + "\n";
        QVERIFY(testenv::writeFile(languages.filePath(QStringLiteral("Evil.lang.txt")), file));
        // Loaded before the window is built, so its translated labels come from this file.
        LoadLanguageFileFrom(languages.path(), QStringLiteral("Evil.lang.txt"));
        ScriptedPlatform scripted;
        // The product name is hostile too, so texts not taken from the language file also carry
        // markup.
        QPointer<QDialog> window = makeWindow(kind, Hostile, nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        int hostileLabels = 0;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // Every label with text must be plain text; on failure the message names the label and
            // its text.
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
            if (label->text().contains(Hostile))
                ++hostileLabels;
        }
        // At least one label must show the markup unchanged, proving it really reached the window.
        QVERIFY(hostileLabels > 0);
        delete window.data();
        // Loads again with no file name from a path holding no file, so what came from
        // Evil.lang.txt does not outlive this test.
        LoadLanguageFileFrom(languages.filePath(QStringLiteral("none")), QString());
    }
};

VELTRINO_TEST_MAIN(TestServiceWindows)
#include "test_service_windows.moc"
