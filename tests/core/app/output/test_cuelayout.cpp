// Lyric lines, subtitle cues and sentences laid out from timed words: the rules every layout
// keeps, the break each kind of text gets, and the files read back by an independent parser
// (karaoke LRC) and by ffmpeg (SRT, WebVTT).

#include "TestEnvironment.h"
#include "core/app/output/CueLayout.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/app/output/formats/SrtFormat.h"
#include "core/app/output/formats/TextFormat.h"
#include "core/app/output/formats/VttFormat.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace wordlayout;

namespace {

// Words from a script: items separated by blanks, each lasting wordMs right after the one
// before; "~N" is N ms of silence, a leading "+" a unit glued to the one before.
QList<TTimedWord> spoken(const QString& script, qint64 wordMs = 300) {
    QList<TTimedWord> words;
    qint64 t = 0;
    for (const QString& item : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (item.startsWith(QLatin1Char('~'))) {
            t += item.mid(1).toLongLong();
            continue;
        }
        // A lone "+" is not taken as glue, since glue needs a unit after it. As a worked example,
        // "a ~500 +b" at 300 ms gives a at 0–300 and b glued at 800–1100.
        const bool glued = item.size() > 1 && item.startsWith(QLatin1Char('+'));
        words.append({glued ? item.mid(1) : item, t, t + wordMs, glued});
        t += wordMs;
    }
    return words;
}

// This text has sentence stops, commas, a semicolon, a colon, an exclamation and a question mark,
// so every kind of break occurs in one text. Every row built from it is laid out at the same four
// line lengths.
const QString kStory = QStringLiteral(
    "It was late in the evening when the train finally pulled into the station. Nobody was "
    "waiting on the platform, and the lamps flickered in the wind; she picked up her bag, looked "
    "around once, and walked towards the exit without a word. Outside, the streets were empty! "
    "Had everyone left the town? She did not know, and for a moment she did not care: the air "
    "smelled of rain and cut grass, the way it had when she was a child running through the "
    "fields behind her grandmother's house, long before any of this had begun.");

QList<TTimedWord> story(qint64 wordMs) {
    return spoken(kStory, wordMs);
}

// The story with a silence of 0.2 to 1.7 s after every fifth word.
QList<TTimedWord> storyWithPauses() {
    // The shift grows only after words 4, 9, 14 and so on, so each pause falls between a fifth
    // word and the next. For example, i = 4 adds 200 + 148 = 348 ms and i = 9 adds 200 + 333 = 533
    // ms.
    QList<TTimedWord> words = story(280);
    qint64 shift = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        words[i].StartMs += shift;
        words[i].EndMs += shift;
        if (i % 5 == 4)
            shift += 200 + (i * 37 % 1500);
    }
    return words;
}

// Every seventh word, starting with the first, is "wordlonger" and the rest are "word". With no
// punctuation, only widths, the 250 ms pace and the time limits can decide where cues break.
QList<TTimedWord> unpunctuated(int count) {
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(
            QStringLiteral("word%1").arg(i % 7 == 0 ? QStringLiteral("longer") : QString()));
    return spoken(items.join(' '), 250);
}

// All words start and end at the same 5000 ms. Their times give no pause and no length, so only
// the text and the width can separate the cues.
QList<TTimedWord> crowded() {
    QList<TTimedWord> words = story(300);
    for (TTimedWord& w : words)
        w.StartMs = w.EndMs = 5000;
    return words;
}

// The words start 3 s apart and last 200 ms each, leaving 2.8 s of silence after every word. Each
// cue then needs lengthening on its own.
QList<TTimedWord> sparse() {
    QList<TTimedWord> words = spoken(QStringLiteral("One. Two. Three, four. Five six."), 200);
    for (qsizetype i = 0; i < words.size(); ++i) {
        words[i].StartMs = i * 3000;
        words[i].EndMs = i * 3000 + 200;
    }
    return words;
}

// Each word runs 300 + 450 = 750 ms while the next starts after 300 ms. The gap between any two
// words is therefore negative.
QList<TTimedWord> overlapping() {
    QList<TTimedWord> words = story(300);
    for (TTimedWord& w : words)
        w.EndMs += 450; // every word ends after the next one has started
    return words;
}

// Each Han character after the first is glued to the one before. The full stop follows every ninth
// character and the comma every fourth otherwise, each written inside the same unit. For example,
// i = 3 gets "，", i = 8 gets "。", and i = 35 (a multiple of both) gets "。".
QList<TTimedWord> chinese(int count) {
    static const QString kHan = QStringLiteral("我们今天去公园散步天气很好大家都很开心");
    QString script;
    for (int i = 0; i < count; ++i) {
        script += (i == 0 ? QStringLiteral("") : QStringLiteral(" +")) + kHan[i % kHan.size()];
        if (i % 9 == 8)
            script += QStringLiteral("。");
        else if (i % 4 == 3)
            script += QStringLiteral("，");
    }
    return spoken(script, 200);
}

// These words are wider than the 16 and 42 limits, so layouts must accept a single-word line over
// the limit.
QList<TTimedWord> withLongWords() {
    return spoken(QStringLiteral(
        "see the supercalifragilisticexpialidocious pneumonoultramicroscopicsilicovolcanoconiosis "
        "word now, and then floccinaucinihilipilification again. ok"));
}

// Whether the line is words[first..last] joined, the line break falling at a word boundary;
// returns the index after the line's last word, or -1.
qsizetype lineEndIn(const QList<TTimedWord>& words, qsizetype first, qsizetype last,
                    const QString& line) {
    // Prefixes are tried from one word upward, and the first whose joined text equals the line
    // wins. So a line passes only if it is exactly the next words with the joining blanks, no more
    // and no less.
    for (qsizetype end = first; end <= last; ++end)
        if (JoinWords(words.mid(first, end - first + 1)) == line)
            return end + 1;
    return -1;
}

// The first broken rule of the cues laid out from words, or "" when they keep all of them.
QString brokenCueRule(const QList<TTimedWord>& words, const QList<TCue>& cues, int lineLength) {
    // A zero or negative line length is checked against kDefaultLineLength, not left without a
    // limit.
    const int limit = lineLength > 0 ? lineLength : kDefaultLineLength;
    qsizetype next = 0;
    for (qsizetype k = 0; k < cues.size(); ++k) {
        const TCue& cue = cues[k];
        const QString where = QStringLiteral("cue %1 (%2): ").arg(k).arg(cue.Lines.join('|'));
        // The cues must cover the words from index 0 in order, each starting right after the last
        // word of the one before. No cue may be empty.
        if (cue.FirstWord != next || cue.WordCount < 1)
            return where + QStringLiteral("does not continue the words in order");
        const qsizetype last = cue.FirstWord + cue.WordCount - 1;
        next = last + 1;
        if (cue.Lines.isEmpty() || cue.Lines.size() > kMaxCueLines)
            return where + QStringLiteral("has %1 lines").arg(cue.Lines.size());
        qsizetype at = cue.FirstWord;
        for (const QString& line : cue.Lines) {
            const qsizetype end = lineEndIn(words, at, last, line);
            if (end < 0)
                return where + QStringLiteral("a line is not the next words joined");
            // A line may exceed the limit only when it holds a single word, which cannot be
            // broken.
            if (DisplayWidth(line) > limit && end - at > 1)
                return where + QStringLiteral("a line of several words is over %1").arg(limit);
            at = end;
        }
        if (at != next)
            return where + QStringLiteral("leaves words out");
        // A cue may start later than its first word, as when crowded times push it back, but never
        // earlier.
        if (cue.StartMs < words[cue.FirstWord].StartMs)
            return where + QStringLiteral("starts before its first word");
        const qint64 shown = cue.EndMs - cue.StartMs;
        if (shown <= 0 || shown > kMaxCueMs)
            return where + QStringLiteral("is shown %1 ms").arg(shown);
        // The speech span is checked only for cues of several words, because a single word longer
        // than kMaxCueMs is cut short instead.
        if (cue.WordCount > 1 && words[last].EndMs - words[cue.FirstWord].StartMs > kMaxCueMs)
            return where + QStringLiteral("holds more than %1 ms of speech").arg(kMaxCueMs);
        if (k + 1 < cues.size()) {
            const qint64 gap = cues[k + 1].StartMs - cue.EndMs;
            if (gap < kMinGapMs)
                return where + QStringLiteral("is %1 ms before the next").arg(gap);
            // A cue under kMinCueMs passes only when the next cue follows at exactly kMinGapMs.
            // That means it was lengthened as far as the next cue allowed.
            if (shown < kMinCueMs && gap != kMinGapMs)
                return where + QStringLiteral("is shown %1 ms though there is room").arg(shown);
        } else if (shown < kMinCueMs) {
            return where + QStringLiteral("is the last and shown %1 ms").arg(shown);
        }
    }
    // After the loop, next is the index after the last cue's words, so a shortfall means trailing
    // words were dropped.
    if (next != words.size())
        return QStringLiteral("the cues hold %1 of %2 words").arg(next).arg(words.size());
    return {};
}

struct ParsedLrcWord {
    qint64 Ms = 0;
    QString Text;
    bool BlankBefore = false;
};

// The three captures at group, group + 1 and group + 2 are minutes, seconds and hundredths. For
// example, "100:05.00" gives 6,000,000 + 5,000 = 6,005,000 ms.
qint64 lrcMs(const QRegularExpressionMatch& m, int group) {
    return m.captured(group).toLongLong() * 60000 + m.captured(group + 1).toLongLong() * 1000 +
           m.captured(group + 2).toLongLong() * 10;
}

// An independent reader of karaoke LRC lines; a line it cannot read gives no words at all.
QList<QList<ParsedLrcWord>> parsedLrc(const QStringList& lines) {
    // Minutes may have more than two digits, so times past an hour read back. Capture 4 is
    // everything after the line time.
    static const QRegularExpression lineTime(
        QStringLiteral(R"(^\[(\d{2,}):([0-5]\d)\.(\d\d)\](.*)$)"));
    // Each match is an optional single blank, the time tag and the text up to the next
    // blank-and-tag or the line end. The text may not hold "<".
    static const QRegularExpression word(
        QStringLiteral(R"(( ?)<(\d{2,}):([0-5]\d)\.(\d\d)>([^<]+?)(?= ?<|$))"));
    QList<QList<ParsedLrcWord>> parsed;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = lineTime.match(line);
        if (!m.hasMatch())
            return {};
        QList<ParsedLrcWord> words;
        QString rebuilt;
        for (auto it = word.globalMatch(m.captured(4)); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            rebuilt += w.captured(0);
            words.append({lrcMs(w, 2), w.captured(5), !w.captured(1).isEmpty()});
        }
        // Concatenating the matches and comparing with the line body catches text the pattern
        // skipped. The line's own time must equal its first word's time. Returning an empty list
        // makes the size comparison in karaokeReadBack fail.
        if (rebuilt != m.captured(4) || words.isEmpty() || lrcMs(m, 1) != words.front().Ms)
            return {};
        parsed.append(words);
    }
    return parsed;
}

// The fewest lines words[first..last] fit in, first fit: every line at most lineLength wide
// unless it is a single word; one line when there is no limit.
qsizetype fewestLines(const QList<TTimedWord>& words, qsizetype first, qsizetype last,
                      int lineLength) {
    if (lineLength <= 0)
        return 1;
    qsizetype lines = 1;
    qsizetype lineStart = first;
    // A new line starts at word i when adding it would overflow the current line. For example, "aa
    // bb cc dd ee ff gg hh" is 23 wide, and adding "ii" makes 26, over 24.
    for (qsizetype i = first + 1; i <= last; ++i) {
        if (DisplayWidth(JoinWords(words.mid(lineStart, i - lineStart + 1))) > lineLength) {
            ++lines;
            lineStart = i;
        }
    }
    return lines;
}

QString ffmpeg() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

struct FfmpegRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Errors;
};

// ffmpeg reads the subtitle file and writes it again as SRT on its output.
FfmpegRun readBack(const QString& program, const QString& file) {
    QProcess process;
    // "-nostdin" keeps ffmpeg from reading the console. "-v error" leaves standard error empty
    // unless something fails. "-f srt -" writes SRT to standard output.
    process.start(program, {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                            QStringLiteral("error"), QStringLiteral("-i"), file,
                            QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")});
    FfmpegRun run;
    // After 60 s the wait gives up and Finished stays false, which the test reports as a failure.
    run.Finished = process.waitForFinished(60000);
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Errors = process.readAllStandardError();
    return run;
}

// The "start --> end" lines, decimal comma.
QStringList timeLines(const QString& text) {
    QStringList lines;
    // Both "\n" and "\r\n" endings are split, so files written either way give the same lines.
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
        if (line.contains(QLatin1String(" --> ")))
            lines.append(line.replace(QLatin1Char('.'), QLatin1Char(',')).trimmed());
    return lines;
}

} // namespace

// This registration lets QTest::addColumn and QFETCH carry word lists.
Q_DECLARE_METATYPE(QList<TTimedWord>)

class TestCueLayout : public QObject {
    Q_OBJECT
private:
    // The 12 texts at 4 line lengths give 48 rows. A length of 0 stands for the default width in
    // brokenCueRule and for no limit in fewestLines.
    static void addTexts() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<int>("lineLength");
        const QList<std::pair<const char*, QList<TTimedWord>>> texts{
            {"steady speech", story(320)},
            {"fast speech", story(90)},
            {"slow speech", story(900)},
            {"pauses", storyWithPauses()},
            {"no punctuation", unpunctuated(150)},
            {"long words", withLongWords()},
            {"crowded times", crowded()},
            {"sparse words", sparse()},
            {"overlapping times", overlapping()},
            {"one word longer than a cue", spoken(QStringLiteral("Ooooh."), 9000)},
            {"Chinese", chinese(120)},
            {"a single word", spoken(QStringLiteral("Hi"))},
        };
        for (const auto& [name, words] : texts)
            for (const int lineLength : {0, 16, 42, 80})
                QTest::addRow("%s, line %d", name, lineLength) << words << lineLength;
    }

private Q_SLOTS:
    void cueRules_data() { addTexts(); }

    void cueRules() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(int, lineLength);
        // Every rule in brokenCueRule is checked against the cues laid out for each row.
        const QList<TCue> cues = LayOutCues(words, lineLength);
        const QString broken = brokenCueRule(words, cues, lineLength);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }

    void noWords() {
        QVERIFY(LayOutCues({}, 42).isEmpty());
        QVERIFY(KaraokeLrcLines({}, 42).isEmpty());
        QVERIFY(TwoLineSrtLines({}, 42).isEmpty());
        // A WebVTT file keeps its header and the blank line after it even with no cues.
        QCOMPARE(TwoLineVttLines({}, 42), (QStringList{QStringLiteral("WEBVTT"), QString()}));
        QVERIFY(SentenceTextLines({}).isEmpty());
    }

    void cueBreaks_data() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QStringList>("cues");
        // A "|" in the expected strings separates the lines of one cue.
        QTest::newRow("after the sentence")
            << spoken(QStringLiteral("The quick brown fox jumps over it. Then the lazy dog "
                                     "sleeps all day long in the sun."))
            << 42
            << QStringList{QStringLiteral("The quick brown fox jumps over it."),
                           QStringLiteral("Then the lazy dog sleeps|all day long in the sun.")};
        // At 20 wide, the cue ends after "the river," rather than filling its second line.
        QTest::newRow("after the comma")
            << spoken(QStringLiteral("We walked along the river, and the light was fading fast"))
            << 20
            << QStringList{QStringLiteral("We walked along|the river,"),
                           QStringLiteral("and the light|was fading fast")};
        // The 1200 ms silence after "seven" ends the cue there, though the line "five six seven"
        // has room.
        QTest::newRow("at the pause")
            << spoken(QStringLiteral(
                   "one two three four five six seven ~1200 eight nine ten eleven twelve"))
            << 20
            << QStringList{QStringLiteral("one two three four|five six seven"),
                           QStringLiteral("eight nine ten|eleven twelve")};
        // The lines are 19 and 14 wide, both within 20, in one cue of two lines.
        QTest::newRow("balanced lines")
            << spoken(QStringLiteral("a bb ccc dddd eeeee ffffff ggggggg")) << 20
            << QStringList{QStringLiteral("a bb ccc dddd eeeee|ffffff ggggggg")};
        QTest::newRow("one line when it fits") << spoken(QStringLiteral("Short and sweet.")) << 42
                                               << QStringList{QStringLiteral("Short and sweet.")};
        QTest::newRow("a word over the limit alone on its line")
            << spoken(QStringLiteral("so supercalifragilisticexpialidocious")) << 10
            << QStringList{QStringLiteral("so|supercalifragilisticexpialidocious")};
        // Han characters count 2 each, so "今天天气好。" is exactly 12 wide. "我们去公园散步。" is 16 wide and
        // splits into two lines of 8 with no blank between glued units.
        QTest::newRow("glued units without blanks")
            << spoken(QStringLiteral("今 +天 +天 +气 +好。 +我 +们 +去 +公 +园 +散 +步。")) << 12
            << QStringList{QStringLiteral("今天天气好。"), QStringLiteral("我们去公|园散步。")};
    }

    void cueBreaks() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(int, lineLength);
        QFETCH(QStringList, cues);
        QStringList laidOut;
        for (const TCue& cue : LayOutCues(words, lineLength))
            laidOut.append(cue.Lines.join(QLatin1Char('|')));
        QCOMPARE(laidOut, cues);
    }

    // A line length beyond what a line can be is laid out as the widest line: crowded words (many
    // to a second, where only the width bounds a cue) cost no more than at that width.
    void lineLengthBeyondTheWidestLine() {
        QList<TTimedWord> words;
        for (int i = 0; i < 3000; ++i)
            words.append({QStringLiteral("w%1").arg(i), i, i + 1, false, i % 40 == 39, -1});
        // The last word gets a full stop so the text ends with a sentence.
        words.last().Text += QLatin1Char('.');
        const auto starts = [](const QList<TCue>& cues) {
            QList<int> firsts;
            for (const TCue& cue : cues)
                firsts.append(cue.FirstWord);
            return firsts;
        };
        QCOMPARE(starts(LayOutCues(words, 100000)), starts(LayOutCues(words, wordlayout::kWidestLine)));
        QCOMPARE(KaraokeLrcLines(words, 100000), KaraokeLrcLines(words, wordlayout::kWidestLine));
        for (const QString& line : KaraokeLrcLines(words, 100000))
            QVERIFY(line.size() < 20 * wordlayout::kWidestLine);
    }

    void longStretchSplit() {
        // Thirty "la" at 400 ms make 12 s of speech in 89 characters. That fits two lines of 80,
        // so at least two cues can only come from the limit on speech per cue.
        const QList<TTimedWord> words = spoken(QString(QStringLiteral("la ")).repeated(30), 400);
        const QList<TCue> cues = LayOutCues(words, 80); // the text alone would fit one cue
        QVERIFY(cues.size() >= 2);
        const QString broken = brokenCueRule(words, cues, 80);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }

    void cueTimes_data() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<QList<qint64>>("times"); // start and end of each cue
        // "Hi." is spoken 200 ms but shown a full second. There is room because "Bye." starts at
        // 5000.
        QTest::newRow("lengthened to a second")
            << QList<TTimedWord>{{"Hi.", 0, 200}, {"Bye.", 5000, 5300}}
            << QList<qint64>{0, 1000, 5000, 6000};
        // "No." starts at 600, so "Yes." ends at 520, 80 ms before it, instead of lasting a
        // second.
        QTest::newRow("no room: ends before the next")
            << QList<TTimedWord>{{"Yes.", 0, 100}, {"No.", 600, 7600}}
            << QList<qint64>{0, 520, 600, 7600};
        // With the next word 200 ms away, the first cue is held for kCrowdedCueMs and the second
        // moves later than its first word by the gap.
        QTest::newRow("hardly any room: the next starts later")
            << QList<TTimedWord>{{"Yes.", 0, 100}, {"No.", 200, 7200}}
            << QList<qint64>{0, kCrowdedCueMs, kCrowdedCueMs + kMinGapMs, 7200};
        // The cue text is 21 + 1 + 16 = 38 characters, so it stays up for the time to read them at
        // kMaxCharsPerSecond, far beyond the 200 ms spoken.
        QTest::newRow("shown while read")
            << QList<TTimedWord>{{"Incomprehensibilities", 0, 100},
                                 {"notwithstanding.", 100, 200},
                                 {"Next", 9000, 9200}}
            << QList<qint64>{0, 38 * 1000 / kMaxCharsPerSecond, 9000, 10000};
        // The 9000 ms word is shown from 100 ms only until 7100 ms.
        QTest::newRow("a word longer than a cue")
            << QList<TTimedWord>{{"Ooooh", 100, 9100}} << QList<qint64>{100, 7100};
    }

    void cueTimes() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(QList<qint64>, times);
        QList<qint64> laidOut;
        // At width 5, almost every word needs its own line, so the times depend on breaks between
        // cues, not on width.
        for (const TCue& cue : LayOutCues(words, 5))
            laidOut << cue.StartMs << cue.EndMs;
        QCOMPARE(laidOut, times);
    }

    void breakKinds_data() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("kind");
        // The first word lasts 0–100 ms and "next" starts after gap, so the gap alone decides
        // whether there is a pause. segmentEnd fills the fifth field of the first word.
        const auto two = [](const QString& first, qint64 gap, bool segmentEnd = false) {
            return QList<TTimedWord>{{first, 0, 100, false, segmentEnd},
                                     {QStringLiteral("next"), 100 + gap, 200 + gap}};
        };
        const int sentence = int(TBreakKind::Sentence);
        const int pause = int(TBreakKind::Pause);
        const int clause = int(TBreakKind::Clause);
        const int plain = int(TBreakKind::Plain);
        QTest::newRow("full stop") << two("end.", 0) << 0 << sentence;
        QTest::newRow("question in quotes") << two("\"why?\"", 0) << 0 << sentence;
        QTest::newRow("ellipsis") << two(QStringLiteral("so\u2026"), 0) << 0 << sentence;
        QTest::newRow("ideographic full stop") << two(QStringLiteral("好。"), 0) << 0 << sentence;
        // A closing bracket after the stop still counts as the end of a sentence.
        QTest::newRow("closing bracket after")
            << two(QStringLiteral("はい。」"), 0) << 0 << sentence;
        // The last word of the list always ends a sentence, even without a stop.
        QTest::newRow("last word") << two("next", 0) << 1 << sentence;
        QTest::newRow("pause") << two("and", kCueBreakPauseMs) << 0 << pause;
        // One millisecond under kCueBreakPauseMs gives no break of its own.
        QTest::newRow("short pause") << two("and", kCueBreakPauseMs - 1) << 0 << plain;
        // A segment end is a pause even with no silence after it.
        QTest::newRow("segment end") << two("and", 0, true) << 0 << pause;
        QTest::newRow("comma") << two("well,", 0) << 0 << clause;
        QTest::newRow("ideographic comma") << two(QStringLiteral("的、"), 0) << 0 << clause;
        QTest::newRow("full-width comma") << two(QStringLiteral("的，"), 0) << 0 << clause;
        QTest::newRow("semicolon") << two("this;", 0) << 0 << clause;
        // A dot inside the word, not at its end, does not end a sentence.
        QTest::newRow("decimal point inside") << two("3.5", 0) << 0 << plain;
        QTest::newRow("plain") << two("word", 0) << 0 << plain;
    }

    void breakKinds() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(int, index);
        QFETCH(int, kind);
        QCOMPARE(int(BreakKindAfter(words, index)), kind);
    }

    void displayWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("Latin") << QStringLiteral("word,") << 5;
        QTest::newRow("accents composed") << QStringLiteral("café") << 4;
        // The combining acute accent adds no width, so it measures like the composed "é".
        QTest::newRow("accent combining") << QStringLiteral("cafe\u0301") << 4;
        // Each Han character and the ideographic full stop count 2.
        QTest::newRow("Han") << QStringLiteral("中文。") << 6;
        QTest::newRow("Hangul") << QStringLiteral("한국어") << 6;
        // Six code units of which two are combining marks give width 4.
        QTest::newRow("Thai marks") << QStringLiteral("สวัสดี") << 4;
        // One code point stored as a surrogate pair counts once, as a wide character.
        QTest::newRow("outside the basic plane") << QStringLiteral("\U00020000") << 2;
    }

    void displayWidth() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(DisplayWidth(text), width);
    }

    void karaokeReadBack_data() { addTexts(); }

    // Every word comes back from an independent reader with its time (to the hundredth), its
    // text and its blank. Lines end after every sentence and long pause and nowhere else unless
    // the limit needs it, within the limit, in no more lines than the limit needs.
    void karaokeReadBack() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(int, lineLength);
        const QStringList lines = KaraokeLrcLines(words, lineLength);
        const QList<QList<ParsedLrcWord>> parsed = parsedLrc(lines);
        QCOMPARE(parsed.size(), lines.size());
        // A break is forced after a sentence or when the silence is longer than kLyricPauseMs. The
        // karaokeLines row with "~601" and "~600" shows 601 ms breaks and 600 ms does not.
        const auto forcedAfter = [&](qsizetype i) {
            return BreakKindAfter(words, i) == TBreakKind::Sentence ||
                   words[i + 1].StartMs - words[i].EndMs > kLyricPauseMs;
        };
        qsizetype i = 0;
        qsizetype stretchFirst = 0;
        qsizetype stretchLines = 0;
        for (const QList<ParsedLrcWord>& line : parsed) {
            const qsizetype first = i;
            for (const ParsedLrcWord& w : line) {
                QVERIFY(i < words.size());
                QCOMPARE(w.Text, words[i].Text);
                // LRC keeps hundredths, so start times are cut to 10 ms. For example, 1234 reads
                // back as 1230, written "00:01.23".
                QCOMPARE(w.Ms, words[i].StartMs / 10 * 10);
                // Every word but a line's first has a blank before it, unless it is glued to the
                // one before.
                QCOMPARE(w.BlankBefore, i > first && !words[i].Glued);
                ++i;
            }
            const qsizetype last = i - 1;
            const QString text = JoinWords(words.mid(first, i - first));
            // Only lines of more than one word are held to the limit.
            if (lineLength > 0 && last > first)
                QVERIFY2(DisplayWidth(text) <= lineLength, qPrintable(text));
            // No line may run past a forced break.
            for (qsizetype j = first; j < last; ++j)
                QVERIFY2(!forcedAfter(j), qPrintable(text));
            ++stretchLines;
            // Between forced breaks, the number of lines must equal the first-fit count, so no
            // optional break is spent where the width does not need it.
            if (i == words.size() || forcedAfter(last)) {
                QCOMPARE(stretchLines, fewestLines(words, stretchFirst, last, lineLength));
                stretchFirst = i;
                stretchLines = 0;
            }
        }
        QCOMPARE(i, words.size());
    }

    void karaokeFormat() {
        const QList<TTimedWord> words{{"Hello", 1234, 1500},       {"world.", 1500, 2000},
                                      {"Again", 6005000, 6006000}, {"and", 6006000, 6006100},
                                      {"再", 6006100, 6006200},    {"见", 6006200, 6006300, true}};
        QCOMPARE(KaraokeLrcLines(words, 0),
                 (QStringList{QStringLiteral("[00:01.23]<00:01.23>Hello <00:01.50>world."),
                              QStringLiteral("[100:05.00]<100:05.00>Again <100:06.00>and "
                                             "<100:06.10>再<100:06.20>见")}));
    }

    void karaokeLines_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QStringList>("lines");
        const QString counting = QStringLiteral("one two three four, five six seven eight");
        QTest::newRow("no limit") << counting << 0 << QStringList{counting};
        // At 24 wide, the whole counting line (40) breaks at the comma, giving 19 and 20.
        QTest::newRow("after the comma")
            << counting << 24 << QStringList{"one two three four,", "five six seven eight"};
        QTest::newRow("even lines") << "aa bb cc dd ee ff gg hh ii jj" << 24
                                    << QStringList{"aa bb cc dd ee", "ff gg hh ii jj"};
        // "Go." ends a sentence, 601 ms of silence breaks the line and 600 ms does not.
        QTest::newRow("sentence and pause")
            << "Go. Stop ~601 now ~600 then" << 0 << QStringList{"Go.", "Stop", "now then"};
    }

    void karaokeLines() {
        QFETCH(QString, script);
        QFETCH(int, lineLength);
        QFETCH(QStringList, lines);
        QStringList texts;
        for (QString line : KaraokeLrcLines(spoken(script), lineLength))
            texts.append(line.remove(QRegularExpression(QStringLiteral(R"(\[[^]]*\]|<[^>]*>)"))));
        QCOMPARE(texts, lines);
    }

    void srtFormat() {
        const QList<TTimedWord> words{
            {"Hello", 1000, 1400}, {"world.", 1400, 2000}, {"Late", 360005000, 360005500}};
        QCOMPARE(TwoLineSrtLines(words, 42),
                 (QStringList{"1", "00:00:01,000 --> 00:00:02,000", "Hello world.", "", "2",
                              "100:00:05,000 --> 100:00:06,000", "Late", ""}));
    }

    void vttFormat() {
        // "&", "<" and ">" come out as WebVTT entities.
        const QList<TTimedWord> words{
            {"Tom", 1000, 1400}, {"&", 1400, 1500}, {"<Jerry>", 1500, 2000}};
        QCOMPARE(TwoLineVttLines(words, 42),
                 (QStringList{"WEBVTT", "", "00:00:01.000 --> 00:00:02.000",
                              "Tom &amp; &lt;Jerry&gt;", ""}));
    }

    void ffmpegReadsSubtitles_data() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<QString>("format");
        for (const char* format : {"srt", "vtt"}) {
            QTest::addRow("story, %s", format) << storyWithPauses() << format;
            QTest::addRow("Chinese, %s", format) << chinese(80) << format;
            QTest::addRow("crowded, %s", format) << crowded() << format;
        }
    }

    void ffmpegReadsSubtitles() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(QString, format);
        const QString program = ffmpeg();
        if (program.isEmpty())
            QSKIP("ffmpeg is not installed (Debian package ffmpeg): the files are not read back");
        const QStringList lines = format == QLatin1String("srt") ? TwoLineSrtLines(words, 42)
                                                                 : TwoLineVttLines(words, 42);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cues.") + format);
        // The lines are written as UTF-8 before ffmpeg reads the file.
        QVERIFY(testenv::writeFile(file, EncodeOutputLines(lines, TOutputEncoding::Utf8)));
        const FfmpegRun run = readBack(program, file);
        QVERIFY(run.Finished);
        // With "-v error", any message on standard error is a reading problem and fails the row.
        QVERIFY2(run.Errors.isEmpty(), run.Errors.constData());
        QCOMPARE(run.ExitCode, 0);
        const QStringList written = timeLines(lines.join(QLatin1Char('\n')));
        // Each cue must give exactly one timing line, so no cue is lost or split in writing.
        QCOMPARE(written.size(), LayOutCues(words, 42).size());
        // Times read back by ffmpeg must match the written ones to the millisecond, in order.
        QCOMPARE(timeLines(QString::fromUtf8(run.Out)), written);
    }

    void sentences_data() {
        QTest::addColumn<QList<TTimedWord>>("words");
        QTest::addColumn<QStringList>("lines");
        // A sentence ends at its stop even when no word follows it, and the trailing "Fine" is a
        // sentence of its own.
        QTest::newRow("three sentences") << spoken(QStringLiteral("Hello there. How are you? Fine"))
                                         << QStringList{"Hello there.", "How are you?", "Fine"};
        QTest::newRow("quote after the stop")
            << spoken(QStringLiteral("He said \"go.\" Then left."))
            << QStringList{"He said \"go.\"", "Then left."};
        QTest::newRow("no blanks")
            << spoken(QStringLiteral("今 +天 +好。 +元 +气 +？"))
            << QStringList{QStringLiteral("今天好。"), QStringLiteral("元气？")};
        // Silences of 3 s and 2 s split cues and lyric lines, but never a sentence.
        QTest::newRow("pauses do not break")
            << spoken(QStringLiteral("one ~3000 two, three ~2000 four!"))
            << QStringList{"one two, three four!"};
    }

    void sentences() {
        QFETCH(QList<TTimedWord>, words);
        QFETCH(QStringList, lines);
        QCOMPARE(SentenceTextLines(words), lines);
    }
};

VELTRINO_TEST_CORE_MAIN(TestCueLayout)
#include "test_cuelayout.moc"
