// The checks panel's findings: each rule at its limit and just past it, and lines without times
// held to the text rules only.

#include "TestEnvironment.h"
#include "core/app/review/ReviewChecks.h"

#include <QtTest>

namespace {
// Runs CheckLines over small cue lists and holds each rule at its limit and one step past it: line
// width, number of text lines, shortest and longest display time, reading speed and overlap.
// kindsOf turns the findings into "row: kind" strings, in the order CheckLines returns them, so a
// data row can list what it expects as plain text. Separate tests fix the wording and figures of a
// finding's Text and check the list model that shows the findings.
TTranscriptSegment cue(qint64 start, qint64 end, const QString& text) {
    return {start, end, text, -1, {}};
}

QStringList kindsOf(const QList<TCheckFinding>& findings) {
    static const QStringList names{"line too long", "too many lines", "too short",
                                   "too long",      "too fast",       "overlap"};
    QStringList kinds;
    for (const TCheckFinding& finding : findings)
        kinds.append(QStringLiteral("%1: %2").arg(finding.Row + 1).arg(names[int(finding.Kind)]));
    return kinds;
}
} // namespace

// Registers the segment type with Qt's meta-type system, so the data columns and QFETCH can carry
// segments and lists of them.
Q_DECLARE_METATYPE(TTranscriptSegment)

class TestReviewChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachRuleAtItsLimit_data() {
        QTest::addColumn<QList<TTranscriptSegment>>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QStringList>("expected");
        const QString ten = QStringLiteral("abcdefghij");
        QTest::newRow("a line exactly as wide as the limit")
            << QList<TTranscriptSegment>{cue(0, 2000, ten)} << 10 << QStringList();
        QTest::newRow("one character wider")
            << QList<TTranscriptSegment>{cue(0, 2000, ten + QLatin1Char('k'))} << 10
            << QStringList{"1: line too long"};
        // There are 10 + 1 + 10 characters in all, but each text line is measured on its own, so
        // neither line passes 10.
        QTest::newRow("each text line of a cue on its own")
            << QList<TTranscriptSegment>{cue(0, 2000, ten + QLatin1Char('\n') + ten)} << 10
            << QStringList();
        // Six wide characters count as 12 against the limit of 11.
        QTest::newRow("wide characters count two")
            << QList<TTranscriptSegment>{cue(0, 3000, QStringLiteral("日本語日本語"))} << 11
            << QStringList{"1: line too long"};
        // A lineLength of 0 falls back to 42. The 42-character cue passes, and only the
        // 43-character second cue, reported as row 2, is flagged.
        QTest::newRow("no limit chosen: the cue layout's 42")
            << QList<TTranscriptSegment>{cue(0, 5000, QString(42, QLatin1Char('a'))),
                                         cue(5000, 10000, QString(43, QLatin1Char('a')))}
            << 0 << QStringList{"2: line too long"};
        QTest::newRow("three lines of text")
            << QList<TTranscriptSegment>{cue(0, 2000, QStringLiteral("a\nb\nc"))} << 40
            << QStringList{"1: too many lines"};
        QTest::newRow("exactly 1 s and 7 s")
            << QList<TTranscriptSegment>{cue(0, 1000, QStringLiteral("a")),
                                         cue(1000, 8000, QStringLiteral("b"))}
            << 40 << QStringList();
        QTest::newRow("999 ms and 7001 ms")
            << QList<TTranscriptSegment>{cue(0, 999, QStringLiteral("a")),
                                         cue(1000, 8001, QStringLiteral("b"))}
            << 40 << QStringList{"1: too short", "2: too long"};
        // 21 characters in 1 s is the limit; 22 is past it. The line break is not read.
        QTest::newRow("21 characters a second")
            << QList<TTranscriptSegment>{cue(0, 1000, QStringLiteral("abcdefghij\nabcdefghijk"))}
            << 40 << QStringList();
        // Here the blank counts: 11 + 1 + 10 = 22 characters shown for 1000 ms.
        QTest::newRow("22 characters a second")
            << QList<TTranscriptSegment>{cue(0, 1000, QStringLiteral("abcdefghijk abcdefghij"))}
            << 40 << QStringList{"1: too fast"};
        // The second cue starts exactly where the first ends, which is allowed. The third starts
        // at 3999, before the second ends at 4000, and the overlap is reported on the later line.
        QTest::newRow("touching lines do not overlap, one ms more does")
            << QList<TTranscriptSegment>{cue(0, 2000, QStringLiteral("a")),
                                         cue(2000, 4000, QStringLiteral("b")),
                                         cue(3999, 6000, QStringLiteral("c"))}
            << 40 << QStringList{"3: overlap"};
        // When start and end are both 0, no duration, speed or overlap finding can arise; only the
        // 41 characters against a limit of 40 are reported.
        QTest::newRow("a text file has no times to check")
            << QList<TTranscriptSegment>{cue(0, 0, QStringLiteral("a")),
                                         cue(0, 0, QString(41, QLatin1Char('b')))}
            << 40 << QStringList{"2: line too long"};
    }
    void eachRuleAtItsLimit() {
        QFETCH(QList<TTranscriptSegment>, lines);
        QFETCH(int, lineLength);
        QFETCH(QStringList, expected);
        QCOMPARE(kindsOf(CheckLines(lines, lineLength)), expected);
    }

    // The second cue runs 1500-2000 with 30 characters under a limit of 20, so it breaks four
    // rules: 30 > 20 wide, 500 ms < 1 s, 30 / 0.5 s = 60.0 characters a second, and a start 0.5 s
    // before the first cue ends at 2000.
    void findingsNameTheirLineAndFigures() {
        const QList<TCheckFinding> findings =
            CheckLines({cue(0, 2000, QStringLiteral("fine")), cue(1500, 2000, QString(30, QLatin1Char('x')))}, 20);
        QCOMPARE(findings.size(), qsizetype(4));
        QCOMPARE(findings[0].Text, QStringLiteral("Line 2: 30 characters on one line (at most 20)"));
        QCOMPARE(findings[1].Text, QStringLiteral("Line 2: shown 0.5 s (at least 1 s)"));
        QCOMPARE(findings[2].Text, QStringLiteral("Line 2: 60.0 characters a second (at most 21)"));
        QCOMPARE(findings[3].Text, QStringLiteral("Line 2: starts 0.5 s before line 1 ends"));
        QVERIFY(std::all_of(findings.cbegin(), findings.cend(),
                            [](const TCheckFinding& f) { return f.Row == 1; }));
    }

    // Each finding is one model row. The 500 ms first cue is too short and the 8500 ms second cue
    // too long, and row 1's LineRole holds its zero-based line, 1.
    void theListModelCarriesEachFindingsLine() {
        TCheckListModel model;
        model.setFindings(CheckLines({cue(0, 500, QStringLiteral("a")), cue(500, 9000, QStringLiteral("b"))}, 40));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1).data(TCheckListModel::LineRole).toInt(), 1);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Line 2: shown 8.5 s (at most 7 s)"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestReviewChecks)
#include "test_review_checks.moc"
