// The speaker helper's answer read into turns (renumbered, held to the audio, refused when cut
// or garbled) and the transcript labelled with them: the overlap decides each word's speaker and
// a segment splits where the speaker changes.

#include "core/app/speakers/SpeakerTurns.h"

#include <QTest>

// Registering the list type lets it be a QTest data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(QList<TSpeakerTurn>)

namespace {
// One line of the helper's answer, with times in seconds; the reader turns them into milliseconds,
// so 5.25 becomes 5250.
QString turn(double start, double end, int speaker) {
    return QStringLiteral("{\"start\":%1,\"end\":%2,\"speaker\":%3}")
        .arg(start)
        .arg(end)
        .arg(speaker);
}
// The closing line announces how many turns came before it. A reading without it, or with a
// different count, is refused.
QString done(int count) {
    return QStringLiteral("{\"done\":true,\"segments\":%1}").arg(count);
}
TTimedWord word(const char* text, qint64 start, qint64 end) {
    TTimedWord w;
    w.Text = QString::fromUtf8(text);
    w.StartMs = start;
    w.EndMs = end;
    return w;
}
// The last word is marked as the segment's end. The segment's times come from its first word's
// start and last word's end, and its text from JoinWords.
TTranscriptSegment segmentOf(QList<TTimedWord> words) {
    TTranscriptSegment s;
    words.last().SegmentEnd = true;
    s.StartMs = words.first().StartMs;
    s.EndMs = words.last().EndMs;
    s.Words = words;
    s.Text = JoinWords(words);
    return s;
}
} // namespace

class TestSpeakerTurns : public QObject {
    Q_OBJECT
private slots:
    void readsTheHelpersAnswer_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<TSpeakerTurn>>("turns");
        QTest::addColumn<int>("speakers");

        // The helper numbers clusters as it likes: 7 speaks first, so 7 is speaker 0.
        QTest::newRow("renumbered by first appearance")
            << QStringList{QStringLiteral("sherpa-onnx 1.13.4 (git 14280725)"),
                           QStringLiteral("progress 1/2"),
                           turn(3.0, 4.0, 2),
                           turn(0.5, 2.0, 7),
                           turn(4.5, 5.25, 7),
                           done(3)}
            << qint64(0) << true
            << QList<TSpeakerTurn>{{500, 2000, 0}, {3000, 4000, 1}, {4500, 5250, 0}} << 2;
        // Overlapping turns are kept as given, neither trimmed nor merged.
        QTest::newRow("overlapping turns kept")
            << QStringList{turn(0, 3, 0), turn(2, 4, 1), done(2)} << qint64(0) << true
            << QList<TSpeakerTurn>{{0, 3000, 0}, {2000, 4000, 1}} << 2;
        // A turn past the end is cut at it, one wholly beyond it goes, and its speaker with it.
        QTest::newRow("held to the audio's length")
            << QStringList{turn(0, 2, 4), turn(1.5, 12, 1), turn(10.5, 11, 9), done(3)}
            << qint64(10000) << true << QList<TSpeakerTurn>{{0, 2000, 0}, {1500, 10000, 1}} << 2;
        // An answer with no turns is still a good reading, with zero speakers.
        QTest::newRow("no turns at all")
            << QStringList{done(0)} << qint64(0) << true << QList<TSpeakerTurn>{} << 0;
        // Turns without the closing line are refused as cut short.
        QTest::newRow("cut before the closing line")
            << QStringList{turn(0, 1, 0), turn(1, 2, 1)} << qint64(0) << false
            << QList<TSpeakerTurn>{} << 0;
        QTest::newRow("fewer turns than announced")
            << QStringList{turn(0, 1, 0), done(2)} << qint64(0) << false << QList<TSpeakerTurn>{}
            << 0;
        QTest::newRow("a turn without a speaker")
            << QStringList{QStringLiteral("{\"start\":0,\"end\":1}"), done(1)} << qint64(0) << false
            << QList<TSpeakerTurn>{} << 0;
        QTest::newRow("a negative time") << QStringList{turn(-1, 1, 0), done(1)} << qint64(0)
                                         << false << QList<TSpeakerTurn>{} << 0;
        QTest::newRow("a broken line") << QStringList{QStringLiteral("{\"start\":0,\"end"), done(1)}
                                       << qint64(0) << false << QList<TSpeakerTurn>{} << 0;
    }
    // A failed reading must carry a problem and a good one none. Turns and speaker count are
    // compared only for good readings.
    void readsTheHelpersAnswer() {
        QFETCH(QStringList, lines);
        QFETCH(qint64, durationMs);
        QFETCH(bool, ok);
        QFETCH(QList<TSpeakerTurn>, turns);
        QFETCH(int, speakers);
        const TSpeakerReading reading = ReadSpeakerTurns(lines, durationMs);
        QCOMPARE(reading.Ok, ok);
        QCOMPARE(reading.Problem.isEmpty(), ok);
        if (!ok)
            return;
        QCOMPARE(reading.Turns, turns);
        QCOMPARE(reading.Speakers, speakers);
    }

    void speakerOfAStretch_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("speaker");
        // Speaker 0: 0-2000 and 2600-3000; speaker 1: 1500-2600 (overlapping speaker 0).
        QTest::newRow("inside one turn") << qint64(100) << qint64(900) << 0;
        // Speaker 0 overlaps 1800-2000 (200 ms) and speaker 1 overlaps 1800-2500 (700 ms), so 1
        // wins.
        QTest::newRow("most overlap wins") << qint64(1800) << qint64(2500) << 1;
        // Speaker 0 gets 1000-2000 plus 2600-3000, 1400 ms in all, against speaker 1's 1100 ms
        // from 1500-2600, so 0 wins.
        QTest::newRow("overlaps summed per speaker") << qint64(1000) << qint64(3000) << 0;
        // Both speakers overlap 500 ms, and speaker 0's turn starts first.
        QTest::newRow("a tie goes to who speaks first") << qint64(1500) << qint64(2000) << 0;
        // No turn touches 3400-3600; the nearest is speaker 0's turn ending at 3000.
        QTest::newRow("in no turn: the nearest") << qint64(3400) << qint64(3600) << 0;
        // A stretch of zero length still falls inside speaker 1's 1500-2600 turn.
        QTest::newRow("a point in time inside a turn") << qint64(2200) << qint64(2200) << 1;
    }
    void speakerOfAStretch() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, speaker);
        const QList<TSpeakerTurn> turns{{0, 2000, 0}, {1500, 2600, 1}, {2600, 3000, 0}};
        QCOMPARE(SpeakerOfStretch(turns, start, end), speaker);
        // With no turns there is no speaker, shown as -1.
        QCOMPARE(SpeakerOfStretch({}, start, end), -1);
    }

    // "Hello" and "there." fall in speaker 0's 0-1000 turn, while "Hi," and "you." fall in speaker
    // 1's 1100-2000 turn, so the first segment splits in two. The new piece takes 1200-1900 from
    // its own words, and each piece's last word is marked as the segment's end.
    void segmentsSplitWhereTheSpeakerChanges() {
        TTranscript t;
        t.Segments.append(segmentOf({word("Hello", 0, 400), word("there.", 400, 900),
                                     word("Hi,", 1200, 1500), word("you.", 1500, 1900)}));
        t.Segments.append(segmentOf({word("Bye.", 2500, 2900)}));
        AssignSpeakers(t, {{0, 1000, 0}, {1100, 2000, 1}, {2400, 3000, 0}});
        QCOMPARE(t.Segments.size(), 3);
        const QStringList texts{t.Segments[0].Text, t.Segments[1].Text, t.Segments[2].Text};
        QCOMPARE(texts, (QStringList{"Hello there.", "Hi, you.", "Bye."}));
        QCOMPARE(t.Segments[0].Speaker, 0);
        QCOMPARE(t.Segments[1].Speaker, 1);
        QCOMPARE(t.Segments[2].Speaker, 0);
        QCOMPARE(t.Segments[1].StartMs, 1200);
        QCOMPARE(t.Segments[1].EndMs, 1900);
        for (const TTranscriptSegment& s : t.Segments) {
            QVERIFY(s.Words.last().SegmentEnd);
            for (const TTimedWord& w : s.Words)
                QCOMPARE(w.Speaker, s.Speaker);
        }
    }

    // A segment of one speaker keeps its own text (the recognizer's, not words joined again); a
    // segment without word times takes the speaker of its whole time.
    void unsplitSegmentsStayAsTheyAre() {
        // The doubled blank would be lost if the words were joined again. The second segment spans
        // 700 to 2000 ms with no words. It overlaps speaker 3 for 100 ms and speaker 1 for 1200
        // ms, so it takes speaker 1.
        TTranscript t;
        TTranscriptSegment kept = segmentOf({word("Well", 0, 300), word("then", 300, 600)});
        kept.Text = QStringLiteral("Well  then");
        t.Segments.append(kept);
        t.Segments.append({700, 2000, QStringLiteral("no words"), -1, {}});
        AssignSpeakers(t, {{0, 800, 3}, {800, 2000, 1}});
        QCOMPARE(t.Segments.size(), 2);
        QCOMPARE(t.Segments[0].Text, QStringLiteral("Well  then"));
        QCOMPARE(t.Segments[0].Speaker, 3);
        QCOMPARE(t.Segments[1].Speaker, 1);
    }

    // The lines of an aligned text are the user's: a line over two turns takes the speaker of
    // most of its time, whole, and its words that speaker.
    void linesOfATextAreNeverSplit() {
        // The first line spans 0-1500 ms. Speaker 0 covers 1000 ms of it and speaker 1 covers 400
        // ms, so the whole line, even "you." inside speaker 1's turn, takes speaker 0.
        TTranscript t;
        t.Segments.append(
            segmentOf({word("Hello", 0, 400), word("there,", 400, 900), word("you.", 1200, 1500)}));
        t.Segments.append(segmentOf({word("Bye.", 2500, 2900)}));
        AssignSpeakersByLine(t, {{0, 1000, 0}, {1100, 2000, 1}, {2400, 3000, 1}});
        QCOMPARE(t.Segments.size(), 2);
        QCOMPARE(t.Segments[0].Text, QStringLiteral("Hello there, you."));
        QCOMPARE(t.Segments[0].Speaker, 0);
        QCOMPARE(t.Segments[1].Speaker, 1);
        for (const TTranscriptSegment& s : t.Segments)
            for (const TTimedWord& w : s.Words)
                QCOMPARE(w.Speaker, s.Speaker);
        // Labelling by line again with no turns must leave the labelled transcript exactly as it
        // was.
        const TTranscript labelled = t;
        AssignSpeakersByLine(t, {});
        QCOMPARE(t, labelled);
    }

    // Without turns, AssignSpeakers changes nothing, not even the speaker fields.
    void noTurnsLeaveTheTranscriptAlone() {
        TTranscript t;
        t.Segments.append(segmentOf({word("Hello", 0, 400)}));
        const TTranscript before = t;
        AssignSpeakers(t, {});
        QCOMPARE(t, before);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerTurns)
#include "test_speakerturns.moc"
