// The journal of a review: what it holds after edits, what survives a crash in the middle of a
// record, and that opening or discarding leaves nothing behind.

#include "TestEnvironment.h"
#include "core/app/review/ReviewJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests TReviewJournal, which keeps an unsaved review on disk. SetBaseline holds the opened
// transcript, each Record appends one edit to a file in the given folder, and the static Read
// replays the records over the baseline into a TJournalContents: the opened and edited lines, the
// number of records and the time the journal was last written. The journal's path depends on the
// set of reviewed files. The baseline built here has words with glue, line-end and confidence
// values, and a second line with a line break, quotes, an ampersand, angle brackets and a
// non-ASCII letter, so the JSON has to keep all of them.
TTranscript opened() {
    TTranscript t;
    t.Source = QStringLiteral("/music/song.srt");
    t.Language = QStringLiteral("de");
    t.Segments = {
        {0, 1000, QStringLiteral("eins zwei"), -1,
         {{QStringLiteral("eins"), 0, 400, false, false, 0.5},
          {QStringLiteral("zwei"), 400, 1000, false, true, -1}}},
        {1500, 2000, QStringLiteral("drei\n\"vier\" & <fünf>"), 2, {}},
    };
    return t;
}

} // namespace

class TestReviewJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editsComeBackAsMade() {
        QTemporaryDir folder;
        const TTranscript start = opened();
        TReviewJournal journal(folder.path(), {QStringLiteral("/music/song.srt")});
        journal.SetBaseline(start);
        QVERIFY(!QFile::exists(journal.path())); // opening writes nothing

        // Every recorded edit is also applied to this copy of the lines, so the copy is what Read
        // has to rebuild.
        QList<TTranscriptSegment> lines = start.Segments;
        QString error;
        TSegmentEdit edit = *TextEdit(lines, 0, QStringLiteral("eins drei")).Edit;
        QVERIFY(journal.Record(edit, &error));
        ApplyEdit(lines, edit);
        edit = *JoinWithNext(lines, 0).Edit;
        QVERIFY(journal.Record(edit, &error));
        ApplyEdit(lines, edit);
        // An undo is recorded like any other edit.
        QVERIFY(journal.Record(edit.Inverse(), &error));
        ApplyEdit(lines, edit.Inverse());
        edit = *SplitAt(lines, 1, lines[1].Text, 4).Edit;
        QVERIFY(journal.Record(edit, &error));
        ApplyEdit(lines, edit);

        const std::optional<TJournalContents> read = TReviewJournal::Read(journal.path());
        QVERIFY(read);
        // Edits counts records, the undo included, not the net change: four.
        QCOMPARE(read->Edits, 4);
        QCOMPARE(read->Opened, start);
        QCOMPARE(read->Edited, lines);
        QVERIFY(read->LastWritten.isValid());
    }

    void aRecordCutOffByACrashIsIgnored() {
        QTemporaryDir folder;
        TReviewJournal journal(folder.path(), {QStringLiteral("a.lrc")});
        journal.SetBaseline(opened());
        QList<TTranscriptSegment> lines = opened().Segments;
        QString error;
        const TSegmentEdit first = *TextEdit(lines, 1, QStringLiteral("drei")).Edit;
        QVERIFY(journal.Record(first, &error));
        ApplyEdit(lines, first);
        QVERIFY(journal.Record(*TextEdit(lines, 1, QStringLiteral("vier")).Edit, &error));
        // The process died while the second record was being written.
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting 7 bytes leaves the second record incomplete. Read keeps the first record, so
        // Edited equals the lines after the first edit only.
        QVERIFY(file.resize(file.size() - 7));
        file.close();
        const std::optional<TJournalContents> read = TReviewJournal::Read(journal.path());
        QVERIFY(read);
        QCOMPARE(read->Edits, 1);
        QCOMPARE(read->Edited, lines);
    }

    void nothingToRestoreWithoutEdits() {
        QTemporaryDir folder;
        TReviewJournal journal(folder.path(), {QStringLiteral("a.lrc")});
        journal.SetBaseline(opened());
        // With a baseline set but no edit recorded, there is no file, and Read finds nothing.
        QVERIFY(!TReviewJournal::Read(journal.path()));
        QString error;
        QVERIFY(journal.Record(*TextEdit(opened().Segments, 1, QStringLiteral("x")).Edit, &error));
        QVERIFY(TReviewJournal::Read(journal.path()));
        // Discard deletes the file, and after that Read again finds nothing.
        journal.Discard();
        QVERIFY(!QFile::exists(journal.path()));
        QVERIFY(!TReviewJournal::Read(journal.path()));
        // A journal that is not one, or a record that does not fit the lines: nothing or less.
        testenv::writeFile(journal.path(), "not json\n");
        QVERIFY(!TReviewJournal::Read(journal.path()));
    }

    void aRecordThatDoesNotFitEndsTheReplay() {
        QTemporaryDir folder;
        TReviewJournal journal(folder.path(), {QStringLiteral("a.lrc")});
        journal.SetBaseline(opened());
        QString error;
        QVERIFY(journal.Record(*TextEdit(opened().Segments, 0, QStringLiteral("x")).Edit, &error));
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::Append));
        // This record removes a line at row 5 of a two-line transcript, so it cannot be applied.
        // The replay stops there, and Read still returns the one edit before it.
        file.write("{\"at\":5,\"remove\":1,\"insert\":[]}\n");
        file.close();
        const std::optional<TJournalContents> read = TReviewJournal::Read(journal.path());
        QVERIFY(read);
        QCOMPARE(read->Edits, 1);
    }

    void eachSetOfFilesHasItsOwnJournal() {
        const QString folder = QStringLiteral("/data/Review");
        // The path depends on the set of files, not their order. It lies directly in the given
        // folder, and a different set gets a different path.
        const TReviewJournal ab(folder, {QStringLiteral("/m/a.lrc"), QStringLiteral("/m/a.srt")});
        const TReviewJournal ba(folder, {QStringLiteral("/m/a.srt"), QStringLiteral("/m/a.lrc")});
        const TReviewJournal a(folder, {QStringLiteral("/m/a.lrc")});
        QCOMPARE(ab.path(), ba.path());
        QVERIFY(ab.path() != a.path());
        QVERIFY(ab.path().startsWith(folder + QLatin1Char('/')));
    }

    void segmentsSurviveJson() {
        const QList<TTranscriptSegment> lines = opened().Segments;
        // Writing segments to JSON and reading them back must give equal segments, word flags and
        // confidence included.
        QVERIFY(SegmentsOfJson(SegmentsJson(lines)) == lines);
    }
};

VELTRINO_TEST_CORE_MAIN(TestReviewJournal)
#include "test_review_journal.moc"
