// The ways into the review window from the main window: a finished row (double-click, Enter, its
// context menu), File -> Open for Review... with a media file or a transcript, a file that cannot
// be read, the same files twice, and the main window closing over unsaved edits.

#include "ConversionFixture.h"
#include "FakeAudioPlayer.h"
#include "core/app/engine/JobListModel.h"
#include "gui/review/ReviewWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTreeView>

namespace {

// Only visible review windows count, so a hidden child of the form is left out of every count
// below.
QList<TReviewWindow*> reviewWindows(TAppForm& form) {
    QList<TReviewWindow*> open;
    for (TReviewWindow* w : form.findChildren<TReviewWindow*>())
        if (w->isVisible())
            open.append(w);
    return open;
}

// The window's transcript segment texts in order, for comparing with the lines the fixture was
// told to produce.
QStringList textsOf(TReviewWindow& w) {
    QStringList out;
    for (const TTranscriptSegment& line : w.Session().Transcript().Segments)
        out.append(line.Text);
    return out;
}

// Deleting every review window child, visible or not, leaves the form with none, so the next open
// builds a fresh window.
void closeAll(TAppForm& form) {
    for (TReviewWindow* w : form.findChildren<TReviewWindow*>())
        delete w;
}

} // namespace

class TestReviewWaysIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFinishedRowOpensItsOutputs() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        // The second argument is the script the fixture's conversion follows for that file: two
        // timed segments here, which come back as the review window's lines; for broken.mp3 a
        // failure, which gives the Error row.
        const QString ok = fx.input(QStringLiteral("song.mp3"), "segment=0,1.5, first line\n"
                                                               "segment=1.5,3, second line\n");
        const QString bad = fx.input(QStringLiteral("broken.mp3"), "mode=fail\n");
        TAppForm& form = fx.open({ok, bad});
        form.ShowErrorDetails1->setChecked(false);
        form.RadioButton2->click(); // SRT
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "Error"}));
        const QString srt = fx.outputs.filePath(QStringLiteral("song.srt"));
        // outputs(row) lists what a finished row wrote; the failed row wrote nothing, which is why
        // its review entry must stay off below.
        QCOMPARE(form.Jobs().outputs(0), QStringList{srt});
        QVERIFY(form.Jobs().outputs(1).isEmpty());

        // The context menu offers it for the finished row only.
        form.ListView1->setCurrentIndex(form.Jobs().index(1, 0));
        // The popup is never opened: emitting aboutToShow by hand is enough to have Review1
        // updated for the current row.
        emit form.PopupMenu1->aboutToShow();
        QVERIFY(!form.Review1->isEnabled());
        // Asking to review the failed row returns false and opens no window.
        QVERIFY(!form.ReviewRow(1));
        QVERIFY(reviewWindows(form).isEmpty());
        form.ListView1->setCurrentIndex(form.Jobs().index(0, 0));
        emit form.PopupMenu1->aboutToShow();
        QVERIFY(form.Review1->isEnabled());

        // A double-click on the row.
        const QRect row = form.ListView1->visualRect(form.Jobs().index(0, 0));
        // The view acts on a double-click over the row its press went to.
        QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(reviewWindows(form).size(), qsizetype(1));
        TReviewWindow& w = *reviewWindows(form).first();
        QCOMPARE(w.Files(), QStringList{srt});
        QCOMPARE(textsOf(w), (QStringList{"first line", "second line"}));
        // The player gets the input media, song.mp3, not the .srt that was written; loading can
        // come after the window shows, hence the polling.
        QTRY_VERIFY(players.last() && players.last()->loaded == ok);

        // Enter and the menu item bring the same window forward, no second one.
        form.activateWindow();
        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Return);
        form.Review1->trigger();
        // Return and the menu item both find the already open window for row 0, and no second
        // player is made for it.
        QCOMPARE(reviewWindows(form).size(), qsizetype(1));
        QCOMPARE(players.made.size(), qsizetype(1));
        closeAll(form);
    }

    // talk.mp4 has both a timed transcript and a plain text file of the same name beside it.
    void openForReviewFindsTheTranscriptOfAMediaFile() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        TAppForm& form = fx.open({});
        const QString media = fx.inputs.filePath(QStringLiteral("talk.mp4"));
        ConversionFixture::writeFile(media, "video");
        ConversionFixture::writeFile(fx.inputs.filePath(QStringLiteral("talk.vtt")),
                                     "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nhello\r\n");
        ConversionFixture::writeFile(fx.inputs.filePath(QStringLiteral("talk.txt")), "notes\r\n");
        // Each queued entry answers one file picker, in order; a picker with nothing queued counts
        // as cancelled, and every picker's title and filters are recorded.
        fx.scripted.dialogs.nextPicks.enqueue({media});
        form.OpenForReview1->trigger();
        QCOMPARE(fx.scripted.dialogs.pickerTitles, QStringList{"Open for Review"});
        // One filter string offers both media and transcript files.
        QVERIFY(fx.scripted.dialogs.pickerFilters.first().contains(QStringLiteral("*.mp4")));
        QVERIFY(fx.scripted.dialogs.pickerFilters.first().contains(QStringLiteral("*.vtt")));
        // Only the .vtt is opened, although talk.txt has the same name.
        QCOMPARE(reviewWindows(form).size(), qsizetype(1));
        // The timed transcript, not the notes beside it.
        QCOMPARE(reviewWindows(form).first()->Files(),
                 QStringList{fx.inputs.filePath(QStringLiteral("talk.vtt"))});
        QTRY_VERIFY(players.last() && players.last()->loaded == media);
        closeAll(form);
    }

    void aMediaFileWithoutTranscriptAsksForOne() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        TAppForm& form = fx.open({});
        const QString media = fx.inputs.filePath(QStringLiteral("memo.wav"));
        ConversionFixture::writeFile(media, "RIFF");
        const QString lyrics = fx.inputs.filePath(QStringLiteral("elsewhere.lrc"));
        ConversionFixture::writeFile(lyrics, "[00:01.00] hi\r\n");

        // The second picker, asking for a transcript of memo.wav, finds the queue empty, so it is
        // cancelled and no window opens.
        fx.scripted.dialogs.nextPicks.enqueue({media}); // and then nothing: cancelled
        form.OpenForReview1->trigger();
        QCOMPARE(fx.scripted.dialogs.pickerTitles,
                 (QStringList{"Open for Review", "The lyrics or subtitles of memo.wav"}));
        QVERIFY(reviewWindows(form).isEmpty());

        // This time both pickers are answered, the media first and then a transcript from another
        // name.
        fx.scripted.dialogs.nextPicks.enqueue({media});
        fx.scripted.dialogs.nextPicks.enqueue({lyrics});
        form.OpenForReview1->trigger();
        QCOMPARE(reviewWindows(form).size(), qsizetype(1));
        QCOMPARE(reviewWindows(form).first()->Files(), QStringList{lyrics});
        QTRY_VERIFY(players.last() && players.last()->loaded == media);
        closeAll(form);
    }

    void aTranscriptWithoutSoundOpensWithoutPlayback() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        TAppForm& form = fx.open({});
        const QString srt = fx.inputs.filePath(QStringLiteral("alone.srt"));
        ConversionFixture::writeFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n");
        fx.scripted.dialogs.nextPicks.enqueue({srt});
        form.OpenForReview1->trigger();
        QCOMPARE(reviewWindows(form).size(), qsizetype(1));
        TReviewWindow& w = *reviewWindows(form).first();
        QCOMPARE(w.PlaybackNote->text(),
                 QStringLiteral("No playback: no sound file of the same name was found beside it."));
        // Either no player was made at all or the one made was never given a file.
        QVERIFY(players.made.isEmpty() || players.last()->loaded.isEmpty());

        // Its media file, once there, is found by name.
        closeAll(form);
        const QString media = fx.inputs.filePath(QStringLiteral("alone.flac"));
        ConversionFixture::writeFile(media, "fLaC");
        fx.scripted.dialogs.nextPicks.enqueue({srt});
        form.OpenForReview1->trigger();
        QTRY_VERIFY(players.last() && players.last()->loaded == media);
        closeAll(form);
    }

    void anUnreadableFileIsNamedWithItsLine() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        TAppForm& form = fx.open({});
        const QString lrc = fx.inputs.filePath(QStringLiteral("hand.lrc"));
        ConversionFixture::writeFile(lrc, "[00:01.00] fine\r\nnot a lyric line\r\n");
        fx.scripted.dialogs.nextPicks.enqueue({lrc});
        form.OpenForReview1->trigger();
        QVERIFY(reviewWindows(form).isEmpty());
        QCOMPARE(fx.scripted.dialogs.boxes.size(), qsizetype(1));
        // The message names the file, the first bad line by number (2 here, the first line being
        // fine) and that line's text.
        QCOMPARE(fx.scripted.dialogs.boxes.first().text,
                 QStringLiteral("hand.lrc: line 2 has no time tag: not a lyric line"));
    }

    void closingTheMainWindowAsksForUnsavedReviews() {
        ConversionFixture fx;
        FakeAudioPlayers players;
        TAppForm& form = fx.open({});
        const QString srt = fx.inputs.filePath(QStringLiteral("a.srt"));
        ConversionFixture::writeFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n");
        // An empty second argument opens the window with no sound file and no picker.
        TReviewWindow* w = form.OpenReview({srt}, QString());
        QVERIFY(w);
        QAbstractItemModel& lines = w->Session().Lines();
        // An edit through the lines model leaves the window with unsaved changes, which closing
        // the main window must ask about.
        lines.setData(lines.index(0, TReviewLinesModel::ColumnText), QStringLiteral("hello"));

        // nextThreeWayAnswers answers the Save, Don't Save, Cancel question; Cancel stops the
        // close, so close() returns false and both windows stay visible.
        fx.scripted.dialogs.nextThreeWayAnswers.enqueue(platform::IDCANCEL);
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QVERIFY(w->isVisible());

        // Yes saves the review into a.srt before the main window is allowed to close.
        fx.scripted.dialogs.nextThreeWayAnswers.enqueue(platform::IDYES);
        QVERIFY(form.close());
        QVERIFY(ConversionFixture::readFile(srt).contains("hello"));
    }
};

VELTRINO_TEST_MAIN(TestReviewWaysIn)
#include "test_review_ways_in.moc"
