// The outputs of an aligned text follow the text: its lines, its stanzas, its own words, with
// the times of the words heard.
#include "TestEnvironment.h"
#include "core/app/align/AlignedOutputs.h"
#include "core/app/output/CueLayout.h"

#include <QtTest>

namespace {

// "hello world this is a test", a word a second from 1 s, each 0.8 s long.
QList<TTimedWord> heardWords(const QString& text) {
    QList<TTimedWord> words;
    for (const QString& w : text.split(QLatin1Char(' '))) {
        const qint64 at = 1000 + words.size() * 1000;
        words.append({w, at, at + 800});
    }
    return words;
}

TAlignedText aligned(const QStringList& lines, const QString& recognized) {
    const TAlignmentOutcome outcome = AlignTextToWords(lines, heardWords(recognized), 600000, 30);
    if (!outcome.Ok)
        qFatal("not aligned: %s", qPrintable(outcome.Problem));
    return outcome.Aligned;
}

const TOutputFormat& format(const char* key) {
    return *OutputFormatOfKey(QString::fromLatin1(key));
}

const QStringList SongLines{u"Hello, World!"_qs, QString(), u"This is a <test> & more."_qs};
const QString SongHeard = u"hello world this is a test and more"_qs;

} // namespace

class TestAlignedOutputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outputsFollowTheTextsLines_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wordTimed");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lrc") << "lrc" << false
                             << QStringList{"[00:01.00] Hello, World!", "[00:02.80]",
                                            "[00:03.00] This is a <test> & more."};
        QTest::newRow("word-timed lrc")
            << "lrc" << true
            << QStringList{"[00:01.00]<00:01.00>Hello, <00:02.00>World! <00:02.80>", "[00:02.80]",
                           "[00:03.00]<00:03.00>This <00:04.00>is <00:05.00>a <00:06.00><test> "
                           "<00:06.80>& <00:08.00>more. <00:08.80>"};
        QTest::newRow("txt") << "txt" << true
                             << QStringList{"Hello, World!", "", "This is a <test> & more."};
        QTest::newRow("srt") << "srt" << false
                             << QStringList{"1",
                                            "00:00:01,000 --> 00:00:02,800",
                                            "Hello, World!",
                                            "",
                                            "2",
                                            "00:00:03,000 --> 00:00:08,800",
                                            "This is a <test> & more.",
                                            ""};
        QTest::newRow("vtt") << "vtt" << false
                             << QStringList{"WEBVTT",
                                            "",
                                            "00:00:01.000 --> 00:00:02.800",
                                            "Hello, World!",
                                            "",
                                            "00:00:03.000 --> 00:00:08.800",
                                            "This is a &lt;test&gt; &amp; more.",
                                            ""};
    }
    void outputsFollowTheTextsLines() {
        QFETCH(QString, key);
        QFETCH(bool, wordTimed);
        QFETCH(QStringList, lines);
        const TWriteOptions options{40, wordTimed, false};
        QCOMPARE(
            AlignedOutputLines(*OutputFormatOfKey(key), aligned(SongLines, SongHeard), options),
            lines);
    }

    // With speaker labels each line of the text names its speaker where the speaker changes, as
    // the formats do for a recognized transcript; a line is never split for it.
    void speakersAreNamedWhereTheyChange_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wordTimed");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lrc") << "lrc" << false
                             << QStringList{"[00:01.00] Speaker 1: Hello, World!", "[00:02.80]",
                                            "[00:03.00] Speaker 2: This is a <test> & more.",
                                            "[00:09.00] again"};
        QTest::newRow("word-timed lrc")
            << "lrc" << true
            << QStringList{"[00:01.00]Speaker 1: <00:01.00>Hello, <00:02.00>World! <00:02.80>",
                           "[00:02.80]",
                           "[00:03.00]Speaker 2: <00:03.00>This <00:04.00>is <00:05.00>a "
                           "<00:06.00><test> <00:06.80>& <00:08.00>more. <00:08.80>",
                           "[00:09.00]<00:09.00>again <00:09.80>"};
        QTest::newRow("txt") << "txt" << false
                             << QStringList{"Speaker 1: Hello, World!", "",
                                            "Speaker 2: This is a <test> & more.", "again"};
        QTest::newRow("srt") << "srt" << false
                             << QStringList{"1",
                                            "00:00:01,000 --> 00:00:02,800",
                                            "Speaker 1: Hello, World!",
                                            "",
                                            "2",
                                            "00:00:03,000 --> 00:00:08,800",
                                            "Speaker 2: This is a <test> & more.",
                                            "",
                                            "3",
                                            "00:00:09,000 --> 00:00:10,000",
                                            "again",
                                            ""};
        QTest::newRow("vtt") << "vtt" << false
                             << QStringList{"WEBVTT",
                                            "",
                                            "00:00:01.000 --> 00:00:02.800",
                                            "<v Speaker 1>Hello, World!",
                                            "",
                                            "00:00:03.000 --> 00:00:08.800",
                                            "<v Speaker 2>This is a &lt;test&gt; &amp; more.",
                                            "",
                                            "00:00:09.000 --> 00:00:10.000",
                                            "<v Speaker 2>again",
                                            ""};
    }
    void speakersAreNamedWhereTheyChange() {
        QFETCH(QString, key);
        QFETCH(bool, wordTimed);
        QFETCH(QStringList, lines);
        TAlignedText text =
            aligned(SongLines + QStringList{u"again"_qs}, SongHeard + QStringLiteral(" again"));
        const QList<int> speakers{0, 1, 1};
        for (qsizetype k = 0; k < text.Transcript.Segments.size(); ++k) {
            TTranscriptSegment& segment = text.Transcript.Segments[k];
            segment.Speaker = speakers.at(k);
            for (TTimedWord& word : segment.Words)
                word.Speaker = segment.Speaker;
        }
        QCOMPARE(AlignedOutputLines(*OutputFormatOfKey(key), text, {40, wordTimed, false}), lines);
    }

    // A line too wide for two lines of a cue, or spoken for longer than the longest cue, is split
    // into cues that each keep to the rules; no cue holds words of two lines of the text.
    void longLinesAreSplitIntoCuesOfTheirOwn() {
        const QString longLine = u"one two three four five six seven eight nine ten eleven "
                                 "twelve thirteen fourteen fifteen sixteen"_qs;
        const QStringList text{u"short line"_qs, longLine, u"last words"_qs};
        const TAlignedText result = aligned(text, text.join(QLatin1Char(' ')));
        const QList<qsizetype> starts = CueStartsOfLines(result, 20);
        QVERIFY(starts.size() > 3);
        QCOMPARE(starts.first(), 0);
        QVERIFY(starts.contains(2));  // the long line starts a cue
        QVERIFY(starts.contains(18)); // and so does the line after it
        const QList<TTimedWord> words = result.Transcript.Words();
        for (const TCue& cue : LayOutCuesAt(words, 20, starts)) {
            QVERIFY(cue.Lines.size() <= wordlayout::kMaxCueLines);
            for (const QString& line : cue.Lines)
                QVERIFY2(DisplayWidth(line) <= 20, qPrintable(line));
            QVERIFY(cue.EndMs - cue.StartMs <= wordlayout::kMaxCueMs);
        }
        // Short lines stay one cue each, however near the limit.
        QCOMPARE(CueStartsOfLines(aligned({u"a b"_qs, u"c d"_qs}, u"a b c d"_qs), 20),
                 (QList<qsizetype>{0, 2}));
    }

    // With "Two-Line Subtitles" the cues are laid out over the whole text and may hold words of
    // two of its lines.
    void twoLineSubtitlesMayJoinLines() {
        const TAlignedText result =
            aligned({u"Hi there"_qs, u"my friend"_qs}, u"hi there my friend"_qs);
        const QStringList lines = AlignedOutputLines(format("srt"), result, {40, false, true});
        QCOMPARE(lines,
                 (QStringList{"1", "00:00:01,000 --> 00:00:04,800", "Hi there my friend", ""}));
    }

    // A format without its own rules here is written by its own writer from the aligned
    // transcript: a segment a line of the text, with the text's words.
    void otherFormatsGetTheAlignedTranscript() {
        TOutputFormat counted;
        counted.Key = QStringLiteral("counted");
        counted.Extension = QStringLiteral(".cnt");
        counted.Write = [](const TTranscript& t, const TWriteOptions&) {
            QStringList lines;
            for (const TTranscriptSegment& s : t.Segments)
                lines.append(
                    QStringLiteral("%1 %2 %3").arg(s.StartMs).arg(s.Words.size()).arg(s.Text));
            return lines;
        };
        RegisterOutputFormat(counted);
        QCOMPARE(AlignedOutputLines(*OutputFormatOfKey(u"counted"_qs),
                                    aligned(SongLines, SongHeard), {}),
                 QStringList({"1000 2 Hello, World!", "3000 6 This is a <test> & more."}));
    }
};

VELTRINO_TEST_CORE_MAIN(TestAlignedOutputs)
#include "test_alignedoutputs.moc"
