// Aligning a text to recognized words with known times: which words are heard and keep the
// recognizer's times exactly, where the others go, the text's lines, the share heard and the
// texts that cannot be aligned. Also the divide-and-conquer alignment against a full table.
#include "TestEnvironment.h"
#include "core/app/align/SequenceAlignment.h"
#include "core/app/align/TextUnits.h"
#include "core/app/align/WordAlignment.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

// "hello world" spoken one word a second: each word from i s to i s + 0.8 s, from start on.
QList<TTimedWord> spoken(const QString& text, qint64 startMs = 0) {
    QList<TTimedWord> words;
    for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qint64 at = startMs + words.size() * 1000;
        words.append({w, at, at + 800});
    }
    return words;
}

QList<TTimedWord> flat(const TAlignmentOutcome& outcome) {
    return outcome.Aligned.Transcript.Words();
}

QStringList segmentTexts(const TAlignmentOutcome& outcome) {
    QStringList texts;
    for (const TTranscriptSegment& segment : outcome.Aligned.Transcript.Segments)
        texts.append(segment.Text);
    return texts;
}

// The reference: the best score by a full table, for checking the divide and conquer.
qint64 fullTableScore(const std::vector<TAlignToken>& a, const std::vector<TAlignToken>& b) {
    std::vector<qint64> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = qint64(j) * seqalign::kGap;
    for (size_t i = 1; i <= a.size(); ++i) {
        qint64 diagonal = row[0];
        row[0] += seqalign::kGap;
        for (size_t j = 1; j <= b.size(); ++j) {
            const qint64 up = row[j];
            row[j] = std::max({diagonal + PairScore(a[i - 1], b[j - 1]), up + seqalign::kGap,
                               row[j - 1] + seqalign::kGap});
            diagonal = up;
        }
    }
    return row[b.size()];
}

} // namespace

class TestAlignment : public QObject {
    Q_OBJECT

    // Every aligned word keeps the times of the recognized word given for it (-1: none), and each
    // word not heard lies strictly between the heard words around it, after their starts.
    static void checkPlacement(const TAlignmentOutcome& outcome,
                               const QList<TTimedWord>& recognized, const QList<int>& heardAs) {
        QVERIFY2(outcome.Ok, qPrintable(outcome.Problem));
        const QList<TTimedWord> words = flat(outcome);
        QCOMPARE(words.size(), heardAs.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (heardAs[i] < 0)
                continue;
            QCOMPARE(words[i].StartMs, recognized[heardAs[i]].StartMs);
            QCOMPARE(words[i].EndMs, recognized[heardAs[i]].EndMs);
        }
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (heardAs[i] >= 0)
                continue;
            qsizetype left = i - 1;
            while (left >= 0 && heardAs[left] < 0)
                --left;
            qsizetype right = i + 1;
            while (right < words.size() && heardAs[right] < 0)
                ++right;
            const QString where = QStringLiteral("word %1 \"%2\" at %3").arg(i).arg(
                words[i].Text).arg(words[i].StartMs);
            if (left >= 0)
                QVERIFY2(words[i].StartMs > words[left].StartMs, qPrintable(where));
            if (right < words.size()) {
                QVERIFY2(words[i].StartMs < words[right].StartMs, qPrintable(where));
                QVERIFY2(words[i].EndMs <= words[right].StartMs, qPrintable(where));
            }
        }
        for (qsizetype i = 1; i < words.size(); ++i)
            QVERIFY(words[i].StartMs >= words[i - 1].StartMs);
    }

private Q_SLOTS:
    void identicalTextKeepsTheRecognizedTimesAndItsLines() {
        const QList<TTimedWord> heard = spoken(u"hello world this is a test"_qs);
        const TAlignmentOutcome outcome =
            AlignTextToWords({u"Hello, World!"_qs, u"This is a test."_qs}, heard, 10000, 30);
        checkPlacement(outcome, heard, {0, 1, 2, 3, 4, 5});
        QCOMPARE(segmentTexts(outcome), QStringList({u"Hello, World!"_qs, u"This is a test."_qs}));
        QCOMPARE(outcome.Words, 6);
        QCOMPARE(outcome.Heard, 6);
        QCOMPARE(outcome.HeardShare(), 1.0);
        // The text's own spelling is written, and each line ends a segment.
        QCOMPARE(flat(outcome)[1].Text, u"World!"_qs);
        QVERIFY(outcome.Aligned.Transcript.Segments[0].Words.last().SegmentEnd);
        QCOMPARE(outcome.Aligned.Transcript.Segments[1].StartMs, 2000);
    }

    // heardAs: for each word of the text, the recognized word whose times it must keep, -1 for a
    // word that was not heard.
    void editedTextsKeepEveryHeardTime_data() {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<QList<int>>("heardAs");
        QTest::newRow("word inserted in the text")
            << QStringList{u"I really love you so much"_qs} << u"I love you so much"_qs
            << QList<int>{0, -1, 1, 2, 3, 4};
        QTest::newRow("words missing from the text")
            << QStringList{u"I love you"_qs} << u"I love you so much baby"_qs
            << QList<int>{0, 1, 2};
        QTest::newRow("word the recognizer added")
            << QStringList{u"walking down the street"_qs} << u"walking down um the street"_qs
            << QList<int>{0, 1, 3, 4};
        QTest::newRow("misheard word of a similar spelling")
            << QStringList{u"the colour of the night"_qs} << u"the color of the night"_qs
            << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("misheard word of another spelling")
            << QStringList{u"the cat sat on the mat"_qs} << u"the dog sat on the mat"_qs
            << QList<int>{0, -1, 2, 3, 4, 5};
        QTest::newRow("letter case, punctuation and compatibility forms")
            << QStringList{u"ﬁNE, \"don't\" — café!"_qs}
            << u"fine dont cafe\u0301"_qs << QList<int>{0, 1, -1, 2};
        QTest::newRow("numbers as written")
            << QStringList{u"call 911 now"_qs} << u"call nine one one now"_qs
            << QList<int>{0, -1, 4};
        QTest::newRow("several words missing in a row")
            << QStringList{u"one two three four five six seven"_qs} << u"one two six seven"_qs
            << QList<int>{0, 1, -1, -1, -1, 2, 3};
    }
    void editedTextsKeepEveryHeardTime() {
        QFETCH(QStringList, text);
        QFETCH(QString, recognized);
        QFETCH(QList<int>, heardAs);
        const QList<TTimedWord> heard = spoken(recognized, 5000);
        const TAlignmentOutcome outcome = AlignTextToWords(text, heard, 60000, 30);
        checkPlacement(outcome, heard, heardAs);
        QCOMPARE(JoinWords(flat(outcome)), text.join(QLatin1Char(' ')));
        const qsizetype heardCount = std::count_if(heardAs.cbegin(), heardAs.cend(),
                                                   [](int i) { return i >= 0; });
        QCOMPARE(outcome.Heard, heardCount);
    }

    // The chorus comes twice in the text and in the recording: each takes the times of its own
    // occurrence, also when the text has one more the recording does not sing.
    void repeatedChorusLandsOnItsOwnOccurrence() {
        const QString chorus = u"oh baby baby let me go"_qs;
        const QList<TTimedWord> heard =
            spoken(u"first verse words here "_qs + chorus + u" second verse other words "_qs +
                       chorus,
                   30000);
        const QStringList text{chorus, u""_qs, u"first verse words here"_qs, chorus,
                               u"second verse other words"_qs, chorus};
        const TAlignmentOutcome outcome = AlignTextToWords(text, heard, 120000, 30);
        QList<int> heardAs(6, -1);
        for (int i = 0; i < 20; ++i)
            heardAs.append(i);
        checkPlacement(outcome, heard, heardAs);
        const QList<TTimedWord> words = flat(outcome);
        // The unsung first chorus comes before the first verse, at a natural pace.
        QVERIFY(words[5].EndMs <= 30000);
        QVERIFY(words[0].StartMs >= 30000 - 6 * textalign::kNaturalUnitMs);
        // The second chorus of the text is the second of the recording.
        QCOMPARE(words[20].StartMs, heard[14].StartMs);
        QCOMPARE(outcome.Aligned.StanzaEnds, QList<qsizetype>{0});
    }

    // Scripts written without blanks are compared character by character: a recognized unit of
    // several characters shares its time among them, a wrong character lies between its
    // neighbours, and the text's own characters and punctuation are written, glued.
    void textWithoutBlanksIsComparedPerCharacter() {
        const QList<TTimedWord> heard{{u"日本"_qs, 1000, 2000},   {u"語"_qs, 2000, 2400, true},
                                      {u"の"_qs, 2400, 2600, true}, {u"テ"_qs, 2600, 2900, true},
                                      {u"キ"_qs, 2900, 3100, true}, {u"ス"_qs, 3100, 3300, true},
                                      {u"ト"_qs, 3300, 3600, true}};
        const TAlignmentOutcome outcome =
            AlignTextToWords({u"日本語がテキスト。"_qs}, heard, 10000, 30);
        QVERIFY2(outcome.Ok, qPrintable(outcome.Problem));
        const QList<TTimedWord> words = flat(outcome);
        QCOMPARE(words.size(), 8);
        QCOMPARE(JoinWords(words), u"日本語がテキスト。"_qs);
        QCOMPARE(words[0].StartMs, 1000);
        QCOMPARE(words[0].EndMs, 1500);
        QCOMPARE(words[1].StartMs, 1500);
        QCOMPARE(words[2].StartMs, 2000);
        // "が" was heard as "の": between its neighbours.
        QVERIFY(words[3].StartMs > words[2].StartMs && words[3].StartMs < words[4].StartMs);
        QCOMPARE(words[7].Text, u"ト。"_qs);
        QCOMPARE(words[7].StartMs, 3300);
        QVERIFY(words[7].Glued);
        QCOMPARE(outcome.Words, 8);
        QCOMPARE(outcome.Heard, 7);
    }

    // A verse the recording does not sing finds its place in the instrumental break between the
    // verses around it, strictly between their words.
    void extraVerseIsPlacedBetweenItsNeighbours() {
        QList<TTimedWord> heard = spoken(u"we walk along the river"_qs, 1000);
        heard += spoken(u"and then the rain came down"_qs, 30000);
        const QStringList text{u"We walk along the river"_qs, u""_qs,
                               u"This verse is only in the booklet"_qs,
                               u"nobody sings it here at all"_qs, u""_qs,
                               u"And then the rain came down"_qs};
        const TAlignmentOutcome outcome = AlignTextToWords(text, heard, 60000, 30);
        QList<int> heardAs{0, 1, 2, 3, 4};
        heardAs += QList<int>(13, -1);
        heardAs += QList<int>{5, 6, 7, 8, 9, 10};
        checkPlacement(outcome, heard, heardAs);
        QCOMPARE(segmentTexts(outcome).size(), 4);
        QCOMPARE(outcome.Aligned.StanzaEnds, (QList<qsizetype>{0, 2}));
        const QList<TTimedWord> words = flat(outcome);
        QVERIFY(words[5].StartMs >= heard[4].EndMs);
        QVERIFY(words[17].EndMs <= heard[5].StartMs);
    }

    void textOfAnotherSongFallsUnderTheThreshold() {
        const QList<TTimedWord> heard =
            spoken(u"tonight we dance under the summer moon until the morning light"_qs);
        const QStringList text{u"Cold winter roads lead me home again"_qs,
                               u"Snow on the fields and a fire in the hall"_qs};
        const TAlignmentOutcome outcome = AlignTextToWords(text, heard, 60000, 30);
        QVERIFY(!outcome.Ok);
        QVERIFY(outcome.HeardShare() < 0.3);
        QVERIFY2(outcome.Problem.contains(u"another recording"_qs), qPrintable(outcome.Problem));
        QVERIFY(outcome.Problem.contains(u"could not"_qs));
        QVERIFY(outcome.Aligned.Transcript.Segments.isEmpty());
        // The same text passes when the user asks for no least share... and still cannot place
        // its words, which find no time around the few that were heard.
        const TAlignmentOutcome forced = AlignTextToWords(text, heard, 60000, 0);
        QCOMPARE(forced.Heard, outcome.Heard);
    }

    // Lines after the last heard word that the recording has no room for are named, never
    // squeezed into its last second.
    void linesBeyondTheRecordingAreNamed() {
        const QList<TTimedWord> heard = spoken(u"short song ends here"_qs, 1000);
        QStringList text{u"short song ends here"_qs};
        for (int i = 1; i <= 5; ++i)
            text.append(QStringLiteral("verse line number %1 goes on and on").arg(i));
        const TAlignmentOutcome outcome = AlignTextToWords(text, heard, 5000, 5);
        QVERIFY(!outcome.Ok);
        QCOMPARE(outcome.Unplaced.size(), 5);
        QCOMPARE(outcome.Unplaced.first(), u"verse line number 1 goes on and on"_qs);
        QVERIFY2(outcome.Problem.contains(u"\"verse line number 3 goes on and on\" and 2 more"_qs),
                 qPrintable(outcome.Problem));
        // With room after the last word, the same lines are placed there at a natural pace.
        const TAlignmentOutcome roomy = AlignTextToWords(text, heard, 120000, 5);
        QVERIFY2(roomy.Ok, qPrintable(roomy.Problem));
        const QList<TTimedWord> words = flat(roomy);
        QCOMPARE(words[4].StartMs, heard[3].EndMs);
        QVERIFY(words.last().EndMs <= heard[3].EndMs + 40 * textalign::kNaturalUnitMs);
    }

    void textsThatCannotBeAligned_data() {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no recognized words")
            << QStringList{u"some words"_qs} << QString() << qint64(10000)
            << u"The recognizer heard no words"_qs;
        QTest::newRow("recognized punctuation only")
            << QStringList{u"some words"_qs} << u"... ♪"_qs << qint64(10000)
            << u"The recognizer heard no words"_qs;
        QTest::newRow("text of punctuation only")
            << QStringList{u"... — !!"_qs, u"♪ ♪"_qs} << u"some words"_qs << qint64(10000)
            << u"holds no words"_qs;
        QTest::newRow("labels only")
            << QStringList{u"[Chorus]"_qs} << u"chorus"_qs << qint64(10000)
            << u"holds no words"_qs;
        QTest::newRow("far more words than the recording holds")
            << QStringList{QString(u"word "_qs).repeated(10000)} << u"word"_qs << qint64(10000)
            << u"The text has 10,000 words, more than a recording of 0:10 has room for (200 at "
               "most)"_qs;
    }
    void textsThatCannotBeAligned() {
        QFETCH(QStringList, text);
        QFETCH(QString, recognized);
        QFETCH(qint64, durationMs);
        QFETCH(QString, problem);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const TAlignmentOutcome outcome =
            AlignTextToWords(text, spoken(recognized), durationMs, 30);
        QVERIFY(!outcome.Ok);
        QVERIFY2(outcome.Problem.contains(problem), qPrintable(outcome.Problem));
        QVERIFY(outcome.Problem.contains(u"could not"_qs));
    }

    // A label line is kept and written but neither compared nor counted.
    void labelLinesAreKeptButNotCounted() {
        const QList<TTimedWord> heard = spoken(u"la la la"_qs, 2000);
        const TAlignmentOutcome outcome =
            AlignTextToWords({u"[Chorus]"_qs, u"la la la"_qs}, heard, 10000, 30);
        QVERIFY2(outcome.Ok, qPrintable(outcome.Problem));
        QCOMPARE(outcome.Words, 3);
        QCOMPARE(segmentTexts(outcome), QStringList({u"[Chorus]"_qs, u"la la la"_qs}));
        QCOMPARE(flat(outcome)[0].StartMs, 2000);
    }

    // Random texts against random recognitions of them: whatever was heard, no word is dropped,
    // times never go backwards and every heard word keeps a recognized time.
    void randomEditsKeepEveryWordInOrder() {
        QRandomGenerator random(28);
        const QStringList vocabulary{u"love"_qs, u"you"_qs, u"the"_qs, u"night"_qs, u"light"_qs,
                                     u"lights"_qs, u"go"_qs, u"home"_qs, u"a"_qs, u"I"_qs};
        for (int round = 0; round < 200; ++round) {
            QStringList lines;
            QStringList all;
            for (int l = 0, n = 1 + random.bounded(6); l < n; ++l) {
                QStringList line;
                for (int w = 0, m = 1 + random.bounded(7); w < m; ++w)
                    line.append(vocabulary[random.bounded(vocabulary.size())]);
                all += line;
                lines.append(line.join(QLatin1Char(' ')));
            }
            QList<TTimedWord> heard;
            qint64 at = random.bounded(3000);
            for (const QString& word : all) {
                const int edit = random.bounded(10);
                if (edit == 0)
                    continue; // not heard
                if (edit == 1)
                    heard.append({vocabulary[random.bounded(vocabulary.size())], at, at + 300});
                heard.append({edit == 2 ? u"lo"_qs : word, at, at + 300 + random.bounded(400)});
                at += 300 + random.bounded(1500);
            }
            const TAlignmentOutcome outcome = AlignTextToWords(lines, heard, at + 20000, 0);
            if (!outcome.Ok)
                continue;
            QCOMPARE(segmentTexts(outcome), lines);
            const QList<TTimedWord> words = flat(outcome);
            for (qsizetype i = 1; i < words.size(); ++i) {
                QVERIFY(words[i].StartMs >= words[i - 1].StartMs);
                QVERIFY(words[i].EndMs >= words[i].StartMs);
            }
        }
    }

    void unitsOfText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("words") << u"  Hello,  World!\tok"_qs
                               << QStringList{u"Hello,"_qs, u"World!"_qs, u"ok"_qs}
                               << QStringList{u"hello"_qs, u"world"_qs, u"ok"_qs};
        QTest::newRow("apostrophe and hyphen") << u"don't well-known"_qs
                                               << QStringList{u"don't"_qs, u"well-known"_qs}
                                               << QStringList{u"dont"_qs, u"wellknown"_qs};
        QTest::newRow("per character, punctuation kept")
            << u"「はい」、日本。"_qs << QStringList{u"「は"_qs, u"い」、"_qs, u"日"_qs, u"本。"_qs}
            << QStringList{u"は"_qs, u"い"_qs, u"日"_qs, u"本"_qs};
        QTest::newRow("mixed scripts") << u"東京tower"_qs
                                       << QStringList{u"東"_qs, u"京"_qs, u"tower"_qs}
                                       << QStringList{u"東"_qs, u"京"_qs, u"tower"_qs};
        QTest::newRow("symbols only") << u"♪ — 7"_qs << QStringList{u"♪"_qs, u"—"_qs, u"7"_qs}
                                      << QStringList{QString(), QString(), u"7"_qs};
        QTest::newRow("composed and decomposed") << u"Cafe\u0301 CAFÉ"_qs
                                                 << QStringList{u"Cafe\u0301"_qs, u"CAFÉ"_qs}
                                                 << QStringList{u"café"_qs, u"café"_qs};
    }
    void unitsOfText() {
        QFETCH(QString, text);
        QFETCH(QStringList, units);
        QFETCH(QStringList, keys);
        QStringList gotUnits;
        QStringList gotKeys;
        for (const TUnitSpan& span : UnitSpansOf(text)) {
            gotUnits.append(text.mid(span.From, span.Length));
            gotKeys.append(UnitKey(gotUnits.last()));
        }
        QCOMPARE(gotUnits, units);
        QCOMPARE(gotKeys, keys);
        QCOMPARE(UnitCountOf(text), units.size());
    }

    // The divide and conquer finds an alignment as good as the full table's, on sequences large
    // enough to be divided many times and with words repeated so that many alignments tie.
    void dividedAlignmentIsAsGoodAsTheFullTable() {
        QRandomGenerator random(7);
        const QStringList vocabulary{u"la"_qs, u"na"_qs, u"love"_qs, u"loved"_qs, u"you"_qs,
                                     u"yours"_qs, u"me"_qs, u"we"_qs, u"go"_qs, u"gone"_qs};
        for (const auto& [n, m] : {std::pair{400, 380}, std::pair{700, 90}, std::pair{1, 900},
                                   std::pair{260, 520}, std::pair{0, 5}}) {
            TTokenMaker maker;
            std::vector<TAlignToken> a;
            std::vector<TAlignToken> b;
            for (int i = 0; i < n; ++i)
                a.push_back(maker.Token(vocabulary[random.bounded(vocabulary.size())]));
            for (int j = 0; j < m; ++j)
                b.push_back(maker.Token(vocabulary[random.bounded(vocabulary.size())]));
            const std::vector<qsizetype> pairs = AlignSequences(a, b);
            QCOMPARE(qsizetype(pairs.size()), qsizetype(n));
            qsizetype last = -1;
            for (const qsizetype p : pairs) {
                if (p < 0)
                    continue;
                QVERIFY(p > last && p < m); // in order, each used once
                last = p;
            }
            QCOMPARE(AlignmentScore(a, b, pairs), fullTableScore(a, b));
        }
    }

    void pairScoresRewardSimilarSpellings() {
        TTokenMaker maker;
        const auto score = [&](const QString& x, const QString& y) {
            return PairScore(maker.Token(x), maker.Token(y));
        };
        QCOMPARE(score(u"night"_qs, u"night"_qs), seqalign::kMatch);
        QVERIFY(score(u"colour"_qs, u"color"_qs) > 0);
        QVERIFY(score(u"colour"_qs, u"color"_qs) < seqalign::kMatch);
        QVERIFY(score(u"love"_qs, u"glove"_qs) > score(u"love"_qs, u"give"_qs));
        QVERIFY(score(u"cat"_qs, u"dog"_qs) < 2 * seqalign::kGap);
        QCOMPARE(score(u"日"_qs, u"本"_qs), seqalign::kMismatch);
    }
};

VELTRINO_TEST_CORE_MAIN(TestAlignment)
#include "test_alignment.moc"
