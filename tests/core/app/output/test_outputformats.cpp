// The format table, its writers and readers: each readable format gives back what was written
// (to its precision), readers name the line they cannot read, and a format registered by a test
// alone is offered, written by the engine and left out of the recognizer's command line.
#include "EngineFixture.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/app/output/formats/SrtFormat.h"
#include "core/app/output/formats/TextFormat.h"
#include "core/app/output/formats/VttFormat.h"
#include "core/app/recognizer/ConsoleLines.h"

#include <QtTest>

namespace {

TTimedWord word(const QString& text, qint64 start, qint64 end, bool glued = false) {
    return {text, start, end, glued, false, -1};
}

// Two segments with words (one of a script without blanks), text with characters every format
// must carry, and times that are not whole hundredths.
TTranscript sample() {
    QList<TTimedWord> words{word(QStringLiteral("Tom"), 1234, 1500),
                            word(QStringLiteral("&"), 1500, 1610),
                            word(QStringLiteral("<Jerry>"), 1610, 2107),
                            word(QStringLiteral("said:"), 2400, 2999)};
    words.last().SegmentEnd = true;
    words << word(QStringLiteral("日本"), 3500, 3900) << word(QStringLiteral("語"), 3900, 4211, true);
    words.last().SegmentEnd = true;
    TTranscript transcript;
    transcript.Segments = TTranscript::SegmentsOfWords(words);
    return transcript;
}

// Times as a format keeps them: LRC in hundredths, the cue formats in ms.
qint64 toPrecision(qint64 ms, qint64 step) {
    return ms / step * step;
}

// The lines a writer gives, through the encoder and the file reader, as a file would be.
std::optional<TTranscript> writtenAndRead(const TOutputFormat& format, const TTranscript& t,
                                          const TWriteOptions& options, QString* problem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out") + format.Extension);
    if (!testenv::writeFile(path,
                            EncodeOutputLines(format.Write(t, options), TOutputEncoding::Utf8Bom)))
        return std::nullopt;
    return ReadTranscriptFile(path, problem);
}

const TOutputFormat& formatOf(const char* key) {
    return *OutputFormatOfKey(QString::fromLatin1(key));
}

} // namespace

class TestOutputFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The times every output writes: fields padded to their width and never cut short (minutes
    // and hours go on past 99), hundredths cut rather than rounded, a negative time as 0; and
    // each reads back as the time written.
    void timesAreWrittenInTheirForms_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("lrc");
        QTest::addColumn<QString>("srt");
        QTest::newRow("zero") << qint64(0) << "00:00.00" << "00:00:00,000";
        QTest::newRow("hundredths cut") << qint64(1999) << "00:01.99" << "00:00:01,999";
        QTest::newRow("a minute less 1 ms") << qint64(59999) << "00:59.99" << "00:00:59,999";
        QTest::newRow("an hour and a bit") << qint64(3723045) << "62:03.04" << "01:02:03,045";
        QTest::newRow("100 minutes") << qint64(6000000) << "100:00.00" << "01:40:00,000";
        QTest::newRow("1000 hours") << kLatestTimeMs << "60000:00.00" << "1000:00:00,000";
        QTest::newRow("negative") << qint64(-5) << "00:00.00" << "00:00:00,000";
    }
    void timesAreWrittenInTheirForms() {
        QFETCH(qint64, ms);
        QTEST(LrcTime(ms), "lrc");
        QTEST(ClockTime(ms, QLatin1Char(',')), "srt");
        QFETCH(QString, srt);
        QCOMPARE(ClockTime(ms, QLatin1Char('.')), QString(srt).replace(u',', u'.'));
        const qint64 shown = std::max<qint64>(ms, 0);
        QCOMPARE(ParseClockTime(srt), std::optional<qint64>(shown));
        QCOMPARE(ParseLrcTime(LrcTime(ms)), std::optional<qint64>(shown / 10 * 10));
    }

    void theFourFormatsOfTheRecognizer() {
        QCOMPARE(OutputFormatKeys(),
                 (QStringList{"lrc", "srt", "vtt", "txt", "json", "ass", "ttml"}));
        QCOMPARE(formatOf("lrc").RecognizerFlag, QStringLiteral(" -olrc"));
        QCOMPARE(formatOf("srt").Extension, QStringLiteral(".srt"));
        QCOMPARE(formatOf("vtt").RecognizerFlag, QStringLiteral(" -ovtt"));
        QCOMPARE(formatOf("txt").Extension, QStringLiteral(".txt"));
        QCOMPARE(OutputFormatOfKey(u"SRT"), &formatOf("srt"));
        QCOMPARE(OutputFormatOfSetting(u"VTT"), &formatOf("vtt"));
        QCOMPARE(OutputFormatOfSetting(u"vtt"), nullptr);
        QCOMPARE(OutputFormatOfExtension(u".TXT"), &formatOf("txt"));
        QCOMPARE(OutputFormatOfKey(u"doc"), nullptr);
    }

    // Which outputs ask the recognizer for word times.
    void wordTimesAreWantedByTheirOptions() {
        const TWriteOptions none{40, false, false};
        const TWriteOptions lyrics{40, true, false};
        const TWriteOptions cues{40, false, true};
        for (const char* key : {"lrc", "srt", "vtt", "txt"})
            QVERIFY(!formatOf(key).WantsWords(none));
        QVERIFY(formatOf("lrc").WantsWords(lyrics) && !formatOf("lrc").WantsWords(cues));
        QVERIFY(formatOf("srt").WantsWords(cues) && !formatOf("srt").WantsWords(lyrics));
        QVERIFY(formatOf("vtt").WantsWords(cues));
        QVERIFY(formatOf("txt").WantsWords(lyrics) && formatOf("txt").WantsWords(cues));
    }

    // transcript -> writer -> file -> reader: the same segments, their text and times to the
    // format's precision, and with word-timed lyrics every word's text and start.
    void readersGiveBackWhatWasWritten_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("words");
        QTest::addColumn<qint64>("step"); // the format's time step; 0: no times
        QTest::addColumn<bool>("ends");   // whether the format keeps the segments' ends
        QTest::newRow("lrc") << "lrc" << false << qint64(10) << false;
        QTest::newRow("word-timed lrc") << "lrc" << true << qint64(10) << false;
        QTest::newRow("srt") << "srt" << false << qint64(1) << true;
        QTest::newRow("vtt") << "vtt" << false << qint64(1) << true;
        QTest::newRow("txt") << "txt" << false << qint64(0) << false;
    }
    void readersGiveBackWhatWasWritten() {
        QFETCH(QString, key);
        QFETCH(bool, words);
        QFETCH(qint64, step);
        QFETCH(bool, ends);
        const TTranscript written = sample();
        QString problem;
        const std::optional<TTranscript> read = writtenAndRead(
            *OutputFormatOfKey(key), written, TWriteOptions{0, words, false}, &problem);
        QVERIFY2(read, qPrintable(problem));
        if (words) {
            // Word-timed lyrics break their lines where a singer pauses, not where the recognizer
            // ended its segments: the words come back, each with its start.
            const QList<TTimedWord> w = written.Words();
            const QList<TTimedWord> r = read->Words();
            QCOMPARE(r.size(), w.size());
            for (qsizetype k = 0; k < w.size(); ++k) {
                QCOMPARE(r[k].Text, w[k].Text);
                QCOMPARE(r[k].Glued, w[k].Glued);
                QCOMPARE(r[k].StartMs, toPrecision(w[k].StartMs, step));
                // A word lasts at least until the next one starts.
                QVERIFY(r[k].EndMs >= r[k].StartMs);
            }
            return;
        }
        QCOMPARE(read->Segments.size(), written.Segments.size());
        for (qsizetype i = 0; i < written.Segments.size(); ++i) {
            const TTranscriptSegment& w = written.Segments[i];
            const TTranscriptSegment& r = read->Segments[i];
            QCOMPARE(r.Text, w.Text);
            if (step > 0)
                QCOMPARE(r.StartMs, toPrecision(w.StartMs, step));
            if (ends)
                QCOMPARE(r.EndMs, toPrecision(w.EndMs, step));
        }
    }

    // Lyrics as players and people write them: metadata, several times on one line, three-digit
    // fractions, an empty line that ends the one before it.
    void lyricsAsPeopleWriteThem() {
        const QStringList lines{QStringLiteral("[ar:Someone]"), QStringLiteral("[length:03:20]"),
                                QStringLiteral(""),
                                QStringLiteral("[00:01.50][00:30.00] Chorus line"),
                                QStringLiteral("[00:10.123]Verse"), QStringLiteral("[00:12.00]"),
                                QStringLiteral("[00:40.00]<00:40.00>Last <00:40.50>words <00:41.25>")};
        QString problem;
        const std::optional<TTranscript> t = ReadLrc(lines, &problem);
        QVERIFY2(t, qPrintable(problem));
        QCOMPARE(t->Segments.size(), 4);
        QCOMPARE(t->Segments[0].Text, QStringLiteral("Chorus line"));
        QCOMPARE(t->Segments[0].StartMs, 1500);
        QCOMPARE(t->Segments[0].EndMs, 10123);
        QCOMPARE(t->Segments[1].Text, QStringLiteral("Verse"));
        QCOMPARE(t->Segments[1].EndMs, 12000);
        QCOMPARE(t->Segments[2].StartMs, 30000);
        QCOMPARE(t->Segments[2].Text, QStringLiteral("Chorus line"));
        const TTranscriptSegment& last = t->Segments[3];
        QCOMPARE(last.Words.size(), 2);
        QCOMPARE(last.Words[1].StartMs, 40500);
        QCOMPARE(last.Words[1].EndMs, 41250);
        QCOMPARE(last.EndMs, 41250);
    }

    // A reader names the line it cannot understand.
    void unreadableLinesAreNamed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("problem");
        QTest::newRow("lrc without a tag")
            << "lrc" << QStringList{"[00:01.00]ok", "no tag here"} << "line 2 has no time tag";
        QTest::newRow("srt with a broken time")
            << "srt" << QStringList{"1", "00:00:01,000 --> 00:00:02,000", "a", "", "2",
                                    "00:00:0x,000 --> 00:00:04,000", "b"}
            << "line 6 is not a cue's time line";
        QTest::newRow("vtt without its header")
            << "vtt" << QStringList{"00:00:01.000 --> 00:00:02.000", "a"}
            << "line 1 is not the WEBVTT header";
        QTest::newRow("vtt cue without times")
            << "vtt" << QStringList{"WEBVTT", "", "hello", "world"} << "line 3 is not a cue's";
    }
    void unreadableLinesAreNamed() {
        QFETCH(QString, key);
        QFETCH(QStringList, lines);
        QFETCH(QString, problem);
        QString why;
        QVERIFY(!OutputFormatOfKey(key)->Read(lines, &why));
        QVERIFY2(why.startsWith(problem), qPrintable(why));
    }

    // WebVTT text as other programs write it: tags and character references.
    void vttTextIsReadAsAPersonReadsIt() {
        QString problem;
        const std::optional<TTranscript> t =
            ReadVtt({"WEBVTT - a title", "", "NOTE a note", "", "cue-1",
                     "00:01.000 --> 00:02.500 align:start", "<v Anna>Tom &amp; <i>Jerry</i> &lt;3",
                     "second line"},
                    &problem);
        QVERIFY2(t, qPrintable(problem));
        QCOMPARE(t->Segments.size(), 1);
        QCOMPARE(t->Segments[0].StartMs, 1000);
        QCOMPARE(t->Segments[0].EndMs, 2500);
        QCOMPARE(t->Segments[0].Text, QStringLiteral("Tom & Jerry <3\nsecond line"));
    }

    // The recognizer's segment lines become a transcript when no word times were asked for.
    void consoleLinesGiveTheSegments() {
        const TTranscript t = TranscriptOfConsoleLines(
            {"main: processing 'a.wav' (160000 samples, 10.0 sec), 4 threads",
             "[00:00:00.000 --> 00:00:02.500]   Hello world.",
             "whisper_print_timings: total time = 12.00 ms",
             "[01:02:03.004 --> 01:02:05.000]  日本語", "[00:00:0x.000 --> 00:00:01.000]  no"});
        QCOMPARE(t.DurationMs, 10000);
        QCOMPARE(t.Segments.size(), 2);
        QCOMPARE(t.Segments[0].Text, QStringLiteral("Hello world."));
        QCOMPARE(t.Segments[0].EndMs, 2500);
        QCOMPARE(t.Segments[1].StartMs, ((1 * 60 + 2) * 60 + 3) * 1000 + 4);
        QCOMPARE(t.Segments[1].Text, QStringLiteral("日本語"));
    }

    // The plain writers give what the recognizer's own files give after cleaning, so a transcript
    // of its lines writes the same outputs.
    void plainWritersMatchTheRecognizersLayout() {
        TTranscript t;
        t.Segments = {{0, 2500, QStringLiteral("Hello world."), -1, {}},
                      {2500, 5200, QStringLiteral("Again"), -1, {}}};
        QCOMPARE(PlainLrcLines(t),
                 (QStringList{"[00:00.00] Hello world.", "[00:02.50] Again"}));
        QCOMPARE(PlainSrtLines(t),
                 (QStringList{"1", "00:00:00,000 --> 00:00:02,500", "Hello world.", "", "2",
                              "00:00:02,500 --> 00:00:05,200", "Again", ""}));
        QCOMPARE(PlainVttLines(t),
                 (QStringList{"WEBVTT", "", "00:00:00.000 --> 00:00:02.500", "Hello world.", "",
                              "00:00:02.500 --> 00:00:05.200", "Again", ""}));
        QCOMPARE(PlainTextLines(t), (QStringList{"Hello world.", "Again"}));
    }

    // A format of Veltrino's own is one row and one writer: registered here, it is written by
    // the engine from the recognizer's segments, beside the recognizer's own format, and adds
    // nothing to the recognizer's command line.
    void aRegisteredFormatIsWrittenByTheEngine() {
        TOutputFormat test;
        test.Key = QStringLiteral("tst");
        test.SettingValue = QStringLiteral("TST");
        test.Extension = QStringLiteral(".tst");
        test.Caption = QStringLiteral("Test");
        test.Write = [](const TTranscript& t, const TWriteOptions&) {
            QStringList lines;
            for (const TTranscriptSegment& s : t.Segments)
                lines << QStringLiteral("%1-%2 %3").arg(s.StartMs).arg(s.EndMs).arg(s.Text);
            return lines;
        };
        RegisterOutputFormat(test);
        QVERIFY(OutputFormatKeys().contains(QStringLiteral("tst")));

        EngineFixture fx;
        fx.settings.Formats = {QStringLiteral("srt"), QStringLiteral("tst")};
        fx.settings.Encoding = TOutputEncoding::Utf8;
        const QString args = fx.root.filePath(QStringLiteral("args.txt"));
        fx.jobs.append(fx.input(QStringLiteral("a.mp3"),
                                "args_file=" + args.toUtf8() +
                                    "\nsegment=0,2.5, Hello world.\nsegment=3,4.25, Again\n"));
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QCOMPARE(testenv::readFile(fx.output(QStringLiteral("a.tst"))),
                 QByteArray("0-2500 Hello world.\r\n3000-4250 Again\r\n"));
        QVERIFY(QFileInfo::exists(fx.output(QStringLiteral("a.srt"))));
        const QByteArray commandLine = testenv::readFile(args);
        QVERIFY(commandLine.contains("-osrt\n"));
        QVERIFY(!commandLine.contains("tst"));
        QCOMPARE(fx.engine.Transcript().Segments.size(), 2);
        QCOMPARE(fx.engine.FinalOutputFiles().size(), 2);

        // A recognizer that fails writes none of it.
        EngineFixture failing;
        failing.settings.Formats = {QStringLiteral("tst")};
        failing.settings.ShowErrorDetails = false;
        failing.jobs.append(failing.input(QStringLiteral("b.mp3"), "mode=fail\n"));
        QVERIFY(failing.runToEnd());
        QCOMPARE(failing.results(), QStringList{"Error"});
        QVERIFY(!QFileInfo::exists(failing.output(QStringLiteral("b.tst"))));
    }
};

VELTRINO_TEST_CORE_MAIN(TestOutputFormats)
#include "test_outputformats.moc"
