// Editing in the review window, as a user does it: typing a line's text in place, moving times
// with the keys and by dragging a boundary on the waveform, joining and splitting, find and
// replace, the checks panel; each edit undone again.

#include "ReviewFixture.h"
#include "core/app/review/ReviewChecks.h"
#include "gui/review/LineTextDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>

namespace {
QString wordTimes(const TTranscriptSegment& line) {
    QStringList parts;
    for (const TTimedWord& w : line.Words)
        parts.append(QStringLiteral("%1 %2-%3").arg(w.Text).arg(w.StartMs).arg(w.EndMs));
    return parts.join(QStringLiteral(", "));
}

// Selects the row and opens the view's editor on its text cell, then returns whatever editor the
// window reports as open, which is null if none opened.
TLineTextEditor* editText(TReviewWindow& w, int row) {
    w.SelectRow(row);
    w.LinesView->edit(w.Session().Lines().index(row, TReviewLinesModel::ColumnText));
    return w.OpenTextEditor();
}
} // namespace

class TestReviewEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingALinesTextKeepsItsWordTimes() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        TLineTextEditor* editor = editText(w, 1);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("second line here"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("second row here"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!w.OpenTextEditor());
        QCOMPARE(fx.line(1).Text, QStringLiteral("second row here"));
        // Three words were replaced by three words, so each new word keeps its predecessor's
        // times; the last word still ends at the line's end, 6000.
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("second 3000-3600, row 3600-4200, here 4200-6000"));
        QVERIFY(w.IsModified());

        // Shift+Enter breaks the cue's line.
        editor = editText(w, 1);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("a b"));
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("c"));
        // A keypad Enter commits as Return does.
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(fx.line(1).Text, QStringLiteral("a b\nc"));
        // As many words as before: each keeps the times of the word it replaces.
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("a 3000-3600, b 3600-4200, c 4200-6000"));
        // The stored text holds "\n", while the text column shows a marker character in its place.
        QVERIFY(w.LinesView->model()->index(1, TReviewLinesModel::ColumnText).data().toString()
                    .contains(QStringLiteral("\u21B5")));

        // Escape gives the typing up.
        editor = editText(w, 0);
        QTest::keyClicks(editor, QStringLiteral(" more"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!w.OpenTextEditor());
        QCOMPARE(fx.line(0).Text, QStringLiteral("Hello world"));

        w.UndoStack().undo();
        QCOMPARE(fx.line(1).Text, QStringLiteral("second row here"));
        w.UndoStack().undo();
        QCOMPARE(fx.line(1).Text, QStringLiteral("second line here"));
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("second 3000-3600, line 3600-4200, here 4200-6000"));
        // Back at the opening state, the window reports no change.
        QVERIFY(!w.IsModified());
        w.UndoStack().redo();
        QCOMPARE(fx.line(1).Text, QStringLiteral("second row here"));
    }

    void anEmptyTextIsRefusedWithItsReason() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        TLineTextEditor* editor = editText(w, 0);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        // Committing an empty text keeps the old one, gives the reason in the status bar and
        // records no undo step.
        QCOMPARE(fx.line(0).Text, QStringLiteral("Hello world"));
        QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("cannot be empty")));
        QCOMPARE(w.UndoStack().count(), 0);
    }

    void keysMoveALinesStartAndEnd() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        w.SelectRow(1);
        w.LinesView->setFocus();
        QTest::keyClick(w.LinesView, Qt::Key_Right, Qt::ControlModifier);
        // Ctrl+Right moves the start 100 ms later, from 3000 to 3100, and the words are rescaled
        // over the new span. The span shrinks from 3000 to 2900 ms, so 3600 becomes 3100 + 600 ×
        // 29/30 = 3680 and 4200 becomes 4260.
        QCOMPARE(fx.line(1).StartMs, qint64(3100));
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("second 3100-3680, line 3680-4260, here 4260-6000"));
        QTest::keyClick(w.LinesView, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        // Ctrl+Shift+Left moves the end 100 ms earlier, from 6000 to 5900.
        QCOMPARE(fx.line(1).EndMs, qint64(5900));
        // The start cannot go back into line 1, which ends at 3000.
        QTest::keyClick(w.LinesView, Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(w.LinesView, Qt::Key_Left, Qt::ControlModifier);
        // The first Ctrl+Left brings the start back to 3000; the second is refused with a status
        // message and no undo step, so only three steps are recorded.
        QCOMPARE(fx.line(1).StartMs, qint64(3000));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Line 2 would overlap line 1."));
        QCOMPARE(w.UndoStack().count(), 3);
        QCOMPARE(w.UndoStack().undoText(), QStringLiteral("Start earlier: line 2"));
        while (w.UndoStack().canUndo())
            w.UndoStack().undo();
        QCOMPARE(fx.line(1).StartMs, qint64(3000));
        QCOMPARE(fx.line(1).EndMs, qint64(6000));

        // Typed into the time cells.
        w.Session().Lines().setData(w.Session().Lines().index(2, TReviewLinesModel::ColumnEnd),
                                    QStringLiteral("00:00:07.250"));
        // A time typed into a cell is parsed from text, here to 7250 ms.
        QCOMPARE(fx.line(2).EndMs, qint64(7250));
        w.Session().Lines().setData(w.Session().Lines().index(2, TReviewLinesModel::ColumnStart),
                                    QStringLiteral("soon"));
        // A text that does not parse as a time is refused with a message.
        QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("is not a time")));
    }

    void aBoundaryDraggedOnTheWaveformMovesTheLine() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        // A sized window gives the waveform enough width for the drag positions to fall on
        // distinct pixels.
        w.resize(900, 640);
        TWaveformView& wave = *w.Waveform;
        w.SelectRow(1);
        // Waits until the waveform follows the selected row before dragging its boundaries.
        QTRY_COMPARE(wave.currentRow(), 1);
        const int y = 20;
        // The end of line 2 (6000 ms) dragged to about 5400 ms.
        const int from = wave.xAt(6000);
        const int to = wave.xAt(5400);
        QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(from, y));
        QTest::mouseMove(&wave, QPoint(to, y));
        QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(to, y));
        // The drop lands on a pixel, so the end may miss 5400 by up to one pixel's worth of
        // milliseconds.
        QVERIFY2(std::abs(fx.line(1).EndMs - 5400) <= qint64(wave.msPerPixel()) + 1,
                 qPrintable(QString::number(fx.line(1).EndMs)));
        QCOMPARE(fx.line(2).StartMs, qint64(6000));
        // The start of line 3 dragged far back stops at line 2's end: never an overlap.
        w.SelectRow(2);
        const qint64 end = fx.line(1).EndMs;
        QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(wave.xAt(6000), y));
        QTest::mouseMove(&wave, QPoint(wave.xAt(2000), y));
        QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(wave.xAt(2000), y));
        // Dragged back as far as 2000 ms, the start is clamped to the end the first drag left.
        QCOMPARE(fx.line(2).StartMs, end);
        // One undo step per drag.
        QCOMPARE(w.UndoStack().count(), 2);
        w.UndoStack().undo();
        w.UndoStack().undo();
        QCOMPARE(fx.line(1).EndMs, qint64(6000));
        QCOMPARE(fx.line(2).StartMs, qint64(6000));
    }

    void joinAndSplitAtTheCursor() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        w.SelectRow(0);
        w.LinesView->setFocus();
        QTest::keyClick(w.LinesView, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(fx.texts(), (QStringList{"Hello world second line here", "third one"}));
        // Joining row 0 with the next row takes the later line's end, 6000, and the 2 + 3 words of
        // both lines.
        QCOMPARE(fx.line(0).EndMs, qint64(6000));
        QCOMPARE(fx.line(0).Words.size(), qsizetype(5));

        // Split where the cursor stands in the text being typed.
        TLineTextEditor* editor = editText(w, 0);
        QVERIFY(editor);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(12); // "Hello world |second..."
        editor->setTextCursor(cursor);
        // Ctrl+Return splits at the cursor and closes the editor; the first part ends at 3000,
        // where the word "second" starts.
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!w.OpenTextEditor());
        QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line here", "third one"}));
        QCOMPARE(fx.line(0).EndMs, qint64(3000));
        QCOMPARE(fx.line(1).StartMs, qint64(3000));
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("second 3000-3600, line 3600-4200, here 4200-6000"));

        // Without a cursor: at the gap between words nearest the playhead, put there by a click.
        w.SelectRow(1);
        QTest::mouseClick(w.Waveform, Qt::LeftButton, {}, QPoint(w.Waveform->xAt(4300), 60));
        QVERIFY(std::abs(w.Waveform->playhead() - 4300) <= qint64(w.Waveform->msPerPixel()) + 1);
        QCOMPARE(w.CurrentRow(), 1);
        w.SplitLine1->trigger();
        QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line", "here", "third one"}));
        QCOMPARE(fx.line(2).StartMs, qint64(4200));

        QCOMPARE(w.UndoStack().count(), 3);
        while (w.UndoStack().canUndo())
            w.UndoStack().undo();
        QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line here", "third one"}));
        QCOMPARE(fx.line(0).EndMs, qint64(3000));
    }

    void findAndReplaceOverAllLines() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        w.SelectRow(0);
        w.Find1->trigger();
        QVERIFY(w.FindBar->isVisible());
        QVERIFY(w.FindEdit->hasFocus());
        QTest::keyClicks(w.FindEdit, QStringLiteral("ONE"));
        QTest::keyClick(w.FindEdit, Qt::Key_Return);
        // The search starts from the current row, ignores case and finds "one" in row 2.
        QCOMPARE(w.CurrentRow(), 2);
        w.MatchCase->setChecked(true);
        QTest::keyClick(w.FindEdit, Qt::Key_Return);
        QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("No line holds")));

        w.MatchCase->setChecked(false);
        w.FindEdit->setText(QStringLiteral("e"));
        w.ReplaceEdit->setText(QStringLiteral("E"));
        // Replace all changes every line in a single undo step and keeps the word times.
        w.ReplaceAllButton->click();
        QCOMPARE(fx.texts(), (QStringList{"HEllo world", "sEcond linE hErE", "third onE"}));
        QCOMPARE(w.UndoStack().count(), 1);
        QCOMPARE(wordTimes(fx.line(1)), QStringLiteral("sEcond 3000-3600, linE 3600-4200, hErE 4200-6000"));
        w.UndoStack().undo();
        QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line here", "third one"}));

        // Replace one at a time, from the current line on.
        w.SelectRow(1);
        w.FindEdit->setText(QStringLiteral("line"));
        w.ReplaceEdit->setText(QStringLiteral("row"));
        // With row 1 current, a single replace changes only that line.
        w.ReplaceButton->click();
        QCOMPARE(fx.texts(), (QStringList{"Hello world", "second row here", "third one"}));
    }

    void theChecksPanelLeadsToItsLines() {
        ReviewFixture fx;
        fx.write(QStringLiteral("cues.srt"),
                 "1\r\n00:00:01,000 --> 00:00:01,500\r\nshort\r\n\r\n"
                 "2\r\n00:00:02,000 --> 00:00:04,000\r\nfine\r\n\r\n"
                 "3\r\n00:00:03,900 --> 00:00:12,000\r\nlong and late\r\n\r\n");
        TReviewWindow& w = fx.open({QStringLiteral("cues.srt")}, QString());
        QAbstractItemModel* checks = w.ChecksView->model();
        QCOMPARE(checks->rowCount(), 3);
        QCOMPARE(checks->index(0, 0).data().toString(), QStringLiteral("Line 1: shown 0.5 s (at least 1 s)"));
        QCOMPARE(checks->index(1, 0).data().toString(), QStringLiteral("Line 3: shown 8.1 s (at most 7 s)"));
        QCOMPARE(checks->index(2, 0).data().toString(),
                 QStringLiteral("Line 3: starts 0.1 s before line 2 ends"));
        // The title carries the count of findings.
        QCOMPARE(w.ChecksTitle->text(), QStringLiteral("C&hecks: 3"));

        const QRect second = w.ChecksView->visualRect(checks->index(1, 0));
        QTest::mouseClick(w.ChecksView->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(w.CurrentRow(), 2);

        // Fixing the line clears its findings.
        w.Session().Lines().setData(w.Session().Lines().index(2, TReviewLinesModel::ColumnStart),
                                    QStringLiteral("4.0"));
        w.Session().Lines().setData(w.Session().Lines().index(2, TReviewLinesModel::ColumnEnd),
                                    QStringLiteral("10.5"));
        QTRY_COMPARE(checks->rowCount(), 1);
        QCOMPARE(w.ChecksTitle->text(), QStringLiteral("C&hecks: 1"));
    }
};

VELTRINO_TEST_MAIN(TestReviewEdits)
#include "test_review_edits.moc"
