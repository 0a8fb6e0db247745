// Word timing read from the recognizer's full JSON output. The fixtures are written the way
// whisper-cli's output_json writes them: tab indentation, only '"' and '\' escaped, every other
// byte (control characters, the halves of a cut character) written raw.

#include "TestEnvironment.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/app/output/formats/SrtFormat.h"
#include "core/app/recognizer/RecognizerJson.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using testenv::writeFile;

// One token as a fixture writes it. Timed false leaves out its "timestamps" and "offsets" blocks.
// P is pasted unquoted as the "p" value, so rows can put text there that is not a valid JSON
// number.
struct FxToken {
    QByteArray Text;
    qint64 From = 0;
    qint64 To = 0;
    bool Timed = true;
    QByteArray P = "0.8731";
};
using FxSegment = QList<FxToken>;

// A special token at a time, as the recognizer lists [_BEG_] and [_TT_N].
FxToken special(const QByteArray& text, qint64 at = 0) {
    // The token starts and ends at the same time, with Timed left true.
    return {text, at, at};
}

// Formats milliseconds as hh:mm:ss,mmm. For example, 3723004 gives 1 hour, 62 % 60 = 2 minutes,
// 3723 % 60 = 3 seconds and 4 ms, so "01:02:03,004".
QByteArray timestamp(qint64 ms) {
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// The recognizer's escaping: a backslash before '"' and '\', nothing else.
QByteArray escaped(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Builds the JSON text line by line into FOut, indenting each line by FIndent tabs. FOut only
// grows, so each writer should produce one document.
class FxWriter {
public:
    QByteArray document(const QList<FxSegment>& segments) {
        line("{");
        ++FIndent;
        line(R"("systeminfo": "WHISPER : COREML = 0 | OPENVINO = 0 | CPU : SSE3 = 1 | ",)");
        line(R"("model": {)");
        ++FIndent;
        line(R"("type": "tiny",)");
        line(R"("multilingual": true,)");
        line(R"("vocab": 51865,)");
        line(R"("mels": 80,)");
        line(R"("ftype": 1)");
        --FIndent;
        line("},");
        line(R"("params": {)");
        ++FIndent;
        line(R"("model": "models/ggml-tiny.bin",)");
        line(R"("language": "auto",)");
        line(R"("translate": false)");
        --FIndent;
        line("},");
        line(R"("result": {)");
        // The tab is written by hand because FIndent is not raised for the "result" block.
        line("\t\"language\": \"en\"");
        line("},");
        line(R"("transcription": [)");
        ++FIndent;
        // Only the last segment closes without a comma, so the list stays valid JSON.
        for (qsizetype s = 0; s < segments.size(); ++s)
            segment(segments[s], s + 1 == segments.size());
        --FIndent;
        line("]");
        --FIndent;
        line("}");
        return FOut;
    }

private:
    // FIndent must not be negative here; every increase in the writer is paired with a decrease.
    void line(const QByteArray& text) { FOut += QByteArray(FIndent, '\t') + text + '\n'; }

    // Writes the time both ways: as "timestamps" strings and as numeric "offsets" in milliseconds.
    // Every caller passes last = false because another field always follows.
    void times(qint64 from, qint64 to, bool last) {
        line(R"("timestamps": {)");
        line("\t\"from\": \"" + timestamp(from) + "\",");
        line("\t\"to\": \"" + timestamp(to) + "\"");
        line("},");
        line(R"("offsets": {)");
        line("\t\"from\": " + QByteArray::number(from) + ",");
        line("\t\"to\": " + QByteArray::number(to));
        line(last ? "}" : "},");
    }

    // The segment text joins the token texts, leaving out only tokens that begin with "[_". The
    // JSON "text" of a segment is therefore built from the fixture, not stated by the row.
    void segment(const FxSegment& tokens, bool last) {
        QByteArray text;
        for (const FxToken& t : tokens)
            if (!t.Text.startsWith("[_"))
                text += t.Text;
        line("{");
        ++FIndent;
        // The segment spans from the first token's start to the last token's end. An empty segment
        // is written as 0 to 0 with an empty "tokens" list.
        times(tokens.isEmpty() ? 0 : tokens.front().From, tokens.isEmpty() ? 0 : tokens.back().To,
              false);
        line("\"text\": \"" + escaped(text) + "\",");
        line(R"("tokens": [)");
        ++FIndent;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const FxToken& t = tokens[i];
            line("{");
            ++FIndent;
            line("\"text\": \"" + escaped(t.Text) + "\",");
            if (t.Timed)
                times(t.From, t.To, false);
            // Ids start at 1000 and restart for every segment.
            line("\"id\": " + QByteArray::number(1000 + i) + ",");
            line("\"p\": " + t.P + ",");
            line("\"t_dtw\": -1");
            --FIndent;
            line(i + 1 == tokens.size() ? "}" : "},");
        }
        --FIndent;
        line("]");
        --FIndent;
        line(last ? "}" : "},");
    }

    // Accumulated output of document().
    QByteArray FOut;
    // Current depth in tabs.
    int FIndent = 0;
};

// A fresh writer per call, because FOut would otherwise keep the text of earlier documents.
QByteArray recognizerJson(const QList<FxSegment>& segments) {
    return FxWriter().document(segments);
}

// One word a blank-separated item: "+" marks a glued unit, "@from-to" its times, "|" a segment
// end, e.g. "Hello@0-400 +world@400-900|".
QString described(const QList<TTimedWord>& words) {
    // For example, a glued word "world" from 400 to 900 that closes its segment is written as
    // "+world@400-900|".
    QStringList items;
    for (const TTimedWord& w : words)
        items.append(QStringLiteral("%1%2@%3-%4%5")
                         .arg(w.Glued ? QStringLiteral("+") : QString(), w.Text)
                         .arg(w.StartMs)
                         .arg(w.EndMs)
                         .arg(w.SegmentEnd ? QStringLiteral("|") : QString()));
    return items.join(QLatin1Char(' '));
}

// The whole empty result whisper-cli 1.9.1 writes for audio in which it recognises nothing.
const QByteArray kRecordedEmptyResult = R"({
	"systeminfo": "WHISPER : COREML = 0 | OPENVINO = 0 | CPU : SSE3 = 1 | SSSE3 = 1 | AVX = 1 | OPENMP = 1 | REPACK = 1 | ",
	"model": {
		"type": "tiny",
		"multilingual": true,
		"vocab": 51865,
		"audio": {
			"ctx": 1500,
			"state": 384,
			"head": 6,
			"layer": 4
		},
		"text": {
			"ctx": 448,
			"state": 384,
			"head": 6,
			"layer": 4
		},
		"mels": 80,
		"ftype": 1
	},
	"params": {
		"model": "for-tests-ggml-tiny.bin",
		"language": "en",
		"translate": false
	},
	"result": {
		"language": "en"
	},
	"transcription": [
	]
}
)";

} // namespace

// Needed so QTest::addColumn and QFETCH can carry the fixture segments.
Q_DECLARE_METATYPE(QList<FxSegment>)

class TestRecognizerJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void words_data() {
        QTest::addColumn<QList<FxSegment>>("segments");
        QTest::addColumn<QString>("expected");

        // Both special tokens vanish. "lo" has no leading blank, so it joins " Hel" into one word
        // from 0 to 400, and "." likewise joins " world", giving 500 to 900.
        QTest::newRow("sub-word tokens join, special tokens go")
            << QList<FxSegment>{{special("[_BEG_]"),
                                 {" Hel", 0, 200},
                                 {"lo", 200, 400},
                                 {" world", 500, 800},
                                 {".", 800, 900},
                                 special("[_TT_45]", 900)}}
            << "Hello@0-400 world.@500-900|";
        // The two one-byte tokens together complete one UTF-8 character. Neither starts with a
        // blank, so both join " caf" and the word ends at 400.
        QTest::newRow("character cut across two tokens")
            << QList<FxSegment>{{{" caf", 0, 300},
                                 {"\xC3", 300, 350},
                                 {"\xA9", 350, 400},
                                 {" ok", 500, 700}}}
            << QStringLiteral("café@0-400 ok@500-700|");
        // The first two tokens together make one character and one word from 0 to 200. The next
        // whole characters form a glued unit, with the last one joining the character before it,
        // spanning 200 to 450.
        QTest::newRow("CJK character cut, then whole ones")
            << QList<FxSegment>{{{"\xE4\xB8", 0, 100},
                                 {"\xAD", 100, 200},
                                 {"\xE6\x96\x87", 200, 400},
                                 {"\xE3\x80\x82", 400, 450}}}
            << QStringLiteral("中@0-200 +文。@200-450|");
        // Three tokens complete one four-byte character. None starts with a blank, so the
        // character joins " ok" and the word runs to 200.
        QTest::newRow("four-byte character cut in three")
            << QList<FxSegment>{{{" ok", 0, 100},
                                 {"\xF0\x9F", 100, 150},
                                 {"\x98", 150, 160},
                                 {"\x80", 160, 200}}}
            << QStringLiteral("ok\U0001F600@0-200|");
        // A timestamp marker inside a token's text is removed. The cut bytes around it are then
        // completed by the next token.
        QTest::newRow("a timestamp token inside a merged token")
            << QList<FxSegment>{{{" \xE4\xB8[_TT_50]", 0, 500}, {"\xAD", 500, 600}}}
            << QStringLiteral("中@0-600|");
        QTest::newRow("special tokens of every kind")
            << QList<FxSegment>{{special("[_SOT_]"),
                                 special("[_LANG_en]"),
                                 special("[_TRANSCRIBE_]"),
                                 special("[_NOT_]"),
                                 {" Hi", 0, 300},
                                 special("<|endoftext|>"),
                                 special("[_extra_token_50300]"),
                                 special("[_TT_1500]", 300)}}
            << "Hi@0-300|";
        // Each segment ends its own last word with "|". The gap between 800 and 2600 is left as it
        // is.
        QTest::newRow("pause and two segments")
            << QList<FxSegment>{{{" One", 0, 400}, {" two.", 400, 800}},
                                {{" Three", 2600, 3000}, {" four", 3000, 3300}}}
            << "One@0-400 two.@400-800| Three@2600-3000 four@3000-3300|";
        // In a script written without blanks, each token becomes its own glued unit. Closing marks
        // and the length mark join the unit before them, and the opening bracket joins the unit
        // after it.
        QTest::newRow("Japanese without blanks")
            << QList<FxSegment>{{{" こん", 0, 200},
                                 {"にち", 200, 400},
                                 {"は", 400, 500},
                                 {"。", 500, 550},
                                 {"「", 600, 650},
                                 {"はい", 650, 800},
                                 {"」", 800, 850},
                                 {"ー", 850, 900}}}
            << QStringLiteral("こん@0-200 +にち@200-400 +は。@400-550 +「はい」ー@600-900|");
        // The token that begins with a combining mark joins the letters before it instead of
        // starting a unit.
        QTest::newRow("Thai marks stay with their letter")
            << QList<FxSegment>{{{" สว", 0, 200}, {"ัส", 200, 300}, {"ดี", 300, 500}}}
            << QStringLiteral("สวัส@0-300 +ดี@300-500|");
        // The Latin token becomes a glued unit of its own between the Chinese ones.
        QTest::newRow("Latin inside Chinese")
            << QList<FxSegment>{{{"我用", 0, 200}, {"Python", 200, 500}, {"写", 500, 600}}}
            << QStringLiteral("我用@0-200 +Python@200-500 +写@500-600|");
        // Hangul is not treated as a script without blanks, so tokens join by their leading blanks
        // as in Latin text.
        QTest::newRow("Korean keeps its blanks")
            << QList<FxSegment>{{{" 안녕", 0, 200}, {"하세요", 200, 500}, {" 여러분", 500, 900}}}
            << QStringLiteral("안녕하세요@0-500 여러분@500-900|");
        // Quote and backslash come back unescaped. The raw tab splits one token into two words,
        // which share its times of 300 to 500.
        QTest::newRow("quotes, backslash and a raw tab")
            << QList<FxSegment>{{{" \"a\\b\"", 0, 300}, {" x\ty", 300, 500}}}
            << QStringLiteral("\"a\\b\"@0-300 x@300-500 y@300-500|");
        // These "p" values are not valid JSON numbers, yet the reading must still succeed.
        QTest::newRow("probability that is not a number")
            << QList<FxSegment>{{{" ok", 0, 100, true, "-nan"},
                                 {" go", 100, 200, true, "inf"},
                                 {" on", 200, 300, true, "1e-05"}}}
            << "ok@0-100 go@100-200 on@200-300|";
        // The untimed token takes the previous word's end as both its start and end, here 100 to
        // 100.
        QTest::newRow("tokens without times")
            << QList<FxSegment>{{{" A", 0, 100}, {" B", 0, 0, false}, {" C", 300, 400}}}
            << "A@0-100 B@100-100 C@300-400|";
        // The writer doubles each backslash, so these stay literal backslash-u text rather than
        // being read as escapes.
        QTest::newRow("backslash-u text stays literal")
            << QList<FxSegment>{{{" \\u00e9t\\u00E9", 0, 100}, {" \\ud83d\\ude00", 100, 200}}}
            << QStringLiteral("\\u00e9t\\u00E9@0-100 \\ud83d\\ude00@100-200|");
        // A byte that no later token completes becomes U+FFFD in the word.
        QTest::newRow("a byte that never completes")
            << QList<FxSegment>{{{" a\xFF", 0, 100}, {" b", 100, 200}}}
            << QStringLiteral("a\uFFFD@0-100 b@100-200|");

        // Builds 400 words, each made of two tokens, with t = 250 * i. For example, word 3 is "
        // wo" from 750 to 850 plus "rd3" from 850 to 990, giving "word3@750-990". Only the last
        // word ends the segment.
        FxSegment sentence;
        QStringList words;
        for (int i = 0; i < 400; ++i) {
            const qint64 t = i * 250;
            sentence.append({" wo", t, t + 100});
            sentence.append({"rd" + QByteArray::number(i), t + 100, t + 240});
            words.append(QStringLiteral("word%1@%2-%3").arg(i).arg(t).arg(t + 240));
        }
        words.last() += QLatin1Char('|');
        QTest::newRow("very long sentence") << QList<FxSegment>{sentence} << words.join(' ');
    }

    // A successful reading must also leave Problem empty.
    void words() {
        QFETCH(QList<FxSegment>, segments);
        QFETCH(QString, expected);
        const TWordReading reading = WordsFromRecognizerJson(recognizerJson(segments));
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QVERIFY(reading.Problem.isEmpty());
        QCOMPARE(described(reading.Words), expected);
    }

    // Escapes a JSON writer other than the recognizer would use: decoded to the same bytes.
    void escapesOfOtherWriters() {
        // Unlike the recognizer's output, these are real JSON escapes, a surrogate pair among
        // them. The escaped newline after the emoji leaves no word of its own.
        const QByteArray json = R"({"transcription": [{"tokens": [
            {"text": " \u00e9t\u00E9", "offsets": {"from": 0, "to": 100}},
            {"text": " \ud83d\ude00\n", "offsets": {"from": 100, "to": 200}},
            {"text": "\u4e2d", "offsets": {"from": 200, "to": 300}},
            {"text": " \u0022q\u005c", "offsets": {"from": 300, "to": 400}}]}]})";
        const TWordReading reading = WordsFromRecognizerJson(json);
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QCOMPARE(described(reading.Words),
                 QStringLiteral("été@0-100 \U0001F600@100-200 中@200-300 \"q\\@300-400|"));
    }

    void joinWords() {
        // A true fourth field glues the word to the previous one with no blank between them. The
        // other words are separated by one blank.
        const QList<TTimedWord> words{
            {"我", 0, 1}, {"用", 1, 2, true}, {"Qt", 2, 3, true}, {"and", 3, 4}, {"C++.", 4, 5}};
        QCOMPARE(JoinWords(words), QStringLiteral("我用Qt and C++."));
        // An empty list joins to an empty string.
        QCOMPARE(JoinWords({}), QString());
    }

    // Hangul is false here, which agrees with the Korean row of words_data.
    void noBlankChars_data() {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<bool>("noBlank");
        QTest::newRow("Han") << uint(0x4E2D) << true;
        QTest::newRow("Han extension B") << uint(0x20000) << true;
        QTest::newRow("hiragana") << uint(0x3053) << true;
        QTest::newRow("katakana length mark") << uint(0x30FC) << true;
        QTest::newRow("ideographic full stop") << uint(0x3002) << true;
        QTest::newRow("full-width question mark") << uint(0xFF1F) << true;
        QTest::newRow("Thai") << uint(0x0E01) << true;
        QTest::newRow("Khmer") << uint(0x1780) << true;
        QTest::newRow("Hangul") << uint(0xC548) << false;
        QTest::newRow("Latin") << uint('a') << false;
        QTest::newRow("Cyrillic") << uint(0x0416) << false;
        QTest::newRow("Arabic") << uint(0x0627) << false;
    }

    void noBlankChars() {
        QFETCH(uint, codePoint);
        QFETCH(bool, noBlank);
        QCOMPARE(IsNoBlankChar(char32_t(codePoint)), noBlank);
    }

    // The transcript keeps the recognizer's segments, the language it names and each word's
    // least certain token.
    void transcriptOfTheWords() {
        // Only this token is given a low probability. Every other token keeps the default 0.8731.
        FxToken uncertain{" lo", 100, 200};
        uncertain.P = "0.25";
        // The second segment's " lo" and "ng" make the single word "long". Its probability is that
        // of its least certain token, 0.25, while "Hello" keeps 0.8731.
        const TWordReading reading = WordsFromRecognizerJson(recognizerJson(
            {{{" Hel", 0, 100}, {"lo", 100, 150}, {" you", 150, 300}}, {uncertain, {"ng", 200, 400}}}));
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        const TTranscript t = TranscriptOfWords(reading);
        QCOMPARE(t.Language, QStringLiteral("en"));
        QCOMPARE(t.Segments.size(), 2);
        QCOMPARE(t.Segments[0].Text, QStringLiteral("Hello you"));
        QCOMPARE(t.Segments[0].StartMs, 0);
        QCOMPARE(t.Segments[0].EndMs, 300);
        QCOMPARE(t.Segments[1].Text, QStringLiteral("long"));
        QCOMPARE(t.Segments[1].Words.size(), 1);
        QCOMPARE(t.Segments[1].Words[0].Probability, 0.25);
        QCOMPARE(t.Segments[0].Words[0].Probability, 0.8731);
        // Flattened again, the words are the reading's own.
        QCOMPARE(described(t.Words()), described(reading.Words));
    }

    // Offsets beyond any audio (a damaged file, or a hostile one) are held to the latest time a
    // transcript takes, so nothing laid out from them can overflow.
    void timesAreHeldToASaneRange() {
        // Offsets close to the largest qint64 value must be pulled down to kLatestTimeMs.
        const TWordReading reading = WordsFromRecognizerJson(
            recognizerJson({{{" Hi", 0, 100}, {" there", 9223372036854775000LL, 9223372036854775000LL}}}));
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QCOMPARE(reading.Words.size(), 2);
        QCOMPARE(reading.Words[1].StartMs, kLatestTimeMs);
        QCOMPARE(reading.Words[1].EndMs, kLatestTimeMs);
        // Laid out into cues and lyrics without overflowing (the sanitizer would stop here).
        QVERIFY(!TwoLineSrtLines(reading.Words, 42).isEmpty());
        QVERIFY(!KaraokeLrcLines(reading.Words, 42).isEmpty());
    }

    void readsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.json"));
        // The file is written through testenv's writeFile and then read back by path.
        QVERIFY(writeFile(path, recognizerJson({{{" Hel", 0, 100}, {"lo", 100, 200}}})));
        const TWordReading reading = ReadRecognizerWords(path);
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QCOMPARE(described(reading.Words), QStringLiteral("Hello@0-200|"));
    }

    // Three ways a result can hold no words, each of which must still read as a success.
    void emptyResults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("recorded from whisper-cli") << kRecordedEmptyResult;
        // A segment holding only special tokens, followed by a segment with no tokens at all,
        // yields no words.
        QTest::newRow("segments without words")
            << recognizerJson({{special("[_BEG_]"), special("[_TT_100]", 1000)}, {}});
        QTest::newRow("bare list") << QByteArray(R"({"transcription": []})");
    }

    void emptyResults() {
        QFETCH(QByteArray, json);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quiet.json"));
        QVERIFY(writeFile(path, json));
        const TWordReading reading = ReadRecognizerWords(path);
        QVERIFY2(reading.Ok, qPrintable(reading.Problem));
        QVERIFY(reading.Words.isEmpty());
    }

    // Each row says whether to create the file, what bytes to put in it, and a phrase the problem
    // text must contain.
    void failures_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray whole = recognizerJson({{{" Hello", 0, 300}, {" there.", 300, 700}}});
        QTest::newRow("missing") << false << QByteArray() << "was not written";
        QTest::newRow("0 bytes") << true << QByteArray() << "is empty";
        // The length is given explicitly because the bytes are not ordinary text.
        QTest::newRow("garbage") << true << QByteArray("\x01\x02garbage\xFF", 11)
                                 << "is not valid JSON";
        // The same valid document, cut to two thirds of its length.
        QTest::newRow("cut off") << true << whole.left(whole.size() * 2 / 3) << "is not valid JSON";
        QTest::newRow("not the recognizer's")
            << true << QByteArray(R"({"result": {}})") << "holds no \"transcription\" list";
        QTest::newRow("an array") << true << QByteArray("[1, 2]")
                                  << "holds no \"transcription\" list";
        // A segment with text but no "tokens" list is a failure, not an empty result.
        QTest::newRow("written without tokens")
            << true
            << QByteArray(
                   R"({"transcription": [{"offsets": {"from": 0, "to": 900}, "text": " Hi"}]})")
            << "holds segments without tokens";
    }

    void failures() {
        QFETCH(bool, write);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The name contains a blank so the test can check that the problem text quotes it whole.
        const QString path = dir.filePath(QStringLiteral("take 1.json"));
        if (write)
            QVERIFY(writeFile(path, bytes));
        const TWordReading reading = ReadRecognizerWords(path);
        QVERIFY(!reading.Ok);
        QVERIFY(reading.Words.isEmpty());
        // The message names only the file name, not the temporary directory's path, and must stay
        // on one line.
        QVERIFY2(reading.Problem.startsWith(QStringLiteral("The word timing file take 1.json ")),
                 qPrintable(reading.Problem));
        QVERIFY2(reading.Problem.contains(reason), qPrintable(reading.Problem));
        QVERIFY2(!reading.Problem.contains(QLatin1Char('\n')), qPrintable(reading.Problem));
    }

    void unreadable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("folder.json"));
        // A directory at the path makes the read fail with a message other than "was not written".
        QVERIFY(QDir().mkpath(path));
        const TWordReading reading = ReadRecognizerWords(path);
        QVERIFY(!reading.Ok);
        QVERIFY2(reading.Problem.contains(QStringLiteral("cannot be read")),
                 qPrintable(reading.Problem));
    }

    void dataWithoutFile() {
        // Without a file, the message speaks of "data" rather than naming a file.
        const TWordReading reading = WordsFromRecognizerJson("{\"transcription\": [");
        QVERIFY(!reading.Ok);
        QVERIFY2(
            reading.Problem.startsWith(QStringLiteral("The word timing data is not valid JSON")),
            qPrintable(reading.Problem));
    }
};

VELTRINO_TEST_CORE_MAIN(TestRecognizerJson)
#include "test_recognizerjson.moc"
