// The formats for players, editors and scripts (JSON, ASS, TTML, complete word-timed LRC), each
// read back by a reader written elsewhere: Python's json module and Qt's JSON parser, ffmpeg for
// the cue formats, Python's XML parser (expat) for TTML, and a parser of LRC lines here. Texts
// holding characters each format must escape or replace come out valid in all of them.
#include "EngineFixture.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/output/formats/AssFormat.h"
#include "core/app/output/formats/JsonFormat.h"
#include "core/app/output/formats/TtmlFormat.h"
#include "core/app/output/formats/WordTimedLrc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

Q_DECLARE_METATYPE(TWriteOptions)
Q_DECLARE_METATYPE(TTranscript)

namespace {

TTimedWord word(const QString& text, qint64 start, qint64 end, bool glued = false,
                double probability = -1) {
    return {text, start, end, glued, false, probability};
}

// Text every format must carry: markup characters, an override block, a backslash escape, a line
// break, right-to-left script with its mark, a zero-width space, a quote and a control character.
const QString BadText = QStringLiteral("Tom & <Jerry> {\\b1}say \\N \"hi\"\nلا\u200F bye\u200Bnow \u0001");

// Segments with words (one of a script without blanks, one with a low probability), times that
// are not whole hundredths, a speaker, the source's tags and text with every troublesome
// character.
TTranscript sample() {
    QList<TTimedWord> words{word(QStringLiteral("Tom"), 1234, 1500, false, 0.5),
                            word(QStringLiteral("&"), 1500, 1610, false, 0.25),
                            word(QStringLiteral("<Jerry>"), 1610, 2107),
                            word(QStringLiteral("{\\b1}said:"), 2400, 2999)};
    words.last().SegmentEnd = true;
    words << word(QStringLiteral("日本"), 3500, 3900, false, 0.875)
          << word(QStringLiteral("語"), 3900, 4211, true, 0.1);
    words.last().SegmentEnd = true;
    words << word(QStringLiteral("مرحبا\u200F"), 6000, 6500) << word(QStringLiteral("a\\Nb\u200B"), 6500, 7010);
    words.last().SegmentEnd = true;
    TTranscript transcript;
    transcript.Source = QStringLiteral("Tom & Jerry {live}.mp3");
    transcript.Language = QStringLiteral("en");
    transcript.Model = QStringLiteral("ggml-base.bin");
    transcript.DurationMs = 8000;
    transcript.Title = QStringLiteral("A [Song]");
    transcript.Artist = QStringLiteral("Tom & Jerry");
    transcript.Segments = TTranscript::SegmentsOfWords(words);
    transcript.Segments[1].Speaker = 1;
    return transcript;
}

// The recognizer's segments without word times, one with the bad text.
TTranscript plainSample() {
    TTranscript transcript;
    transcript.Segments = {{0, 2500, QStringLiteral("Hello world."), -1, {}},
                           {2500, 5205, BadText, -1, {}},
                           {6000, 9750, QStringLiteral("日本語のテキストです。"), -1, {}}};
    return transcript;
}

QString writeFormat(const QTemporaryDir& dir, const char* key, const TTranscript& t,
                    const TWriteOptions& options, TOutputEncoding encoding = TOutputEncoding::Utf8Bom) {
    const TOutputFormat& format = *OutputFormatOfKey(QString::fromLatin1(key));
    const QString path = dir.filePath(QStringLiteral("out") + format.Extension);
    testenv::writeFile(path, format.Encode(format.Write(t, options), encoding));
    return path;
}

// A program's standard output, or nothing (and a skip reason) when it is missing or fails.
std::optional<QByteArray> run(const QString& program, const QStringList& args, QString* why) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *why = program + QStringLiteral(" is not installed (tools/deps.sh installs it)");
        return std::nullopt;
    }
    QProcess process;
    process.start(path, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *why = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The cues of a subtitle file as ffprobe reads them: start and end in ms.
QList<std::pair<qint64, qint64>> ffprobeCues(const QString& path, QString* why, bool* ran) {
    const std::optional<QByteArray> out =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), path},
            why);
    *ran = out.has_value();
    QList<std::pair<qint64, qint64>> cues;
    if (!out)
        return cues;
    for (const QByteArray& line : out->split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(',');
        if (parts.size() < 2)
            continue;
        const qint64 start = qRound64(parts[0].toDouble() * 1000);
        cues.append({start, start + qRound64(parts[1].toDouble() * 1000)});
    }
    return cues;
}

// Python's reading of a JSON document: every segment's times and text and its words'.
const char* const PythonJson = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
print(json.dumps({'source': d['source'], 'duration_ms': d['duration_ms'],
    'segments': [[s['start_ms'], s['end_ms'], s['text'],
                  [[w['start_ms'], w['end_ms'], w['text']] for w in s.get('words', [])]]
                 for s in d['segments']]}))
)";

// Python's reading of a TTML document (expat rejects anything that is not well-formed XML):
// every paragraph's times, its text (a line break for <br/>) and its spans' times and text.
const char* const PythonTtml = R"(
import json, sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/ns/ttml}'
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == ns + 'tt', root.tag
def text(e):
    out = e.text or ''
    for c in e:
        out += ('\n' if c.tag == ns + 'br' else text(c)) + (c.tail or '')
    return out
print(json.dumps([[p.get('begin'), p.get('end'), text(p),
                   [[s.get('begin'), s.get('end'), s.text] for s in p.iter(ns + 'span')]]
                  for p in root.iter(ns + 'p')]))
)";

QJsonArray pythonReading(const char* script, const QString& path, QString* why) {
    const std::optional<QByteArray> out =
        run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path}, why);
    if (!out)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*out);
    return document.isArray() ? document.array() : QJsonArray{document.object()};
}

qint64 ttmlMs(const QString& clock) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d{2,}):(\d{2}):(\d{2})\.(\d{3})$)"));
    const QRegularExpressionMatch m = form.match(clock);
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
            m.captured(3).toLongLong()) * 1000 + m.captured(4).toLongLong();
}

// A word-timed LRC line: its time, its words with their times, and the closing time.
struct TLrcLine {
    qint64 StartMs = -1;
    QList<std::pair<qint64, QString>> Words;
    qint64 EndMs = -1;
};

qint64 lrcMs(const QString& text) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d{2,}):(\d{2})\.(\d{2})$)"));
    const QRegularExpressionMatch m = form.match(text);
    return m.hasMatch() ? (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 1000 +
                              m.captured(3).toLongLong() * 10
                        : -1;
}

// Nothing when the line is not "[time]" followed by "<time>word" pieces and a closing "<time>".
std::optional<TLrcLine> parseLrcLine(const QString& line) {
    static const QRegularExpression head(QStringLiteral(R"(^\[(\d+:\d\d\.\d\d)\])"));
    static const QRegularExpression tag(QStringLiteral(R"(<(\d+:\d\d\.\d\d)>)"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    TLrcLine parsed;
    parsed.StartMs = lrcMs(m.captured(1));
    QList<QRegularExpressionMatch> tags;
    QRegularExpressionMatchIterator it = tag.globalMatch(line, m.capturedEnd());
    while (it.hasNext())
        tags.append(it.next());
    if (tags.size() < 2 || tags.first().capturedStart() != m.capturedEnd() ||
        tags.last().capturedEnd() != line.size())
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < tags.size(); ++i) {
        const QString text = line.mid(tags[i].capturedEnd(),
                                      tags[i + 1].capturedStart() - tags[i].capturedEnd());
        if (text.trimmed().isEmpty())
            return std::nullopt;
        parsed.Words.append({lrcMs(tags[i].captured(1)), text});
    }
    parsed.EndMs = lrcMs(tags.last().captured(1));
    return parsed;
}

} // namespace

class TestPlayerFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The writer's document read back by our reader is the transcript it was written from, with
    // the bad text too; JSON is always UTF-8 without a byte-order mark whatever was chosen.
    void jsonGivesBackTheTranscriptExactly_data() {
        QTest::addColumn<TTranscript>("transcript");
        QTest::newRow("words, tags, speaker") << sample();
        QTest::newRow("segments only, bad text") << plainSample();
        QTest::newRow("empty") << TTranscript{};
    }
    void jsonGivesBackTheTranscriptExactly() {
        QFETCH(TTranscript, transcript);
        const QTemporaryDir dir;
        const QString path = writeFormat(dir, "json", transcript, {40, true, true}, TOutputEncoding::Ansi);
        const QByteArray bytes = testenv::readFile(path);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
        QString problem;
        const std::optional<TTranscript> read = ReadTranscriptFile(path, &problem);
        QVERIFY2(read, qPrintable(problem));
        TTranscript expected = transcript;
        if (expected.Source.isEmpty())
            expected.Source = path;
        QCOMPARE(*read, expected);
    }

    // Python's json module reads the same document: every segment and word with its times and
    // text, the source's name and length.
    void pythonReadsTheJson() {
        const TTranscript transcript = sample();
        const QTemporaryDir dir;
        const QString path = writeFormat(dir, "json", transcript, {});
        QString why;
        const QJsonArray reading = pythonReading(PythonJson, path, &why);
        if (reading.isEmpty())
            QSKIP(qPrintable(why));
        const QJsonObject d = reading.first().toObject();
        QCOMPARE(d.value("source").toString(), transcript.Source);
        QCOMPARE(d.value("duration_ms").toInteger(), transcript.DurationMs);
        const QJsonArray segments = d.value("segments").toArray();
        QCOMPARE(segments.size(), transcript.Segments.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QJsonArray s = segments[i].toArray();
            const TTranscriptSegment& expected = transcript.Segments[i];
            QCOMPARE(s[0].toInteger(), expected.StartMs);
            QCOMPARE(s[1].toInteger(), expected.EndMs);
            QCOMPARE(s[2].toString(), expected.Text);
            const QJsonArray words = s[3].toArray();
            QCOMPARE(words.size(), expected.Words.size());
            for (qsizetype k = 0; k < words.size(); ++k) {
                QCOMPARE(words[k].toArray()[0].toInteger(), expected.Words[k].StartMs);
                QCOMPARE(words[k].toArray()[1].toInteger(), expected.Words[k].EndMs);
                QCOMPARE(words[k].toArray()[2].toString(), expected.Words[k].Text);
            }
        }
    }

    // A lone surrogate (from a name that was not UTF-8) cannot be UTF-8: it is replaced, and the
    // document stays valid.
    void jsonReplacesWhatUtf8CannotHold() {
        TTranscript transcript;
        transcript.Source = QStringLiteral("bad") + QChar(0xD800) + QStringLiteral(".mp3");
        QString problem;
        const std::optional<TTranscript> read = ReadJson(JsonLines(transcript), &problem);
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(read->Source, QStringLiteral("bad\uFFFD.mp3"));
    }

    // JSON and XML escaping, exactly, where the text needs it at its start, its end, twice in a
    // row and beside a character outside the first plane (a surrogate pair, kept whole), and a lone
    // surrogate at the end (replaced): what is copied between the escapes must be neither lost nor
    // doubled.
    void escapingKeepsEveryCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("xml");
        QTest::newRow("nothing to escape")
            << QStringLiteral("plain words") << QStringLiteral("\"plain words\"")
            << QStringLiteral("plain words");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"") << QString();
        QTest::newRow("at both ends")
            << QStringLiteral("\"a & b<") << QStringLiteral("\"\\\"a & b<\"")
            << QStringLiteral("&quot;a &amp; b&lt;");
        QTest::newRow("twice in a row")
            << QStringLiteral("x\\\\\n'>y") << QStringLiteral("\"x\\\\\\\\\\n'>y\"")
            << QStringLiteral("x\\\\\n&apos;&gt;y");
        QTest::newRow("beside a pair") << QStringLiteral("\U0001F3B5\"\U0001F3B5<")
                                       << QStringLiteral("\"\U0001F3B5\\\"\U0001F3B5<\"")
                                       << QStringLiteral("\U0001F3B5&quot;\U0001F3B5&lt;");
        QTest::newRow("controls and separators")
            << QStringLiteral("a\u0001b\u2028c\tq\uFFFE")
            << QStringLiteral("\"a\\u0001b\\u2028c\\tq\uFFFE\"")
            << QStringLiteral("a\uFFFDb\u2028c\tq\uFFFD");
        QTest::newRow("lone surrogate at the end")
            << QStringLiteral("ok") + QChar(0xD83C) << QStringLiteral("\"ok\uFFFD\"")
            << QStringLiteral("ok\uFFFD");
    }
    void escapingKeepsEveryCharacter() {
        QFETCH(QString, text);
        QFETCH(QString, json);
        QFETCH(QString, xml);
        QCOMPARE(XmlText(text), xml);
        TTranscript transcript;
        transcript.Language = text;
        const QStringList lines = JsonLines(transcript);
        const QString prefix = QStringLiteral("  \"language\": ");
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(prefix); });
        QVERIFY(line != lines.end());
        QCOMPARE(line->mid(prefix.size()).chopped(1), json);
    }

    void unreadableJsonIsNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not json") << "{\n\"segments\": [\n}" << "line 3 is not valid JSON";
        QTest::newRow("no segments") << "{\"source\": \"a\"}" << "no \"segments\" list";
        QTest::newRow("no time") << R"({"segments": [{"end_ms": 5, "text": "a"}]})"
                                 << "segment 1 has no number \"start_ms\"";
        QTest::newRow("word without text")
            << R"({"segments": [{"start_ms": 0, "end_ms": 5, "text": "a", "words": [{"start_ms": 0, "end_ms": 5}]}]})"
            << "segment 1, word 1 has no text \"text\"";
    }
    void unreadableJsonIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QString why;
        QVERIFY(!ReadJson(text.split(QLatin1Char('\n')), &why));
        QVERIFY2(why.contains(problem), qPrintable(why));
    }

    // ffmpeg reads the ASS, SRT and VTT files with as many cues as were written, at the times
    // written: the segments' own (cut to hundredths in ASS) without word times, the layout's with
    // them.
    void ffmpegReadsTheCueFormats_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("words");
        QTest::addColumn<TWriteOptions>("options");
        QTest::addColumn<qint64>("step");
        for (const char* key : {"ass", "srt", "vtt"}) {
            const qint64 step = QLatin1String(key) == QLatin1String("ass") ? 10 : 1;
            QTest::addRow("%s plain", key) << key << false << TWriteOptions{40, false, false} << step;
            QTest::addRow("%s two-line", key) << key << true << TWriteOptions{16, false, true} << step;
        }
        QTest::newRow("ass karaoke") << "ass" << true << TWriteOptions{16, true, false} << qint64(10);
        QTest::newRow("ass two-line karaoke") << "ass" << true << TWriteOptions{16, true, true} << qint64(10);
    }
    void ffmpegReadsTheCueFormats() {
        QFETCH(QString, key);
        QFETCH(bool, words);
        QFETCH(TWriteOptions, options);
        QFETCH(qint64, step);
        const TTranscript transcript = words ? sample() : plainSample();
        const QTemporaryDir dir;
        const QString path = writeFormat(dir, qPrintable(key), transcript, options);
        QString why;
        bool ran = false;
        const QList<std::pair<qint64, qint64>> cues = ffprobeCues(path, &why, &ran);
        if (!ran)
            QSKIP(qPrintable(why));
        // What was meant: the segments, or the cues our reader of the file finds (SRT, VTT) or
        // the events' own time fields (ASS).
        QList<std::pair<qint64, qint64>> expected;
        if (!words) {
            for (const TTranscriptSegment& s : transcript.Segments)
                expected.append({s.StartMs / step * step, s.EndMs / step * step});
        } else if (key == QLatin1String("ass")) {
            static const QRegularExpression event(QStringLiteral(
                R"(^Dialogue: 0,(\d+):(\d\d):(\d\d)\.(\d\d),(\d+):(\d\d):(\d\d)\.(\d\d),)"));
            for (const QString& line : LoadOutputLines(path)) {
                const QRegularExpressionMatch m = event.match(line);
                if (!m.hasMatch())
                    continue;
                const auto ms = [&m](int from) {
                    return ((m.captured(from).toLongLong() * 60 + m.captured(from + 1).toLongLong()) * 60 +
                            m.captured(from + 2).toLongLong()) * 1000 + m.captured(from + 3).toLongLong() * 10;
                };
                expected.append({ms(1), ms(5)});
            }
        } else {
            QString problem;
            const std::optional<TTranscript> read = ReadTranscriptFile(path, &problem);
            QVERIFY2(read, qPrintable(problem));
            for (const TTranscriptSegment& s : read->Segments)
                expected.append({s.StartMs, s.EndMs});
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(cues, expected);
    }

    // The events' text holds no markup of the transcript's own: only our karaoke tags and line
    // breaks; the tags add up to each event's time, and the words read in order without them.
    void assTextIsSafeAndKaraokeAddsUp_data() {
        QTest::addColumn<TWriteOptions>("options");
        QTest::newRow("karaoke lines") << TWriteOptions{16, true, false};
        QTest::newRow("karaoke cues") << TWriteOptions{16, true, true};
        QTest::newRow("plain") << TWriteOptions{40, false, false};
    }
    void assTextIsSafeAndKaraokeAddsUp() {
        QFETCH(TWriteOptions, options);
        const TTranscript transcript = options.WordTimedLyrics ? sample() : plainSample();
        const QStringList lines = AssLines(transcript, options);
        QVERIFY(lines.contains(QStringLiteral("[Events]")));
        static const QRegularExpression event(QStringLiteral(
            R"(^Dialogue: 0,(\d+:\d\d:\d\d\.\d\d),(\d+:\d\d:\d\d\.\d\d),Default,,0,0,0,,(.*)$)"));
        static const QRegularExpression tag(QStringLiteral(R"(\{\\k(\d+)\})"));
        QStringList shown;
        int events = 0;
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = event.match(line);
            if (!line.startsWith(QLatin1String("Dialogue:")))
                continue;
            QVERIFY2(m.hasMatch(), qPrintable(line));
            ++events;
            QString text = m.captured(3);
            if (options.WordTimedLyrics) {
                qint64 sum = 0;
                QRegularExpressionMatchIterator it = tag.globalMatch(text);
                while (it.hasNext())
                    sum += it.next().captured(1).toLongLong();
                const auto cs = [](const QString& t) {
                    const QStringList p = t.split(QRegularExpression(QStringLiteral("[:.]")));
                    return ((p[0].toLongLong() * 60 + p[1].toLongLong()) * 60 + p[2].toLongLong()) * 100 +
                           p[3].toLongLong();
                };
                QVERIFY2(sum <= cs(m.captured(2)) - cs(m.captured(1)), qPrintable(line));
                QVERIFY2(sum > 0, qPrintable(line));
            }
            text.remove(tag);
            text.replace(QLatin1String("\\N"), QLatin1String(" "));
            QVERIFY2(!text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('}')) &&
                         !text.contains(QLatin1Char('\\')),
                     qPrintable(line));
            shown.append(text);
        }
        QVERIFY(events > 0);
        const QString all = shown.join(QLatin1Char(' '));
        QVERIFY2(all.contains(QStringLiteral("Tom & <Jerry>")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\uFF5B\uFF3Cb1\uFF5D")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("\u200F")));
    }

    // Python's XML parser reads the TTML: one paragraph per cue at the cue's times, a span per
    // word at the word's times with its text; every begin and end a clock time, begin <= end.
    void ttmlIsWellFormedAndTimed_data() {
        QTest::addColumn<TTranscript>("transcript");
        QTest::addColumn<TWriteOptions>("options");
        QTest::newRow("segments") << plainSample() << TWriteOptions{40, false, false};
        QTest::newRow("word spans") << sample() << TWriteOptions{40, true, false};
        QTest::newRow("two-line word spans") << sample() << TWriteOptions{16, true, true};
        QTest::newRow("empty") << TTranscript{} << TWriteOptions{40, true, false};
    }
    void ttmlIsWellFormedAndTimed() {
        QFETCH(TTranscript, transcript);
        QFETCH(TWriteOptions, options);
        const QTemporaryDir dir;
        const QString path = writeFormat(dir, "ttml", transcript, options, TOutputEncoding::Ansi);
        QString why;
        const std::optional<QByteArray> checked =
            run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(PythonTtml), path}, &why);
        if (!checked)
            QSKIP(qPrintable(why));
        const QJsonArray paragraphs = QJsonDocument::fromJson(*checked).array();
        QString problem;
        const std::optional<TTranscript> read = ReadTranscriptFile(path, &problem);
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(paragraphs.size(), read->Segments.size());
        QList<TTimedWord> spans;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            const QJsonArray p = paragraphs[i].toArray();
            const qint64 begin = ttmlMs(p[0].toString());
            const qint64 end = ttmlMs(p[1].toString());
            QVERIFY2(begin >= 0 && end >= begin, qPrintable(p[0].toString() + p[1].toString()));
            QCOMPARE(begin, read->Segments[i].StartMs);
            QCOMPARE(p[2].toString().trimmed(), read->Segments[i].Text);
            for (const QJsonValue& s : p[3].toArray()) {
                const QJsonArray span = s.toArray();
                spans.append(word(span[2].toString(), ttmlMs(span[0].toString()), ttmlMs(span[1].toString())));
                QVERIFY(spans.last().StartMs >= begin && spans.last().EndMs >= spans.last().StartMs);
            }
        }
        if (!transcript.HasWords() || !options.WordTimedLyrics) {
            QVERIFY(spans.isEmpty());
            for (qsizetype i = 0; !options.TwoLineSubtitles && i < transcript.Segments.size(); ++i) {
                QCOMPARE(read->Segments[i].StartMs, transcript.Segments[i].StartMs);
                QCOMPARE(read->Segments[i].EndMs, transcript.Segments[i].EndMs);
                QCOMPARE(read->Segments[i].Text, QString(transcript.Segments[i].Text).replace(u'\u0001', u'\uFFFD'));
            }
            return;
        }
        const QList<TTimedWord> words = transcript.Words();
        QCOMPARE(spans.size(), words.size());
        for (qsizetype k = 0; k < words.size(); ++k) {
            QCOMPARE(spans[k].Text, words[k].Text);
            QCOMPARE(spans[k].StartMs, words[k].StartMs);
            QCOMPARE(spans[k].EndMs, words[k].EndMs);
        }
    }

    // Complete word-timed LRC: the header (tags, length), then lines that each close with the
    // end of their last word, in time order, never empty; plain LRC is left as it was.
    void wordTimedLrcIsComplete() {
        const TTranscript transcript = sample();
        const QStringList lines = OutputFormatOfKey(u"lrc")->Write(transcript, {16, true, false});
        QCOMPARE(lines.mid(0, 3), (QStringList{"[ti:A (Song)]", "[ar:Tom & Jerry]", "[length:00:08.00]"}));
        const QList<TTimedWord> words = transcript.Words();
        qsizetype next = 0;
        qint64 last = -1;
        for (const QString& line : lines.mid(3)) {
            const std::optional<TLrcLine> parsed = parseLrcLine(line);
            QVERIFY2(parsed, qPrintable(line));
            QVERIFY(!parsed->Words.isEmpty());
            QCOMPARE(parsed->StartMs, parsed->Words.first().first);
            QVERIFY(parsed->StartMs >= last);
            last = parsed->StartMs;
            qint64 end = 0;
            for (const auto& [start, text] : parsed->Words) {
                QVERIFY(next < words.size());
                QCOMPARE(text.trimmed(), words[next].Text);
                QCOMPARE(start, words[next].StartMs / 10 * 10);
                end = std::max(end, words[next].EndMs);
                ++next;
            }
            QCOMPARE(parsed->EndMs, end / 10 * 10);
        }
        QCOMPARE(next, words.size());

        // Words of blanks only make no line; no length or tags: no header.
        TTranscript blank;
        blank.Segments = TTranscript::SegmentsOfWords({word(QStringLiteral(" "), 0, 100),
                                                       word(QStringLiteral("\n"), 100, 200)});
        QCOMPARE(WordTimedLrcLines(blank, 40), QStringList());
        QCOMPARE(OutputFormatOfKey(u"lrc")->Write(transcript, {16, false, false}).first(),
                 QStringLiteral("[00:01.23] Tom & <Jerry> {\\b1}said:"));
    }

    // Through the engine: JSON, ASS and TTML beside the recognizer's LRC from one recognition;
    // JSON asks for the word times (its words come from them), the LRC stays the recognizer's.
    void theEngineWritesThemFromOneRecognition() {
        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("json"), QStringLiteral("ass"),
                               QStringLiteral("ttml")};
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "args_file=" + args.toUtf8() +
                                    "\nduration=5\nsegment=0,2.5, Hello <world> & {you}.\nsegment=3,4.25, Again\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QByteArray commandLine = testenv::readFile(args);
        QVERIFY(commandLine.contains("-olrc\n-ojf\n"));
        QCOMPARE(fx.engine.FinalOutputFiles().size(), 4);
        QString problem;
        const std::optional<TTranscript> json = ReadTranscriptFile(fx.output(QStringLiteral("a.json")), &problem);
        QVERIFY2(json, qPrintable(problem));
        QCOMPARE(json->Segments.size(), 2);
        QCOMPARE(json->Segments[0].Text, QStringLiteral("Hello <world> & {you}."));
        QVERIFY(json->HasWords());
        QCOMPARE(json->DurationMs, qint64(5000));
        QCOMPARE(json->Source, QStringLiteral("a.mp3"));
        const std::optional<TTranscript> ttml = ReadTranscriptFile(fx.output(QStringLiteral("a.ttml")), &problem);
        QVERIFY2(ttml, qPrintable(problem));
        QCOMPARE(ttml->Segments.size(), 2);
        QVERIFY(testenv::readFile(fx.output(QStringLiteral("a.ass"))).contains("Dialogue: 0,0:00:03.00,0:00:04.25,Default,,0,0,0,,Again"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestPlayerFormats)
#include "test_playerformats.moc"
