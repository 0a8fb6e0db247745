/*
 * Exercises TFormError, the error report window: its static link finder, how it keeps HTML-looking
 * reports and pastes as plain text, and how a click on a link goes out through the platform shell.
 * That click holds a busy cursor, which TimerURLclick later releases. Each test builds a
 * ScriptedPlatform that records shell calls and busy-cursor depth, and creates the form on the
 * heap under a QPointer. Where the window closes itself, the test waits for that pointer to become
 * null.
 */
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "gui/app/ErrorForm.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

class TestErrorForm : public QObject {
    Q_OBJECT

    // The viewport point in the middle of the characters [start, start+length) of a line.
    static QPoint pointOf(QTextEdit* memo, int line, int start, int length) {
        const QTextBlock block = memo->document()->findBlockByNumber(line);
        QTextCursor c(block);
        c.setPosition(block.position() + start);
        const QRect a = memo->cursorRect(c);
        c.setPosition(block.position() + start + length);
        const QRect b = memo->cursorRect(c);
        // x is the midpoint between the cursor positions before the first and after the last
        // character of the span, and y is the middle of that line, so a click there lands inside
        // the span.
        return QPoint((a.left() + b.left()) / 2, a.center().y());
    }

private Q_SLOTS:
    // Only http, https and www links count. Each row lists the substrings FindLinks must return,
    // in order: trailing punctuation and brackets are left out, and bare prefixes are rejected.
    void findsOnlyWebLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("https") << "see https://example.com/a?b=1 now"
                               << QStringList{"https://example.com/a?b=1"};
        QTest::newRow("http and www")
            << "http://x.org, www.y.net." << QStringList{"http://x.org", "www.y.net"};
        QTest::newRow("upper case") << "HTTPS://X.ORG" << QStringList{"HTTPS://X.ORG"};
        QTest::newRow("other schemes are not links")
            << "ftp://a.b file:///tmp/x mailto:a@b.c /home/u/www.mp3 C:\\www.x" << QStringList{};
        QTest::newRow("whisper line")
            << "whisper_init_from_file: loading model from '/p/ggml-base.bin'" << QStringList{};
        QTest::newRow("bare prefixes") << "http:// www." << QStringList{};
        QTest::newRow("in parentheses") << "(see www.z.com)" << QStringList{"www.z.com"};
    }
    void findsOnlyWebLinks() {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QStringList found;
        // FindLinks yields start and length pairs into the text.
        for (const auto& [start, length] : TFormError::FindLinks(text))
            found << text.mid(start, length);
        QCOMPARE(found, links);
    }

    // An error text or a file name that looks like HTML stays text: no link to another scheme's
    // handler, no picture read from a device, whether it arrives as the report or is pasted.
    void reportThatLooksLikeHtmlStaysText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        // The three texts hold a link to another scheme, an image and a full HTML page. Each is
        // tried both as a report and as a clipboard paste that carries HTML and plain text.
        const QStringList texts{
            QStringLiteral("Error: <a href=\"file:///etc/passwd\">details</a>"),
            QStringLiteral("Input: /m/<img src=\"/nonexistent/p.png\">.mp3"),
            QStringLiteral(
                "<html><body><b>bold</b> <a href=\"smb://h/s\">share</a></body></html>")};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QTest::addRow("report %lld", qlonglong(i)) << texts[i] << false;
            QTest::addRow("pasted %lld", qlonglong(i)) << texts[i] << true;
        }
    }
    void reportThatLooksLikeHtmlStaysText() {
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        ScriptedPlatform scripted;
        QPointer<TFormError> form = new TFormError;
        if (pasted) {
            auto* const mime = new QMimeData;
            mime->setHtml(text);
            mime->setText(text);
            QGuiApplication::clipboard()->setMimeData(mime);
            form->Memo1->paste();
        } else {
            form->SetReport(text);
        }
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->Memo1->toPlainText(), text);
        // Every fragment of every block is checked: none may be an image or an anchor, which shows
        // the markup stayed as characters.
        for (QTextBlock block = form->Memo1->document()->begin(); block.isValid();
             block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QVERIFY(!it.fragment().charFormat().isImageFormat());
                QVERIFY(!it.fragment().charFormat().isAnchor());
            }
        // Nothing closes this window, so it is deleted by hand.
        delete form.data();
    }

    // SetReport turns bare CRs and CRLFs alike into single newlines. The memo stays editable, OK
    // is the default button, and the window is not modal.
    void windowShowsReportAndOpensLinks() {
        ScriptedPlatform scripted;
        QPointer<TFormError> form = new TFormError;
        form->SetReport(QStringLiteral(
            "Input: /a.mp3\rOutput: /a.lrc\r\rvisit https://ex.com/x here\r\nend\r\n"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->windowTitle(), QStringLiteral("ERROR"));
        QCOMPARE(form->size(), QSize(414, 313));
        QTextEdit* memo = form->Memo1;
        QCOMPARE(
            memo->toPlainText(),
            QStringLiteral("Input: /a.mp3\nOutput: /a.lrc\n\nvisit https://ex.com/x here\nend\n"));
        QVERIFY(!memo->isReadOnly());
        QVERIFY(form->Button1->isDefault());
        QVERIFY(!form->isModal());

        // A press beside the link opens nothing; one on it opens it and shows the busy cursor.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, pointOf(memo, 3, 0, 5));
        QVERIFY(scripted.shell.calls.isEmpty());
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, pointOf(memo, 3, 6, 16));
        QCOMPARE(scripted.shell.calls.size(), 1);
        QCOMPARE(scripted.shell.calls.first().verb, QStringLiteral("open"));
        QCOMPARE(scripted.shell.calls.first().target, QStringLiteral("https://ex.com/x"));
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("https://ex.com/x"));
        // Opening the link takes one busy cursor, which TimerURLclick gives back within 3 s.
        QCOMPARE(scripted.dialogs.busyDepth, 1);
        QVERIFY(form->TimerURLclick->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(scripted.dialogs.busyDepth, 0, 3000);
        QVERIFY(!form->TimerURLclick->isActive());

        // Escape inside the text closes and frees the window.
        QTest::keyClick(memo, Qt::Key_Escape);
        // The QPointer becomes null only when the window is deleted, not when it is merely hidden.
        QTRY_VERIFY(form.isNull());
    }

    void okClosesAndBusyCursorIsRestoredOnEarlyClose() {
        ScriptedPlatform scripted;
        QPointer<TFormError> form = new TFormError;
        form->SetReport(QStringLiteral("www.veltrino.example\r"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton, {},
                          pointOf(form->Memo1, 0, 0, 20));
        QCOMPARE(scripted.shell.calls.value(0).target,
                 QStringLiteral("http://www.veltrino.example"));
        QCOMPARE(scripted.dialogs.busyDepth, 1);
        form->Button1->click();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(scripted.dialogs.busyDepth, 0);
    }
};

VELTRINO_TEST_MAIN(TestErrorForm)
#include "test_error_form.moc"
