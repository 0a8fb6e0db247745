// The review window's files and sound: saving every format byte for byte, a file changed on disk,
// exporting, closing with unsaved edits, restoring after a crash, playback that the lines and words
// follow (the player replaced), opening without sound, the waveform, and names for a screen reader.

#include "ReviewFixture.h"
#include "core/app/output/OutputFormats.h"
#include "gui/review/LineTextDelegate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QUndoStack>

namespace {
// The VTT starts with the UTF-8 byte order mark and uses CRLF line ends; the save test below
// expects both back unchanged.
const QByteArray kSongVtt = "\xEF\xBB\xBF" "WEBVTT\r\n\r\n"
                            "00:00:01.000 --> 00:00:03.000\r\nHello world\r\n\r\n"
                            "00:00:03.000 --> 00:00:06.000\r\nsecond line here\r\n\r\n"
                            "00:00:06.000 --> 00:00:07.000\r\nthird one\r\n\r\n";
// The plain text form holds one line per cue and no times.
const QByteArray kSongTxt = "Hello world\r\nsecond line here\r\nthird one\r\n";

// Edits go through the window's lines model, so they land on its undo stack as the undo and
// journal checks rely on.
void setCell(TReviewWindow& w, int row, int column, const QString& value) {
    QAbstractItemModel& model = w.Session().Lines();
    model.setData(model.index(row, column), value);
}

// The files in the data folder's Review directory: one per window with unsaved edits, removed once
// the edits are saved, discarded or undone.
QStringList journals(const ReviewFixture& fx) {
    return QDir(fx.data.filePath(QStringLiteral("Review"))).entryList(QDir::Files);
}
} // namespace

class TestReviewWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveWritesEveryFileFromTheEditedLines() {
        ReviewFixture fx;
        fx.write(QStringLiteral("song.lrc"), kSongLrc);
        fx.write(QStringLiteral("song.srt"), kSongSrt);
        fx.write(QStringLiteral("song.vtt"), kSongVtt);
        fx.write(QStringLiteral("song.txt"), kSongTxt);
        TReviewWindow& w = fx.open({QStringLiteral("song.lrc"), QStringLiteral("song.srt"),
                                    QStringLiteral("song.vtt"), QStringLiteral("song.txt")},
                                   fx.audio());
        // One text edit and one start-time edit, so each format must take both from the same
        // lines.
        setCell(w, 1, TReviewLinesModel::ColumnText, QStringLiteral("second row here"));
        setCell(w, 0, TReviewLinesModel::ColumnStart, QStringLiteral("00:00:01.200"));
        QVERIFY(w.IsModified());
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("song.lrc, song.srt, song.vtt, song.txt")));
        // Four files but one journal: it belongs to the window, not to each file.
        QCOMPARE(journals(fx).size(), 1);

        w.LinesView->setFocus();
        // Sent as a key press to the lines view, so the Ctrl+S shortcut itself is checked.
        QTest::keyClick(w.LinesView, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w.IsModified());
        QCOMPARE(fx.read(QStringLiteral("song.lrc")),
                 QByteArray("\xEF\xBB\xBF"
                            "[00:01.20]<00:01.20>Hello <00:01.65>world <00:03.00>\r\n"
                            "[00:03.00]<00:03.00>second <00:03.60>row <00:04.20>here <00:06.00>\r\n"
                            "[00:06.00]<00:06.00>third <00:06.50>one <00:07.00>\r\n"));
        // The SRT is rewritten without a byte order mark, with cue numbers and comma-separated
        // milliseconds.
        QCOMPARE(fx.read(QStringLiteral("song.srt")),
                 QByteArray("1\r\n00:00:01,200 --> 00:00:03,000\r\nHello world\r\n\r\n"
                            "2\r\n00:00:03,000 --> 00:00:06,000\r\nsecond row here\r\n\r\n"
                            "3\r\n00:00:06,000 --> 00:00:07,000\r\nthird one\r\n\r\n"));
        QCOMPARE(fx.read(QStringLiteral("song.vtt")),
                 QByteArray("\xEF\xBB\xBF" "WEBVTT\r\n\r\n"
                            "00:00:01.200 --> 00:00:03.000\r\nHello world\r\n\r\n"
                            "00:00:03.000 --> 00:00:06.000\r\nsecond row here\r\n\r\n"
                            "00:00:06.000 --> 00:00:07.000\r\nthird one\r\n\r\n"));
        QCOMPARE(fx.read(QStringLiteral("song.txt")),
                 QByteArray("Hello world\r\nsecond row here\r\nthird one\r\n"));
        QVERIFY(w.statusBar()->currentMessage().startsWith(QStringLiteral("Saved song.lrc")));
        // Saved: nothing left to restore.
        QVERIFY(journals(fx).isEmpty());
        // Five files, hidden ones included: the four transcripts and the sound file from
        // fx.audio(), so the save leaves no extra file behind.
        QVERIFY(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 5);
    }

    void aFileChangedOnDiskIsNotOverwrittenUnasked() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        setCell(w, 2, TReviewLinesModel::ColumnText, QStringLiteral("third two"));
        const QByteArray theirs = "1\r\n00:00:01,000 --> 00:00:02,000\r\nsomeone else\r\n\r\n";
        fx.write(QStringLiteral("song.srt"), theirs);

        // No is taken as declining Replace, so Save returns false.
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDNO);
        QVERIFY(!w.Save());
        QCOMPARE(fx.scripted.dialogs.boxes.size(), qsizetype(1));
        QVERIFY(fx.scripted.dialogs.boxes.last().text.startsWith(
            QStringLiteral("song.srt changed on disk after it was opened here.")));
        QCOMPARE(fx.scripted.dialogs.boxes.last().buttonCaptions,
                 (QStringList{"Replace", "Cancel"}));
        // The other file is kept as someone else wrote it, and song.lrc is not written either: the
        // save stops as a whole, not file by file.
        QCOMPARE(fx.read(QStringLiteral("song.srt")), theirs);
        QCOMPARE(fx.read(QStringLiteral("song.lrc")), kSongLrc);
        QVERIFY(w.IsModified());

        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        QVERIFY(w.Save());
        QVERIFY(fx.read(QStringLiteral("song.srt")).contains("third two"));
        // The word keeps its time tag: "one" became "two" at 06.50.
        QVERIFY(fx.read(QStringLiteral("song.lrc")).contains("<00:06.50>two"));
        // Written by this window: the next save asks nothing.
        setCell(w, 2, TReviewLinesModel::ColumnText, QStringLiteral("third three"));
        // Once this window has written the file, the disk no longer counts as changed, so the box
        // count stays at 2.
        QVERIFY(w.Save());
        QCOMPARE(fx.scripted.dialogs.boxes.size(), qsizetype(2));
    }

    void exportWritesAnyFormatUnderAFreeName() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        // A file already holding the export's name must not be overwritten.
        fx.write(QStringLiteral("song.vtt"), "mine");
        setCell(w, 0, TReviewLinesModel::ColumnText, QStringLiteral("Hello there"));
        QAction* vtt = w.findChild<QAction*>(QStringLiteral("Export_vtt"));
        QVERIFY(vtt);
        // The Export menu has one action per output format, each named Export_ followed by its
        // extension.
        QCOMPARE(w.Export1->actions().size(), qsizetype(OutputFormats().size()));
        vtt->trigger();
        QCOMPARE(fx.read(QStringLiteral("song.vtt")), QByteArray("mine"));
        // The export goes under the first free name, song (2).vtt, and it carries the unsaved
        // edit.
        QCOMPARE(fx.read(QStringLiteral("song (2).vtt")),
                 QByteArray("\xEF\xBB\xBF" "WEBVTT\r\n\r\n"
                            "00:00:01.000 --> 00:00:03.000\r\nHello there\r\n\r\n"
                            "00:00:03.000 --> 00:00:06.000\r\nsecond line here\r\n\r\n"
                            "00:00:06.000 --> 00:00:07.000\r\nthird one\r\n\r\n"));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("Exported to %1.").arg(fx.path(QStringLiteral("song (2).vtt"))));
        // Exporting is no save: the opened files keep their text, the edits stay unsaved.
        QCOMPARE(fx.read(QStringLiteral("song.lrc")), kSongLrc);
        QVERIFY(w.IsModified());
    }

    // The answer is carried as an int, so each row names one of the three dialog results.
    void closingWithUnsavedEditsAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancel") << int(platform::IDCANCEL) << false << false;
        QTest::newRow("don't save") << int(platform::IDNO) << true << false;
        QTest::newRow("save") << int(platform::IDYES) << true << true;
    }
    void closingWithUnsavedEditsAsks() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        setCell(w, 0, TReviewLinesModel::ColumnText, QStringLiteral("Goodbye world"));
        fx.scripted.dialogs.nextThreeWayAnswers.enqueue(answer);
        w.Close1->trigger();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), qsizetype(1));
        QCOMPARE(fx.scripted.dialogs.boxes.first().text,
                 QStringLiteral("Save the changes to song.lrc, song.srt before closing?"));
        QCOMPARE(fx.scripted.dialogs.boxes.first().buttonCaptions,
                 (QStringList{"Save", "Don't Save", "Cancel"}));
        // fx.window turns null once the window is deleted, which the polling at the end waits for
        // after a close.
        QCOMPARE(fx.window && fx.window->isVisible(), !closed);
        QCOMPARE(fx.read(QStringLiteral("song.srt")).contains("Goodbye"), saved);
        // Gone with the window, unless it stays open with its edits.
        QCOMPARE(journals(fx).size(), closed ? 0 : 1);
        if (closed)
            QTRY_VERIFY(!fx.window);
    }

    void aCleanWindowClosesWithoutAQuestion() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        setCell(w, 0, TReviewLinesModel::ColumnText, QStringLiteral("Goodbye world"));
        // Undoing the only edit brings the window back to its saved state, so closing asks nothing
        // and leaves no journal.
        w.UndoStack().undo();
        QVERIFY(w.close());
        QVERIFY(fx.scripted.dialogs.boxes.isEmpty());
        QVERIFY(journals(fx).isEmpty());
    }

    void editsSurviveACrash_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("let go") << false;
    }
    // Each row runs the same edits, then either restores them or lets them go when the window
    // opens again.
    void editsSurviveACrash() {
        QFETCH(bool, restore);
        ReviewFixture fx;
        {
            TReviewWindow& w = fx.openSong();
            setCell(w, 1, TReviewLinesModel::ColumnText, QStringLiteral("second row here"));
            w.SelectRow(0);
            // The edit, the join, the undo and the redo are four steps, the "4 unsaved edits" the
            // restore question reports.
            w.JoinLines1->trigger();
            w.UndoStack().undo();
            w.UndoStack().redo();
            QCOMPARE(fx.texts(), (QStringList{"Hello world second row here", "third one"}));
            // The window goes without closing, as in a crash: no question, no save.
            delete fx.window.data();
        }
        // Nothing was saved, yet the journal outlives the window.
        QCOMPARE(fx.read(QStringLiteral("song.lrc")), kSongLrc);
        QCOMPARE(journals(fx).size(), 1);

        fx.scripted.dialogs.nextAnswers.enqueue(restore ? platform::IDYES : platform::IDNO);
        TReviewWindow& w = fx.openSong();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), qsizetype(1));
        QVERIFY2(fx.scripted.dialogs.boxes.first().text.contains(QStringLiteral("with 4 unsaved edits")),
                 qPrintable(fx.scripted.dialogs.boxes.first().text));
        QCOMPARE(fx.scripted.dialogs.boxes.first().buttonCaptions, (QStringList{"Restore", "Discard"}));
        if (restore) {
            QCOMPARE(fx.texts(), (QStringList{"Hello world second row here", "third one"}));
            // The joined line's five words are restored too: Hello, world, second, row, here.
            QCOMPARE(fx.line(0).Words.size(), qsizetype(5));
            QVERIFY(w.IsModified());
            // One step back to the file as it is.
            w.UndoStack().undo();
            QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line here", "third one"}));
            // The journal stays, since the window is now changed from what it restored.
            QCOMPARE(journals(fx).size(), 1);
        } else {
            QCOMPARE(fx.texts(), (QStringList{"Hello world", "second line here", "third one"}));
            QVERIFY(!w.IsModified());
            // Discarding deletes the journal, and the window opens clean.
            QVERIFY(journals(fx).isEmpty());
        }
    }

    void theLinesAndWordsFollowThePlayhead() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        FakeAudioPlayer& player = fx.player();
        QCOMPARE(player.loaded, fx.path(QStringLiteral("song.wav")));
        w.SelectRow(0);
        w.LinesView->setFocus();
        QTest::keyClick(w.LinesView, Qt::Key_Space);
        // Space in the lines view toggles playback, and the button caption follows it.
        QVERIFY(player.isPlaying());
        QCOMPARE(w.PlayButton->text(), QStringLiteral("Pause"));

        const QModelIndex text1 = w.Session().Lines().index(1, TReviewLinesModel::ColumnText);
        player.advanceTo(3500);
        QTRY_COMPARE(w.CurrentRow(), 1);
        QCOMPARE(text1.data(TReviewLinesModel::WordStartRole).toInt(), 0); // "second"
        player.advanceTo(4300);
        // At 4300 the word is "here", which starts at offset 12 in "second line here" ("second "
        // is 7 characters and "line " is 5) and is 4 characters long.
        QTRY_COMPARE(text1.data(TReviewLinesModel::WordStartRole).toInt(), 12); // "here"
        QCOMPARE(text1.data(TReviewLinesModel::WordLengthRole).toInt(), 4);
        QTRY_COMPARE(w.Waveform->playhead(), qint64(4300));
        QCOMPARE(w.Waveform->currentRow(), 1);
        QTest::keyClick(w.LinesView, Qt::Key_Space);
        QVERIFY(!player.isPlaying());

        // Playing the current line stops at its end.
        w.SelectRow(0);
        player.calls.clear();
        // Ctrl+P seeks to the selected line's start, 1000 ms, and then plays.
        QTest::keyClick(w.LinesView, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(player.calls, (QStringList{"seek 1000", "play"}));
        player.advanceTo(2000);
        QTRY_COMPARE(w.CurrentRow(), 0);
        player.advanceTo(3010);
        QTRY_VERIFY(!player.isPlaying());
        QCOMPARE(player.calls.last(), QStringLiteral("pause"));

        // Choosing a line while stopped puts the playhead at its start.
        w.SelectRow(2);
        QCOMPARE(player.position(), qint64(6000));
        QCOMPARE(w.Waveform->playhead(), qint64(6000));

        // The speed.
        w.SpeedBox->setCurrentIndex(0);
        emit w.SpeedBox->activated(0);
        QCOMPARE(player.rate(), 0.5);
        w.SetSpeed(2.0);
        // SetSpeed updates both the player's rate and the box's label.
        QCOMPARE(w.SpeedBox->currentText(), QStringLiteral("2\u00D7"));
        QCOMPARE(player.rate(), 2.0);
    }

    void withoutSoundTheLinesStillOpen_data() {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("failWith");
        QTest::addColumn<QString>("note");
        // The three ways playback goes missing: no sound path, a path to a missing file, and a
        // player that reports a failure; each note carries its reason.
        QTest::newRow("no sound file found")
            << QString() << QString()
            << "No playback: no sound file of the same name was found beside it.";
        QTest::newRow("the sound file is gone")
            << "gone.wav" << QString() << "No playback: the sound file gone.wav is missing.";
        QTest::newRow("the player cannot play it")
            << "song.wav" << "the format is not supported"
            << "No playback: the format is not supported.";
    }
    void withoutSoundTheLinesStillOpen() {
        QFETCH(QString, audio);
        QFETCH(QString, failWith);
        QFETCH(QString, note);
        ReviewFixture fx;
        // fx.audio() is called so that song.wav exists for the third row; failWith makes the fake
        // players fail with that text.
        fx.audio();
        fx.players.failWith = failWith;
        fx.write(QStringLiteral("song.srt"), kSongSrt);
        TReviewWindow& w =
            fx.open({QStringLiteral("song.srt")}, audio.isEmpty() ? QString() : fx.path(audio));
        QTRY_COMPARE(w.PlaybackNote->text(), note);
        QVERIFY(w.PlaybackNote->isVisible());
        QVERIFY(!w.PlayButton->isEnabled());
        QVERIFY(!w.PlayPause1->isEnabled());
        QCOMPARE(w.Session().Lines().rowCount(), 3);
        setCell(w, 0, TReviewLinesModel::ColumnText, QStringLiteral("still editable"));
        QCOMPARE(fx.line(0).Text, QStringLiteral("still editable"));
        // The waveform note is checked only where there is no file to read: in the third row
        // song.wav exists even though the player refused it.
        if (audio.isEmpty() || !QFile::exists(fx.path(audio)))
            QVERIFY(w.Waveform->note().startsWith(QStringLiteral("No waveform:")));
    }

    void theWaveformArrivesAndIsKeptForNextTime() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        QTRY_VERIFY(w.Waveform->hasPeaks());
        const QDir cache(fx.data.filePath(QStringLiteral("Waveforms")));
        // One peaks file is written to the data folder's Waveforms directory once the peaks
        // arrive.
        QCOMPARE(cache.entryList({QStringLiteral("*.peaks")}, QDir::Files).size(), 1);
        fx.write(QStringLiteral("other.srt"), kSongSrt);
        delete fx.window.data();
        // A different transcript with the same sound file still finds the peaks, and the count
        // staying at 1 shows nothing new was written.
        TReviewWindow& again = fx.open({QStringLiteral("other.srt")}, fx.path(QStringLiteral("song.wav")));
        QTRY_VERIFY(again.Waveform->hasPeaks());
        QCOMPARE(cache.entryList({QStringLiteral("*.peaks")}, QDir::Files).size(), 1);
    }

    void aFileThatCannotBeReadIsNamedAndLeftAlone() {
        ReviewFixture fx;
        fx.write(QStringLiteral("song.lrc"), kSongLrc);
        fx.write(QStringLiteral("song.vtt"), "WEBVTT\r\n\r\n00:00:01.000 --> later\r\ntext\r\n");
        TReviewWindow& w = fx.open({QStringLiteral("song.lrc"), QStringLiteral("song.vtt")}, QString());
        // The unreadable file is named with its line number and text, and the window opens with
        // the remaining file only.
        QVERIFY(w.ProblemsNote && w.ProblemsNote->isVisible());
        QCOMPARE(w.ProblemsNote->text(),
                 QStringLiteral("song.vtt: line 3 is not a cue's time line: 00:00:01.000 --> later\n"
                                "That file is left as it is."));
        QCOMPARE(w.Files(), QStringList{fx.path(QStringLiteral("song.lrc"))});
        setCell(w, 0, TReviewLinesModel::ColumnText, QStringLiteral("Hi world"));
        QVERIFY(w.Save());
        // Saving writes only the files that were opened, so the bad VTT keeps its exact bytes.
        QCOMPARE(fx.read(QStringLiteral("song.vtt")),
                 QByteArray("WEBVTT\r\n\r\n00:00:01.000 --> later\r\ntext\r\n"));
    }

    void everyControlHasANameForAScreenReader() {
        ReviewFixture fx;
        TReviewWindow& w = fx.openSong();
        // The find bar and a text editor are opened first so that their controls are checked too.
        w.ShowFind(true);
        w.LinesView->edit(w.Session().Lines().index(0, TReviewLinesModel::ColumnText));
        QVERIFY(w.OpenTextEditor());
        QStringList unnamed;
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            // Only widgets visible in the window that Tab can reach are checked.
            if (!widget->isVisibleTo(&w) || !(widget->focusPolicy() & Qt::TabFocus))
                continue;
            QString name = widget->accessibleName();
            if (auto* button = qobject_cast<QAbstractButton*>(widget); button && name.isEmpty())
                name = button->text();
            // The & that marks a shortcut letter is removed first, so a caption made only of it
            // counts as no name.
            if (name.remove(QLatin1Char('&')).trimmed().isEmpty())
                unnamed.append(QString::fromLatin1(widget->metaObject()->className()) +
                               QLatin1Char(' ') + widget->objectName());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        // The strip says which line is current.
        w.SelectRow(1);
        QCOMPARE(w.Waveform->accessibleDescription(),
                 QStringLiteral("Line 2 of 3, from 00:00:03.000 to 00:00:06.000"));
    }
};

VELTRINO_TEST_MAIN(TestReviewWindow)
#include "test_review_window.moc"
