// The real Qt boxes behind the dialog layer: whatever their texts look like, they show them as
// plain text, so markup from a file name, an error or a server's reply never becomes a link or a
// picture.
#include "TestEnvironment.h"
#include "gui/platform/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// What a box showed while it was open.
struct SeenBox {
    Qt::TextFormat boxFormat = Qt::AutoText;
    // Both formats start as AutoText, so if no label was found, or nothing was seen, the PlainText
    // comparisons fail instead of passing by default.
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString labelText;
    QString title;
};

// Calls show (which runs a modal box), looks at the box once it is up, and answers it with the
// button named answer. Bounded: a box that never shows ends the wait after ten seconds.
std::optional<SeenBox> watchModalBox(const std::function<void()>& show,
                                     QMessageBox::StandardButton answer) {
    // Stays empty if no message box becomes the active modal widget before show() returns.
    std::optional<SeenBox> seen;
    QTimer poll;
    // show() blocks inside the box's own event loop, so this timer fires there every 10 ms and can
    // see the box while it is open.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No modal widget yet, or one that is not a message box: polling continues.
        if (!box)
            return;
        // Stopped first, so the box is read and answered only once.
        poll.stop();
        const auto* const label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = SeenBox{box->textFormat(), label ? label->textFormat() : Qt::AutoText,
                       label ? label->text() : QString(), box->windowTitle()};
        // Answers with the named button or, when the box has none, rejects it; either way the box
        // closes and show() returns.
        if (QAbstractButton* const button = box->button(answer))
            button->click();
        else
            box->reject();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // After ten seconds closes whatever modal widget is up, so a box the poll never recognises
    // cannot hang the run; seen then stays empty and the caller's check fails.
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* const modal = QApplication::activeModalWidget())
            modal->close();
    });
    poll.start();
    giveUp.start(10000);
    // Both timers are started before this call, since it does not return until the box is closed.
    show();
    return seen;
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

    static void addHostileTexts() {
        // Each row is a text with markup; a box that shows it as plain text displays the tags as
        // written.
        QTest::addColumn<QString>("text");
        QTest::newRow("link to a local file")
            << QStringLiteral("<a href=\"file:///etc/passwd\">Click here</a>");
        QTest::newRow("link to a network share")
            << QStringLiteral("Open <a href=\"smb://host/share\">the update</a>");
        QTest::newRow("picture") << QStringLiteral("<img src=\"/nonexistent/picture.png\">x");
        QTest::newRow("bold file name") << QStringLiteral("/home/u/<b>song</b>.mp3");
        QTest::newRow("whole document") << QStringLiteral("<html><body><h1>Big</h1></body></html>");
    }

private Q_SLOTS:
    void builtBoxesTakeTextAsPlainText_data() { addHostileTexts(); }
    void builtBoxesTakeTextAsPlainText() {
        QFETCH(QString, text);
        // Markup in a button caption too: the captions are later compared as exact strings.
        const QStringList captions{QStringLiteral("<i>Yes</i>"), QStringLiteral("No")};
        // Each builder returns a box without showing it, so its format and label can be read
        // directly.
        const std::unique_ptr<QMessageBox> boxes[] = {
            platform::makeMessageBox(text, QStringLiteral("Caption"), platform::MB_ICONWARNING,
                                     nullptr),
            platform::makeConfirmation(text, platform::DialogKind::Confirmation, captions,
                                       QStringLiteral("Title"), nullptr),
            platform::makeExceptionBox(text, nullptr),
            platform::makeQuestionWithCancel(text, platform::DialogKind::Warning,
                                             captions + QStringList{QStringLiteral("Cancel it")},
                                             QStringLiteral("Title"), nullptr)};
        for (const auto& box : boxes) {
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->text(), text);
            const auto* const label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), text);
        }
        // The first caption goes on Yes and the second on No.
        QCOMPARE(boxes[1]->button(QMessageBox::Yes)->text(), captions[0]);
        QCOMPARE(boxes[1]->button(QMessageBox::No)->text(), captions[1]);
        // The three-way question: the captions in the order Yes, No, Cancel; Escape cancels.
        QCOMPARE(boxes[3]->button(QMessageBox::Yes)->text(), captions[0]);
        QCOMPARE(boxes[3]->button(QMessageBox::No)->text(), captions[1]);
        QCOMPARE(boxes[3]->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel it"));
        QCOMPARE(boxes[3]->escapeButton(), boxes[3]->button(QMessageBox::Cancel));
    }

    void openFilesDialogTakesTheDefaultExtension() {
        const auto dialog = platform::makeOpenFilesDialog(
            QStringLiteral("Pick"), QStringLiteral("Audio Files|*.mp3;*.wav|All Files|*.*"),
            QStringLiteral("mp3"), nullptr);
        // The filter is given as "name|patterns" pairs: semicolons between patterns become spaces
        // and "*.*" becomes "*", as the expected list below shows.
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("mp3"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(),
                 (QStringList{"Audio Files (*.mp3 *.wav)", "All Files (*)"}));
    }

    void shownBoxesShowTextAsPlainText_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        const QStringList texts{QStringLiteral("<a href=\"file:///etc/passwd\">Click here</a>"),
                                QStringLiteral("<img src=\"/nonexistent/picture.png\">x"),
                                QStringLiteral("/home/u/<b>song</b>.mp3")};
        // Three calls times three texts make nine rows, each named by its call and its text.
        for (const QString call : {"messageBox", "captionedMessageDialog", "showException"})
            for (const QString& text : texts)
                QTest::addRow("%s %s", qPrintable(call), qPrintable(text)) << call << text;
    }
    void shownBoxesShowTextAsPlainText() {
        QFETCH(QString, call);
        QFETCH(QString, text);
        platform::QtDialogs dialogs;
        // Stays 0 for the calls that return nothing; only the confirmation's result is checked.
        int answer = 0;
        const auto seen = watchModalBox(
            [&] {
                if (call == QLatin1String("messageBox"))
                    dialogs.messageBox(text, QStringLiteral("Caption"), platform::MB_ICONERROR);
                else if (call == QLatin1String("captionedMessageDialog"))
                    answer = dialogs.captionedMessageDialog(
                        text, platform::DialogKind::Confirmation,
                        {QStringLiteral("Yes"), QStringLiteral("No")}, QStringLiteral("Title"));
                else
                    dialogs.showException(text);
            },
            QMessageBox::Yes);
        QVERIFY(seen);
        QCOMPARE(seen->boxFormat, Qt::PlainText);
        QCOMPARE(seen->labelFormat, Qt::PlainText);
        QCOMPARE(seen->labelText, text);
        if (call == QLatin1String("captionedMessageDialog")) {
            QCOMPARE(seen->title, QStringLiteral("Title"));
            // Pressing the Yes button must come back as IDYES.
            QCOMPARE(answer, int(platform::IDYES));
        }
        // Once the call returns, no modal box is left open.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

VELTRINO_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
