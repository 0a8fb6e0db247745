// The feedback window against loopback servers that record every form they receive.
#include "FormServer.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/services/check/Site.h"
#include "core/services/translation/Translation.h"
#include "gui/services/feedback/FeedbackForm.h"

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One received form, flattened into strings for direct comparison.
struct Request {
    QString scheme;
    QString path;
    QStringList fields; // "name=value", in wire order
};

// Sent as the appname field of every form.
const QString Identity = QStringLiteral("Kestrane - Veltrino");

} // namespace

class TestFeedbackForm : public QObject {
    Q_OBJECT

    std::unique_ptr<FormServer> FServer;

    // The reply of the secure server; the plain one always answers "OK", so a form that reached
    // it would count as delivered.
    void setReply(const QByteArray& reply) {
        // A failed QVERIFY here returns only from this helper; the calling test is still marked
        // failed.
        QVERIFY(FServer->setReply(QStringLiteral("https"), 200, QString::fromUtf8(reply)));
    }
    void clearRequests() { FServer->clearRequests(); }
    // Every form received since the last clearing, over either scheme.
    QList<Request> requests() const {
        QList<Request> list;
        // Keeps the order in which requests and their fields arrived, so comparisons check the
        // order too.
        for (const ReceivedRequest& received : FServer->requestsSoFar()) {
            Request r{received.scheme, received.path, {}};
            for (const auto& [name, value] : received.fields())
                r.fields.append(name + QLatin1Char('=') + value);
            list.append(r);
        }
        return list;
    }

    // A window posting through the application's own transport and fallback.
    static QPointer<TFeedbackForm> openForm() {
        // Neither parented nor deleted here: tests delete the window themselves or wait for it to
        // free itself, which the QPointer shows by turning null.
        QPointer<TFeedbackForm> form =
            new TFeedbackForm({QStringLiteral("Veltrino"), Identity, QStringLiteral("1.0")});
        form->show();
        return form;
    }

private Q_SLOTS:
    void initTestCase() {
        FServer = StartTrustedFormServer();
        QVERIFY(FServer);
        // Set once for the whole run and never changed, unlike the secure reply, which init resets
        // before each test.
        QVERIFY(FServer->setReply(QStringLiteral("http"), 200, QStringLiteral("OK")));
    }
    void cleanupTestCase() {
        setSiteHostsForTests({}, {});
        platform::setExtraCaFile({});
        FServer.reset();
    }
    void init() {
        // Reset before every test because some tests point the hosts where nothing listens or at
        // an untrusted server.
        setSiteHostsForTests(FServer->httpsHost(), FServer->httpHost());
        QVERIFY(FServer->setReply(QStringLiteral("https"), 200, QStringLiteral("OK\r\n")));
        clearRequests();
    }

    void createdEmptyWithItsTexts() {
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Veltrino feedback"));
        QCOMPARE(form->size(), QSize(525, 326));
        QCOMPARE(form->Label1->text(), QStringLiteral("We would really appreciate your feedback."));
        QCOMPARE(form->Label2->text(), QStringLiteral("What did you like or dislike?"));
        QCOMPARE(form->Label3->text(), QStringLiteral("Include my e-mail:"));
        QCOMPARE(form->BitBtn1->text(), QStringLiteral("Send"));
        QCOMPARE(form->Panel4Caption(), QStringLiteral("I like it!"));
        QCOMPARE(form->Panel5Caption(), QStringLiteral("I dislike it!"));
        QVERIFY(!form->LikeChosen() && !form->DislikeChosen());
        QVERIFY(form->Memo1->toPlainText().isEmpty());
        // The e-mail box takes at most 100 characters and the text box at most 10000, so 10005
        // characters are cut to 10000.
        QCOMPARE(form->Edit1->maxLength(), 100);
        form->Memo1->setPlainText(QString(10005, u'x'));
        QCOMPARE(form->Memo1->toPlainText().size(), 10000);
        delete form.data();
    }

    void choosing_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("like");
        QTest::addColumn<bool>("dislike");
        QTest::newRow("like") << QStringList{"like"} << true << false;
        QTest::newRow("like twice clears") << QStringList{"like", "like"} << false << false;
        QTest::newRow("like then dislike") << QStringList{"like", "dislike"} << false << true;
        QTest::newRow("dislike then like") << QStringList{"dislike", "like"} << true << false;
        QTest::newRow("picture acts like its panel") << QStringList{"likeImage"} << true << false;
        QTest::newRow("right button does nothing") << QStringList{"likeRight"} << false << false;
        QTest::newRow("right button keeps a choice")
            << QStringList{"like", "dislikeRight"} << true << false;
        QTest::newRow("double-click chooses and clears")
            << QStringList{"likeDouble"} << false << false;
        QTest::newRow("click, then double-click")
            << QStringList{"like", "likeDouble"} << true << false;
    }
    void choosing() {
        QFETCH(QStringList, clicks);
        QFETCH(bool, like);
        QFETCH(bool, dislike);
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        // Names starting with like aim at the like panel and the rest at the dislike panel;
        // likeImage aims at the picture inside it. A Right or Double suffix picks the gesture.
        for (const QString& click : clicks) {
            QWidget* target =
                click.startsWith(QStringLiteral("like")) ? form->Panel4 : form->Panel5;
            if (click == QStringLiteral("likeImage"))
                target = form->Image1;
            if (click.endsWith(QStringLiteral("Right")))
                QTest::mousePress(target, Qt::RightButton);
            else if (click.endsWith(QStringLiteral("Double"))) {
                // What a widget receives from a real double-click.
                QTest::mousePress(target, Qt::LeftButton);
                QTest::mouseRelease(target, Qt::LeftButton);
                // The press and release toggle once, and the double-click event toggles again. A
                // lone double-click therefore chooses and then clears, and after a plain click it
                // clears and then chooses again, leaving like on.
                QTest::mouseDClick(target, Qt::LeftButton);
                QTest::mouseRelease(target, Qt::LeftButton);
            } else
                QTest::mouseClick(target, Qt::LeftButton);
        }
        QCOMPARE(form->LikeChosen(), like);
        QCOMPARE(form->DislikeChosen(), dislike);
        // The state shows in the panels' colours and bevels alone.
        const QPalette& base = form->palette();
        for (auto [panel, chosen] :
             {std::pair{form->Panel4, like}, std::pair{form->Panel5, dislike}}) {
            // A chosen panel takes the highlight colour and a sunken bevel; an unchosen one takes
            // the button colour and a raised bevel.
            QCOMPARE(panel->palette().color(QPalette::Window),
                     base.color(chosen ? QPalette::Highlight : QPalette::Button));
            QCOMPARE(panel->frameShadow(), chosen ? QFrame::Sunken : QFrame::Raised);
        }
        delete form.data();
    }

    void deliveredFeedback_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<QString>("sentEmail");
        // The feedback field is the chosen caption, a carriage return, then the trimmed text with
        // each inner line break sent as CR LF; with no choice there is neither caption nor leading
        // break. Each reply here is OK with blanks around it, which counts as delivered.
        QTest::newRow("like, one word")
            << "like"
            << "word"
            << "" << QByteArray("OK\r\n") << "I like it!\rword" << QString();
        QTest::newRow("dislike, lines trimmed")
            << "dislike"
            << "\n  two\nlines \t\n\n"
            << "" << QByteArray("OK") << "I dislike it!\rtwo\r\nlines" << QString();
        QTest::newRow("no choice, no leading break")
            << ""
            << " text "
            << "" << QByteArray(" \tOK\n") << "text" << QString();
        QTest::newRow("e-mail trimmed and sent")
            << ""
            << "hello"
            << "  first.last+tag@mail-host.co.uk " << QByteArray("OK\n") << "hello"
            << "first.last+tag@mail-host.co.uk";
    }
    void deliveredFeedback() {
        QFETCH(QString, choice);
        QFETCH(QString, memo);
        QFETCH(QString, email);
        QFETCH(QByteArray, reply);
        QFETCH(QString, feedback);
        QFETCH(QString, sentEmail);
        setReply(reply);
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        if (!choice.isEmpty())
            QTest::mouseClick(choice == QStringLiteral("like") ? form->Panel4 : form->Panel5,
                              Qt::LeftButton);
        form->Memo1->setPlainText(memo);
        form->Edit1->setText(email);
        // The post runs within the click: the request list is complete as soon as click returns.
        form->BitBtn1->click();

        const QList<Request> sent = requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().path, QStringLiteral("/php/feedback.php"));
        // Fields go in this order; email comes last and only when the box is not empty after
        // trimming.
        QStringList expected{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + Identity,
                             QStringLiteral("version=1.0"), QStringLiteral("feedback=") + feedback};
        if (!sentEmail.isEmpty())
            expected.append(QStringLiteral("email=") + sentEmail);
        QCOMPARE(sent.front().fields, expected);
        // One busy indicator was pushed for the post and popped again.
        QCOMPARE(scripted.dialogs.busyPushes, 1);
        QCOMPARE(scripted.dialogs.busyDepth, 0);
        QCOMPARE(scripted.dialogs.boxes.size(), 1);
        QCOMPARE(scripted.dialogs.boxes.front().text,
                 QStringLiteral("Your feedback is received.\r\rThank you!"));
        QCOMPARE(scripted.dialogs.boxes.front().caption, QStringLiteral("Success"));
        QCOMPARE(scripted.dialogs.boxes.front().flags, 64);
        // After the success box, the window frees itself.
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
    }

    void markersCarryTheTranslation() {
        QTemporaryDir languages;
        QFile file(languages.filePath(QStringLiteral("German.lang.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each line maps an English caption in braces to its translation.
        file.write("{I like it!}Gef\xC3\xA4llt mir!\n{I dislike it!}Gef\xC3\xA4llt mir nicht!\n"
                   "{Send}Senden\n");
        file.close();
        LoadLanguageFileFrom(languages.path(), QStringLiteral("German.lang.txt"));
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        QCOMPARE(form->BitBtn1->text(), QStringLiteral("Senden"));
        QCOMPARE(form->Panel4Caption(), QStringLiteral("Gefällt mir!"));
        for (QFrame* panel : {form->Panel4, form->Panel5}) {
            clearRequests();
            // In the second pass, clicking the dislike panel also drops the like choice made in
            // the first.
            QTest::mouseClick(panel, Qt::LeftButton);
            form->Memo1->setPlainText(QStringLiteral("Wort"));
            // A reply other than OK leaves the window open, so the same window sends again in the
            // next pass.
            setReply("no");
            form->BitBtn1->click();
            const QList<Request> sent = requests();
            QCOMPARE(sent.size(), 1);
            // The fourth field, feedback, carries the English caption followed by its translation
            // in brackets.
            QCOMPARE(sent.front().fields.at(3),
                     panel == form->Panel4
                         ? QStringLiteral("feedback=I like it! (Gefällt mir!)\rWort")
                         : QStringLiteral("feedback=I dislike it! (Gefällt mir nicht!)\rWort"));
        }
        delete form.data();
        LoadLanguageFileFrom(languages.filePath(QStringLiteral("none")), QString());
    }

    void emptyTextBeepsAndSendsNothing_data() {
        QTest::addColumn<QString>("memo");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks and line breaks") << "  \n\t \n ";
    }
    void emptyTextBeepsAndSendsNothing() {
        QFETCH(QString, memo);
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        QTest::mouseClick(form->Panel4, Qt::LeftButton);
        form->Memo1->setPlainText(memo);
        form->Edit1->setText(QStringLiteral("not an address"));
        form->Edit1->setFocus();
        // The blank-text check comes before the e-mail check: the invalid address raises no box,
        // focus moves to the text box and nothing is sent.
        form->BitBtn1->click();
        QCOMPARE(scripted.shell.beeps, 1);
        QCOMPARE(form->focusWidget(), form->Memo1);
        QVERIFY(scripted.dialogs.boxes.isEmpty());
        QCOMPARE(scripted.dialogs.busyPushes, 0);
        QVERIFY(requests().isEmpty());
        QVERIFY(!form.isNull() && form->isVisible());
        delete form.data();
    }

    void emailPattern_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "a@b.c" << true;
        QTest::newRow("dots, plus, hyphen") << "first.last+tag@mail-host.co.uk" << true;
        QTest::newRow("digits last") << "x_1@host.n9" << true;
        QTest::newRow("no dot after the at sign") << "a@bc" << false;
        QTest::newRow("ends in a dot") << "a@b.c." << false;
        QTest::newRow("ends in a hyphen") << "a@b.c-" << false;
        QTest::newRow("blank inside") << "a b@c.d" << false;
        QTest::newRow("blank in the domain") << "a@b c.d" << false;
        QTest::newRow("nothing before the at sign") << "@b.c" << false;
        QTest::newRow("dot right after the at sign") << "a@.c" << false;
        QTest::newRow("two at signs") << "a@b@c.d" << false;
        QTest::newRow("letters beyond ASCII") << QStringLiteral("ä@b.c") << false;
        // "$" also matches before a final line break, as in Perl; the box is trimmed before the
        // test.
        QTest::newRow("line break before the end") << "a@b.c\n" << true;
    }
    void emailPattern() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        // Called on the raw string, without the trimming the form applies first.
        QCOMPARE(TFeedbackForm::IsValidEmail(email), valid);
    }

    void refusedEmailSendsNothing() {
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        form->Memo1->setPlainText(QStringLiteral("hello"));
        form->Edit1->setText(QStringLiteral(" a@b.c. "));
        form->Memo1->setFocus();
        form->BitBtn1->click();
        QCOMPARE(scripted.dialogs.boxes.size(), 1);
        QCOMPARE(form->focusWidget(), form->Edit1);
        QCOMPARE(scripted.dialogs.boxes.front().text, QStringLiteral("Invalid e-mail address!"));
        QCOMPARE(scripted.dialogs.boxes.front().caption, QStringLiteral("Failure"));
        QCOMPARE(scripted.dialogs.boxes.front().flags, 16);
        QVERIFY(requests().isEmpty());
        QVERIFY(!form.isNull() && form->isVisible());
        delete form.data();
    }

    void undeliveredKeepsTheWindow_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reachable");
        // A reply counts only when, trimmed, it is exactly OK. Lower case, trailing text and an
        // empty reply all fail, as does a server that cannot be reached.
        QTest::newRow("lower-case ok") << QByteArray("ok") << true;
        QTest::newRow("more than OK") << QByteArray("OK.") << true;
        QTest::newRow("empty reply") << QByteArray() << true;
        QTest::newRow("both attempts fail") << QByteArray("OK") << false;
    }
    void undeliveredKeepsTheWindow() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, reachable);
        setReply(reply);
        if (!reachable)
            setSiteHostsForTests(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1"));
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        QTest::mouseClick(form->Panel5, Qt::LeftButton);
        form->Memo1->setPlainText(QStringLiteral("kept text"));
        form->Edit1->setText(QStringLiteral("me@host.org"));
        form->BitBtn1->click();
        QCOMPARE(requests().size(), reachable ? 1 : 0);
        QCOMPARE(scripted.dialogs.boxes.size(), 1);
        QCOMPARE(scripted.dialogs.boxes.front().text,
                 QStringLiteral("Something went wrong. Your feedback could not be delivered."
                                "\r\rPlease try again later."));
        QCOMPARE(scripted.dialogs.boxes.front().caption, QStringLiteral("Failure"));
        QCOMPARE(scripted.dialogs.boxes.front().flags, 16);
        QCOMPARE(scripted.dialogs.busyDepth, 0);
        QVERIFY(!form.isNull() && form->isVisible());
        // Failure keeps everything the user entered, the choice included.
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("kept text"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("me@host.org"));
        QVERIFY(form->DislikeChosen());
        delete form.data();
    }

    // Whoever blocks or fakes the secure connection gets nothing: the form is never sent again
    // over plain HTTP, and the user is told it was not delivered.
    void failedSecurePostIsNotRetriedInClear_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("refused") << "refused";
        QTest::newRow("dropped without an answer") << "dropped";
        QTest::newRow("certificate nobody trusts") << "untrusted";
    }
    void failedSecurePostIsNotRetriedInClear() {
        QFETCH(QString, failure);
        // Each row breaks only the secure path: a closed port, a host whose certificate isn't
        // trusted, or a server that drops the connection. The plain host stays reachable and
        // answers OK.
        if (failure == QLatin1String("refused"))
            setSiteHostsForTests(QStringLiteral("127.0.0.1:1"), FServer->httpHost());
        else if (failure == QLatin1String("untrusted"))
            setSiteHostsForTests(FServer->untrustedHost(), FServer->httpHost());
        else
            QVERIFY(FServer->setReply(QStringLiteral("https"), 200, QStringLiteral("OK"), 0, true));
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        form->Memo1->setPlainText(QStringLiteral("private words"));
        form->Edit1->setText(QStringLiteral("me@host.org"));
        form->BitBtn1->click();
        // Any form that arrived came over https; the plain server, which would have accepted it,
        // received none.
        for (const Request& r : requests())
            QCOMPARE(r.scheme, QStringLiteral("https"));
        QCOMPARE(scripted.dialogs.boxes.size(), 1);
        QCOMPARE(scripted.dialogs.boxes.front().text,
                 QStringLiteral("Something went wrong. Your feedback could not be delivered."
                                "\r\rPlease try again later."));
        QCOMPARE(scripted.dialogs.boxes.front().flags, 16);
        QCOMPARE(scripted.dialogs.busyDepth, 0);
        QVERIFY(!form.isNull() && form->isVisible());
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("private words"));
        delete form.data();
    }

    void escapeCloses_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("text box") << "Memo1";
        QTest::newRow("e-mail box") << "Edit1";
        QTest::newRow("Send button") << "BitBtn1";
    }
    void escapeCloses() {
        QFETCH(QString, focus);
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        // Escape closes the window from each of the three focused controls, and the window frees
        // itself without sending.
        QWidget* target = form->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
        QVERIFY(requests().isEmpty());
    }

    void returnInTheEmailBoxDoesNotSend() {
        ScriptedPlatform scripted;
        QPointer<TFeedbackForm> form = openForm();
        form->Memo1->setPlainText(QStringLiteral("hello"));
        form->Edit1->setFocus();
        // Return in the e-mail box neither sends the form nor closes the window.
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QVERIFY(requests().isEmpty());
        QVERIFY(!form.isNull());
        delete form.data();
    }
};

VELTRINO_TEST_MAIN(TestFeedbackForm)
#include "test_feedbackform.moc"
