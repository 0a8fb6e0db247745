// The edits of a review and the rules that keep their times honest: word times kept or spread,
// scaled with a moved line, never an overlap, and every edit undone exactly by its inverse.

#include "TestEnvironment.h"
#include "core/app/review/SegmentEdits.h"

#include <QtTest>

namespace {

// Tests the line edits of a review and the queries used alongside them. TextEdit, TimesEdit,
// JoinWithNext and SplitAt return a TEditOutcome that holds either a TSegmentEdit or a Refusal;
// ReplaceAll returns the edit directly. Each edit carries First, Removed and Inserted lines, a
// Caption and an Inverse, and ApplyEdit applies it to a list of lines. W, words and wordLine build
// word-timed lines, and timesOf renders words as text for comparison. kThree is the shared
// fixture: two word-timed lines and one plain line, with gaps at 2000-2500 and 4000-5000 ms.
struct W {
    const char* text;
    qint64 start;
    qint64 end;
    bool glued = false;
};

// The fields are text, start, end, glue, line end and -1. Only the last word is marked as the
// line's end, which every edit must preserve.
QList<TTimedWord> words(std::initializer_list<W> list) {
    QList<TTimedWord> out;
    for (const W& w : list)
        out.append({QString::fromUtf8(w.text), w.start, w.end, w.glued, false, -1});
    if (!out.isEmpty())
        out.last().SegmentEnd = true;
    return out;
}

// Start and end come from the first and last word, so the list must not be empty.
TTranscriptSegment wordLine(std::initializer_list<W> list) {
    TTranscriptSegment line;
    line.Words = words(list);
    line.Text = JoinWords(line.Words);
    line.StartMs = line.Words.first().StartMs;
    line.EndMs = line.Words.last().EndMs;
    return line;
}

TTranscriptSegment plainLine(qint64 start, qint64 end, const QString& text) {
    return {start, end, text, -1, {}};
}

// "text start-end" for each word, to compare word lists at a glance.
QString timesOf(const QList<TTimedWord>& list) {
    QStringList parts;
    for (const TTimedWord& w : list)
        parts.append(QStringLiteral("%1 %2-%3%4")
                         .arg(w.Text)
                         .arg(w.StartMs)
                         .arg(w.EndMs)
                         .arg(w.Glued ? QStringLiteral(" glued") : QString()));
    return parts.join(QStringLiteral(", "));
}

// Takes the lines by value, so applying an edit never changes kThree or the caller's list.
QList<TTranscriptSegment> applied(QList<TTranscriptSegment> lines, const TSegmentEdit& edit) {
    ApplyEdit(lines, edit);
    return lines;
}

const QList<TTranscriptSegment> kThree{
    wordLine({{"one", 1000, 1400}, {"two", 1400, 2000}}),
    wordLine({{"three", 2500, 3000}, {"four", 3000, 3600}, {"five", 3600, 4000}}),
    plainLine(5000, 7000, QStringLiteral("six seven eight")),
};

} // namespace

Q_DECLARE_METATYPE(TTranscriptSegment)

class TestSegmentEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textEditKeepsOrSpreadsWordTimes_data() {
        QTest::addColumn<TTranscriptSegment>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const TTranscriptSegment hello = wordLine({{"hello", 0, 300}, {"world", 600, 1000}});
        // The word count is the same, so words are matched in place, and "there" takes world's
        // 600-1000.
        QTest::newRow("same count: the changed word keeps its times")
            << hello << "hello there" << "hello 0-300, there 600-1000";
        // Blanks and the line break are not words, so there are still two words, and "world!"
        // keeps 600-1000.
        QTest::newRow("same count, other blanks and a line break")
            << hello << "  hello\nworld!  " << "hello 0-300, world! 600-1000";
        // 5 + 3 + 5 = 13 width units over 1000 ms.
        QTest::newRow("more words: the line's time spread by length")
            << hello << "hello big world" << "hello 0-384, big 384-615, world 615-1000";
        // One word replaces two, so the counts differ, and the single word spreads over the whole
        // 0-1000.
        QTest::newRow("fewer words: spread") << hello << "farewell" << "farewell 0-1000";
        const TTranscriptSegment units = wordLine(
            {{"日", 0, 100}, {"本", 100, 200, true}, {"語", 200, 300, true}, {"ok", 400, 500}});
        // The glued units of 日本語 stay as they were; only ok becomes fine, keeping 400-500.
        QTest::newRow("glued units keep theirs while their word is unchanged")
            << units << "日本語 fine" << "日 0-100, 本 100-200 glued, 語 200-300 glued, fine 400-500";
        // The changed word covers the 0-300 of its three units and loses the glue.
        QTest::newRow("a changed word of glued units takes their whole time")
            << units << "日本人 ok" << "日本人 0-300, ok 400-500";
        // A plain line stays plain: no word times are invented.
        QTest::newRow("a line without word times gets none")
            << plainLine(0, 1000, QStringLiteral("a b")) << "a b c" << "";
    }
    void textEditKeepsOrSpreadsWordTimes() {
        QFETCH(TTranscriptSegment, line);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const TEditOutcome outcome = TextEdit({line}, 0, text);
        QVERIFY2(outcome.Edit, qPrintable(outcome.Refusal));
        // value(0) yields an empty segment if nothing was inserted, so the comparison fails
        // instead of the test crashing.
        const TTranscriptSegment edited = outcome.Edit->Inserted.value(0);
        QCOMPARE(timesOf(edited.Words), expected);
        QCOMPARE(edited.StartMs, line.StartMs);
        QCOMPARE(edited.EndMs, line.EndMs);
        // Whenever words remain, the last one is marked as the line's end.
        if (!edited.Words.isEmpty())
            QVERIFY(edited.Words.last().SegmentEnd);
    }

    void textEditKeepsLineBreaksAndRefusesNothingOrEmpty() {
        const TTranscriptSegment cue = plainLine(0, 2000, QStringLiteral("first line\nsecond"));
        // Each text line is trimmed at both ends and a trailing empty one is dropped, while the
        // double blank inside the first line is kept.
        const TEditOutcome edited = TextEdit({cue}, 0, QStringLiteral(" first  line \n second! \n"));
        QVERIFY(edited.Edit);
        QCOMPARE(edited.Edit->Inserted.value(0).Text, QStringLiteral("first  line\nsecond!"));

        const TEditOutcome same = TextEdit({cue}, 0, cue.Text);
        QVERIFY(!same.Edit);
        QVERIFY(same.Refusal.isEmpty()); // nothing to do is no error
        // Text made only of blanks and line breaks is refused, with a reason that mentions
        // "empty".
        const TEditOutcome empty = TextEdit({cue}, 0, QStringLiteral(" \n "));
        QVERIFY(!empty.Edit);
        QVERIFY(empty.Refusal.contains(QStringLiteral("empty")));
    }

    void movedTimesScaleTheWords_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("expected");
        // The line: three 1000-1400, four 1400-2000 (as one of kThree's lines, here alone).
        QTest::newRow("end later") << qint64(1000) << qint64(2500) << "a 1000-1600, b 1600-2500";
        // Shrinking to 1500-2000 is a factor of 0.5, so 1400 maps to 1500 + 400 * 0.5 = 1700.
        QTest::newRow("start later") << qint64(1500) << qint64(2000) << "a 1500-1700, b 1700-2000";
        // The same length moved 100 ms earlier shifts every time by -100.
        QTest::newRow("both, same length") << qint64(900) << qint64(1900) << "a 900-1300, b 1300-1900";
    }
    void movedTimesScaleTheWords() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, expected);
        const TTranscriptSegment line = wordLine({{"a", 1000, 1400}, {"b", 1400, 2000}});
        const TEditOutcome outcome = TimesEdit({line}, 0, start, end, QStringLiteral("Move"));
        QVERIFY2(outcome.Edit, qPrintable(outcome.Refusal));
        const TTranscriptSegment moved = outcome.Edit->Inserted.value(0);
        QCOMPARE(moved.StartMs, start);
        QCOMPARE(moved.EndMs, end);
        QCOMPARE(timesOf(moved.Words), expected);
    }

    void timesThatWouldOverlapAreRefused_data() {
        QTest::addColumn<QList<TTranscriptSegment>>("lines");
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("allowed");
        // Row 1 may start exactly at row 0's end, 2000, but not a millisecond before.
        QTest::newRow("start up to the previous end") << kThree << 1 << qint64(2000) << qint64(4000) << true;
        QTest::newRow("start into the previous line") << kThree << 1 << qint64(1999) << qint64(4000) << false;
        // Its end may reach row 2's start, 5000, but not 5001.
        QTest::newRow("end up to the next start") << kThree << 1 << qint64(2500) << qint64(5000) << true;
        QTest::newRow("end into the next line") << kThree << 1 << qint64(2500) << qint64(5001) << false;
        // No next line bounds the last one.
        QTest::newRow("the last line may end anywhere") << kThree << 2 << qint64(5000) << qint64(99000) << true;
        // A negative start and an empty duration (start equal to end) are both refused.
        QTest::newRow("before 0") << kThree << 0 << qint64(-1) << qint64(2000) << false;
        QTest::newRow("end before start") << kThree << 0 << qint64(1500) << qint64(1500) << false;
        // These lines already overlap by 1000 ms. A move may reduce the overlap but not increase
        // it: 2500 cuts it to 500 ms, while 1900 would raise it to 1100.
        const QList<TTranscriptSegment> overlapping{plainLine(0, 3000, QStringLiteral("a")),
                                                    plainLine(2000, 4000, QStringLiteral("b"))};
        QTest::newRow("an overlap may shrink") << overlapping << 1 << qint64(2500) << qint64(4000) << true;
        QTest::newRow("an overlap may not grow") << overlapping << 1 << qint64(1900) << qint64(4000) << false;
        // Ending row 0 at 2500 shrinks the same overlap from the other side.
        QTest::newRow("its neighbour may shrink it too") << overlapping << 0 << qint64(0) << qint64(2500) << true;
    }
    void timesThatWouldOverlapAreRefused() {
        QFETCH(QList<TTranscriptSegment>, lines);
        QFETCH(int, row);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, allowed);
        const TEditOutcome outcome = TimesEdit(lines, row, start, end, QStringLiteral("Move"));
        QCOMPARE(outcome.Edit.has_value(), allowed);
        if (!allowed)
            QVERIFY(!outcome.Refusal.isEmpty());
    }

    void joinPutsTheWordsOneAfterTheOther() {
        // Joining rows 0 and 1 removes both and inserts one line over 1000-4000. The words keep
        // their times, the 2000-2500 gap included, and only the final word stays marked as the
        // line's end.
        const TEditOutcome outcome = JoinWithNext(kThree, 0);
        QVERIFY(outcome.Edit);
        QCOMPARE(outcome.Edit->Removed.size(), qsizetype(2));
        const TTranscriptSegment joined = outcome.Edit->Inserted.value(0);
        QCOMPARE(joined.Text, QStringLiteral("one two three four five"));
        QCOMPARE(joined.StartMs, qint64(1000));
        QCOMPARE(joined.EndMs, qint64(4000));
        QCOMPARE(timesOf(joined.Words), QStringLiteral("one 1000-1400, two 1400-2000, three "
                                                       "2500-3000, four 3000-3600, five 3600-4000"));
        QCOMPARE(std::count_if(joined.Words.cbegin(), joined.Words.cend(),
                               [](const TTimedWord& w) { return w.SegmentEnd; }),
                 1);

        // A line without word times takes them spread over its own time.
        const TEditOutcome mixed = JoinWithNext(kThree, 1);
        QVERIFY(mixed.Edit);
        QCOMPARE(timesOf(mixed.Edit->Inserted.value(0).Words.mid(3)),
                 QStringLiteral("six 5000-5461, seven 5461-6230, eight 6230-7000"));

        // The last line has no next line to join with.
        const TEditOutcome last = JoinWithNext(kThree, 2);
        QVERIFY(!last.Edit);
        QVERIFY(!last.Refusal.isEmpty());
    }

    void splitDividesTextAndTime_data() {
        QTest::addColumn<QList<TTranscriptSegment>>("lines");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected"); // "start-end text [words] | start-end text [words]"
        QTest::newRow("between words: every word keeps its times")
            << kThree << 1 << "three four five" << 6
            << "2500-3000 three [three 2500-3000] | 3000-4000 four five [four 3000-3600, five "
               "3600-4000]";
        QTest::newRow("inside a word: the words spread over the line")
            << kThree << 0 << "one two" << 5
            << "1000-1666 one t [one 1000-1500, t 1500-1666] | 1666-2000 wo [wo 1666-2000]";
        QTest::newRow("no word times: in proportion to the lengths")
            << kThree << 2 << "six seven eight" << 4 << "5000-5428 six [] | 5428-7000 seven eight []";
        QTest::newRow("text typed before the split counts")
            << kThree << 0 << "one too" << 3
            << "1000-1400 one [one 1000-1400] | 1400-2000 too [too 1400-2000]";
        QTest::newRow("a two-line cue at its line break")
            << QList<TTranscriptSegment>{plainLine(0, 1000, QStringLiteral("ab\ncd"))} << 0
            << "ab\ncd" << 2 << "0-500 ab [] | 500-1000 cd []";
    }
    void splitDividesTextAndTime() {
        QFETCH(QList<TTranscriptSegment>, lines);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, expected);
        const TEditOutcome outcome = SplitAt(lines, row, text, position);
        QVERIFY2(outcome.Edit, qPrintable(outcome.Refusal));
        QStringList parts;
        for (const TTranscriptSegment& part : outcome.Edit->Inserted)
            parts.append(QStringLiteral("%1-%2 %3 [%4]")
                             .arg(part.StartMs)
                             .arg(part.EndMs)
                             .arg(part.Text, timesOf(part.Words)));
        QCOMPARE(parts.join(QStringLiteral(" | ")), expected);
        for (const TTranscriptSegment& part : outcome.Edit->Inserted)
            if (!part.Words.isEmpty())
                QVERIFY(part.Words.last().SegmentEnd);
    }

    void splitAtAnEndIsRefused() {
        // 0 is the start, 15 the length of "six seven eight", and 99 lies past it. None of them
        // leaves text on both sides, so each is refused.
        for (const int position : {0, 15, 99}) {
            const TEditOutcome outcome = SplitAt(kThree, 2, kThree[2].Text, position);
            QVERIFY2(!outcome.Edit && !outcome.Refusal.isEmpty(), qPrintable(QString::number(position)));
        }
    }

    void everyEditIsUndoneByItsInverse() {
        int changed = 0;
        // One edit of each kind, all made on kThree. ReplaceAll swaps every lower-case e, and
        // changed is not checked here.
        const QList<TSegmentEdit> edits{
            *TextEdit(kThree, 1, QStringLiteral("3 4")).Edit,
            *TimesEdit(kThree, 2, 4500, 8000, QStringLiteral("Move")).Edit,
            *JoinWithNext(kThree, 0).Edit,
            *SplitAt(kThree, 1, kThree[1].Text, 6).Edit,
            *ReplaceAll(kThree, QStringLiteral("e"), QStringLiteral("E"), Qt::CaseSensitive,
                        &changed),
        };
        for (const TSegmentEdit& edit : edits) {
            const QList<TTranscriptSegment> after = applied(kThree, edit);
            // Each edit must change something, or the inverse check would prove nothing.
            QVERIFY2(after != kThree, qPrintable(edit.Caption));
            QCOMPARE(applied(after, edit.Inverse()), kThree);
        }
    }

    void replaceAllIsOneEditOverTheChangedLines() {
        QList<TTranscriptSegment> lines = kThree;
        // A plain line is added after kThree, so a case-insensitive "two" matches rows 0 and 3.
        lines.append(plainLine(8000, 9000, QStringLiteral("TWO again")));
        int changed = 0;
        const std::optional<TSegmentEdit> edit =
            ReplaceAll(lines, QStringLiteral("two"), QStringLiteral("2"), Qt::CaseInsensitive, &changed);
        QVERIFY(edit);
        QCOMPARE(changed, 2);
        // The one edit spans from the first to the last changed row, so Removed holds 4 lines, and
        // the unchanged rows 1 and 2 are put back as they were.
        QCOMPARE(edit->First, qsizetype(0));
        QCOMPARE(edit->Removed.size(), qsizetype(4));
        const QList<TTranscriptSegment> after = applied(lines, *edit);
        QCOMPARE(after[0].Text, QStringLiteral("one 2"));
        // The word count is unchanged, so "2" keeps two's 1400-2000.
        QCOMPARE(timesOf(after[0].Words), QStringLiteral("one 1000-1400, 2 1400-2000"));
        QCOMPARE(after[1], lines[1]);
        QCOMPARE(after[3].Text, QStringLiteral("2 again"));

        // With case matched, TWO no longer counts, and only row 0 changes.
        QVERIFY(!ReplaceAll(lines, QStringLiteral("two"), QStringLiteral("2"), Qt::CaseSensitive, &changed)
                     ->Inserted.isEmpty());
        QCOMPARE(changed, 1);
        // A line the replacement would leave empty keeps its text.
        QVERIFY(!ReplaceAll({plainLine(0, 1, QStringLiteral("x"))}, QStringLiteral("x"), QString(),
                            Qt::CaseSensitive, &changed));
        // When there is no edit, changed is still set, to 0.
        QCOMPARE(changed, 0);
    }

    void findWrapsRound() {
        // A start of -1 searches from the first line.
        QCOMPARE(FindLine(kThree, -1, QStringLiteral("SIX"), Qt::CaseInsensitive), qsizetype(2));
        // The search begins after the given row and wraps round from the last line to the first.
        QCOMPARE(FindLine(kThree, 2, QStringLiteral("o"), Qt::CaseSensitive), qsizetype(0));
        // From row 0, the next match is row 1 ("four"), even though row 0 itself contains an o.
        QCOMPARE(FindLine(kThree, 0, QStringLiteral("o"), Qt::CaseSensitive), qsizetype(1));
        // No match anywhere gives -1.
        QCOMPARE(FindLine(kThree, 0, QStringLiteral("SIX"), Qt::CaseSensitive), qsizetype(-1));
    }

    void whatIsHeardAtATime_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("word");
        // Lines and words include their start and exclude their end: 1400 belongs to two, not one;
        // 3999 still belongs to five; and 7000, row 2's end, belongs to nothing.
        QTest::newRow("before everything") << qint64(999) << -1 << -1;
        QTest::newRow("first word") << qint64(1000) << 0 << 0;
        QTest::newRow("second word") << qint64(1400) << 0 << 1;
        QTest::newRow("in the gap") << qint64(2200) << -1 << -1;
        QTest::newRow("last word of line 2") << qint64(3999) << 1 << 2;
        // A plain line is found, but no word in it.
        QTest::newRow("a line without words") << qint64(6000) << 2 << -1;
        QTest::newRow("after everything") << qint64(7000) << -1 << -1;
    }
    void whatIsHeardAtATime() {
        QFETCH(qint64, ms);
        QFETCH(int, line);
        QFETCH(int, word);
        QCOMPARE(LineAt(kThree, ms), qsizetype(line));
        // WordAt is asked only about a line that was found.
        QCOMPARE(line >= 0 ? WordAt(kThree[line], ms) : qsizetype(-1), qsizetype(word));
    }

    void wordsAreFoundInTheirText() {
        // The two equal words sit on either side of a line break. Each word is sought after the
        // previous one, so the second "la" is found at 3, not 0.
        TTranscriptSegment line = wordLine({{"la", 0, 1}, {"la", 1, 2}, {"land", 2, 3}});
        line.Text = QStringLiteral("la\nla land");
        QCOMPARE(WordPlaceInText(line, 0), (std::pair<qsizetype, qsizetype>{0, 2}));
        QCOMPARE(WordPlaceInText(line, 1), (std::pair<qsizetype, qsizetype>{3, 2}));
        QCOMPARE(WordPlaceInText(line, 2), (std::pair<qsizetype, qsizetype>{6, 4}));
        // A word index past the end gives -1 as the position.
        QCOMPARE(WordPlaceInText(line, 3).first, qsizetype(-1));
    }

    void splitWithoutACursor() {
        // At the playhead inside the line: the gap between words nearest it.
        QCOMPARE(SplitPositionFor(kThree[1], 3400), qsizetype(11)); // "three four |five"
        QCOMPARE(SplitPositionFor(kThree[1], 3100), qsizetype(6));  // "three |four five"
        // Elsewhere: the blank nearest the middle.
        QCOMPARE(SplitPositionFor(kThree[2], 0), qsizetype(9)); // "six seven| eight"
        // A single word has no blank to split at, which gives -1.
        QCOMPARE(SplitPositionFor(plainLine(0, 1, QStringLiteral("one")), 0), qsizetype(-1));
    }
};

VELTRINO_TEST_CORE_MAIN(TestSegmentEdits)
#include "test_segment_edits.moc"
