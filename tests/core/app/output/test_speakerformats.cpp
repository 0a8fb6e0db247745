// Every format names the speaker where it changes: VTT voice tags, a "Speaker 1: " prefix in
// SRT, TXT and LRC, a "speaker" field in JSON, the event's Name in ASS and ttm:agent in TTML; the
// word layouts (cues, lyric lines, sentences) start anew where the speaker changes. A VTT with
// voice tags is read by ffmpeg.

#include "TestEnvironment.h"
#include "core/app/output/OutputFormats.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Speaker indexes here are zero-based. The written formats label index 0 as "Speaker 1" and index
// 1 as "Speaker 2", while JSON keeps the raw 0 and 1.
TTimedWord word(const char* text, qint64 start, qint64 end, int speaker) {
    TTimedWord w;
    w.Text = QString::fromUtf8(text);
    w.StartMs = start;
    w.EndMs = end;
    w.Speaker = speaker;
    return w;
}
// The list must not be empty, because first() and last() are read. The last word is marked as the
// segment end. The segment's times come from its first and last words, and its speaker from the
// first word.
TTranscriptSegment segmentOf(QList<TTimedWord> words) {
    TTranscriptSegment s;
    words.last().SegmentEnd = true;
    s.StartMs = words.first().StartMs;
    s.EndMs = words.last().EndMs;
    s.Words = words;
    s.Text = JoinWords(words);
    s.Speaker = words.first().Speaker;
    return s;
}
// Two segments of the first speaker close together, then the second speaker: a layout that did
// not break at the change would put "you?" and "Fine," in one line or cue.
TTranscript twoSpeakers() {
    // The segments run 0–900 and 1000–2000 for speaker 0, then 2050–3500 for speaker 1. Speaker 1
    // starts only 50 ms after "you?" ends, so only the speaker change keeps the two apart.
    TTranscript t;
    t.DurationMs = 5000;
    t.Segments = {segmentOf({word("Hello", 0, 400, 0), word("there.", 400, 900, 0)}),
                  segmentOf({word("How", 1000, 1300, 0), word("are", 1300, 1600, 0),
                             word("you?", 1600, 2000, 0)}),
                  segmentOf({word("Fine,", 2050, 2400, 1), word("thanks.", 2400, 3500, 1)})};
    return t;
}
// Lines are joined with "\n", so an expected text that starts and ends with "\n" pins a whole
// line. An unknown key gives an empty string, and every "present" check then fails.
QString written(const QString& key, const TWriteOptions& options) {
    const TOutputFormat* format = OutputFormatOfKey(key);
    return format ? format->Write(twoSpeakers(), options).join(QLatin1Char('\n')) : QString();
}
} // namespace

class TestSpeakerFormats : public QObject {
    Q_OBJECT
private slots:
    // The karaoke column sets WordTimedLyrics and twoLine sets TwoLineSubtitles. "present"
    // substrings must occur in the output, and "absent" substrings must not.
    void namesTheSpeakerWhereItChanges_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("karaoke");
        QTest::addColumn<bool>("twoLine");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // "you? Fine" and "you?\nFine" would mean both speakers in one line or cue. "Speaker 1:
        // How" would mean the label was repeated where the speaker did not change.
        const QStringList noMixedLine{QStringLiteral("you? Fine"), QStringLiteral("you?\nFine"),
                                      QStringLiteral("Speaker 1: How")};

        // Each segment is its own cue, and the label appears only on the first cue of each
        // speaker's run.
        QTest::newRow("srt") << "srt" << false << false
                             << QStringList{"\nSpeaker 1: Hello there.\n", "\nHow are you?\n",
                                            "\nSpeaker 2: Fine, thanks.\n"}
                             << noMixedLine;
        // There is no trailing "\n" here, because in two-line mode the first speaker's two
        // segments may share a cue.
        QTest::newRow("srt two-line")
            << "srt" << false << true
            << QStringList{"\nSpeaker 1: Hello there.", "\nSpeaker 2: Fine, thanks."}
            << noMixedLine;
        // Unlike SRT, VTT repeats the voice tag on every cue, including the one where the speaker
        // stays the same.
        QTest::newRow("vtt") << "vtt" << false << false
                             << QStringList{"\n<v Speaker 1>Hello there.\n",
                                            "\n<v Speaker 1>How are you?\n",
                                            "\n<v Speaker 2>Fine, thanks.\n"}
                             << noMixedLine;
        QTest::newRow("vtt two-line")
            << "vtt" << false << true
            << QStringList{"\n<v Speaker 1>Hello there.", "\n<v Speaker 2>Fine, thanks."}
            << noMixedLine;
        QTest::newRow("txt")
            << "txt" << false << false
            << QStringList{"Speaker 1: Hello there.\nHow are you?\nSpeaker 2: Fine, thanks."}
            << noMixedLine;
        // Sentence layout gives the same text as the plain one for this transcript, because each
        // segment is one sentence.
        QTest::newRow("txt sentences")
            << "txt" << true << false
            << QStringList{"Speaker 1: Hello there.\nHow are you?\nSpeaker 2: Fine, thanks."}
            << noMixedLine;
        // LRC times are mm:ss with hundredths, so 2050 ms is written "00:02.05".
        QTest::newRow("lrc")
            << "lrc" << false << false
            << QStringList{"[00:00.00] Speaker 1: Hello there.\n[00:01.00] How are you?\n"
                           "[00:02.05] Speaker 2: Fine, thanks."}
            << noMixedLine;
        // Each word gets its own inline <mm:ss.cc> time. The second absent text checks that the
        // line starting at 1000 ms ("How") carries no label.
        QTest::newRow("lrc word-timed")
            << "lrc" << true << false
            << QStringList{"[00:00.00]Speaker 1: <00:00.00>Hello",
                           "\n[00:02.05]Speaker 2: <00:02.05>Fine, <00:02.40>thanks."}
            << QStringList{"you? <00:02.05>Fine", "Speaker 1: <00:01"};
        // The speaker field appears on segments and on each word, including the value 0.
        QTest::newRow("json")
            << "json" << false << false
            << QStringList{"\"text\": \"Fine, thanks.\", \"speaker\": 1, \"words\": [",
                           "\"text\": \"Hello there.\", \"speaker\": 0, \"words\": [",
                           "\"text\": \"Fine,\", \"speaker\": 1}"}
            << QStringList{};
        // The speaker label goes into the Name field of the ASS event, right after the style.
        QTest::newRow("ass") << "ass" << false << false
                             << QStringList{",Default,Speaker 1,0,0,0,,Hello there.",
                                            ",Default,Speaker 2,0,0,0,,Fine, thanks."}
                             << QStringList{};
        // Speaker 2's event text begins with a {\k karaoke tag. The absent texts would mean that
        // "you?" is followed by another tag in the same event.
        QTest::newRow("ass two-line karaoke")
            << "ass" << true << true << QStringList{",Default,Speaker 2,0,0,0,,{\\k"}
            << QStringList{"you?{", "you? {"};
        // Each speaker is declared once as a ttm:agent with xml:id "speakerN". The paragraph at
        // 2050 ms, written as hh:mm:ss.mmm, points to speaker2.
        QTest::newRow("ttml")
            << "ttml" << false << false
            << QStringList{"<ttm:agent xml:id=\"speaker1\" type=\"person\"><ttm:name "
                           "type=\"full\">Speaker 1</ttm:name></ttm:agent>",
                           "<ttm:agent xml:id=\"speaker2\" type=\"person\">",
                           "<p ttm:agent=\"speaker2\" begin=\"00:00:02.050\""}
            << QStringList{};
        // A span after "you?" in the same paragraph would mean the word layout ran across the
        // speaker change.
        QTest::newRow("ttml word-timed")
            << "ttml" << true << false
            << QStringList{"<p ttm:agent=\"speaker2\" begin=\"00:00:02.050\""}
            << QStringList{"you?</span> <span"};
    }
    void namesTheSpeakerWhereItChanges() {
        QFETCH(QString, key);
        QFETCH(bool, karaoke);
        QFETCH(bool, twoLine);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TWriteOptions options;
        options.WordTimedLyrics = karaoke;
        options.TwoLineSubtitles = twoLine;
        const QString text = written(key, options);
        // On failure, the message shows the missing or unwanted text followed by the whole output.
        for (const QString& part : present)
            QVERIFY2(text.contains(part),
                     qPrintable(part + QStringLiteral("\n--- not in ---\n") + text));
        for (const QString& part : absent)
            QVERIFY2(!text.contains(part),
                     qPrintable(part + QStringLiteral("\n--- in ---\n") + text));
    }

    // What the JSON says is read back: the speakers survive a round trip.
    void jsonKeepsTheSpeakers() {
        // The transcript is written with default options and read back. problem receives the
        // reader's message if reading fails.
        const TOutputFormat* json = OutputFormatOfKey(QStringLiteral("json"));
        QString problem;
        const std::optional<TTranscript> back =
            json->Read(json->Write(twoSpeakers(), {}), &problem);
        QVERIFY2(back, qPrintable(problem));
        // Speaker 1 must come back on the segment and on its words. Speaker 0 must also survive at
        // word level, not just the nonzero index.
        QCOMPARE(back->Segments.size(), 3);
        QCOMPARE(back->Segments[2].Speaker, 1);
        QCOMPARE(back->Segments[2].Words[0].Speaker, 1);
        QCOMPARE(back->Segments[0].Words[1].Speaker, 0);
    }

    void ffmpegReadsTheVoiceTags() {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed (tools/deps.sh installs it)");
        QTemporaryDir dir;
        const QString vtt = dir.filePath(QStringLiteral("voices.vtt"));
        const QString srt = dir.filePath(QStringLiteral("voices.srt"));
        // The written lines are joined without a final newline, so one is added before the file is
        // saved.
        testenv::writeFile(vtt, written(QStringLiteral("vtt"), {}).toUtf8() + '\n');
        QProcess p;
        // -nostdin keeps ffmpeg from reading the console, -v error limits its output to errors,
        // and -y overwrites the output file. The .srt extension selects the output format.
        p.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-i", vtt, srt});
        // waitForFinished returns false if the 60-second timeout runs out first.
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QString converted = QString::fromUtf8(testenv::readFile(srt));
        // Three cues, their texts whole.
        QVERIFY2(converted.contains(QStringLiteral("00:00:02,050 --> 00:00:03,500")),
                 qPrintable(converted));
        QVERIFY2(converted.contains(QStringLiteral("Fine, thanks.")), qPrintable(converted));
        QVERIFY2(converted.contains(QStringLiteral("How are you?")), qPrintable(converted));
        QCOMPARE(converted.count(QStringLiteral(" --> ")), 3);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerFormats)
#include "test_speakerformats.moc"
