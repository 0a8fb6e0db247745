// Where a text to align comes from: files of every kind the user may attach, files that are no
// text, and the lyrics tags of recordings as ffprobe reports them.
#include "TestEnvironment.h"
#include "core/app/align/AlignmentText.h"
#include "core/app/align/LyricsTag.h"
#include "core/app/align/WordAlignment.h"
#include "core/app/output/TextEncoding.h"
#include "core/process/CommandLine.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a command line as the process runner would split it; its standard output.
QByteArray runCommandLine(const QString& commandLine) {
    // The predicate answers from the real file system; a path with spaces and quotes, such as this
    // test's names beginning "-a \"b\" ", must come back from the split as one argument.
    const dosprocess::TSplitCommandLine split = dosprocess::SplitCommandLine(
        commandLine, [](const QString& path) { return QFileInfo::exists(path); });
    QProcess process;
    process.start(split.program, split.arguments);
    // After 30 s without an end the output is dropped; an empty answer then reads as no lyrics,
    // and the comparison with the expected words fails.
    if (!process.waitForFinished(30000))
        return {};
    return process.readAllStandardOutput();
}

// An MP3 of silence whose ID3v2.3 tag holds an unsynced lyrics frame (USLT), as tagging
// programs write it; ffmpeg itself writes lyrics as a user text frame instead.
QByteArray mp3WithUslt(const QByteArray& mp3, const QByteArray& lyrics) {
    // USLT body in ID3v2.3: text encoding 0, the three-letter language, an empty description ended
    // by a zero byte, then the lyrics; for "Tag words" that is 1 + 3 + 1 + 9 = 14 bytes.
    QByteArray body = QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + lyrics;
    QByteArray frame = "USLT";
    // The frame size is a plain big-endian 32-bit count in ID3v2.3, so 14 gives the bytes 0, 0, 0,
    // 14; two zero flag bytes follow before the body.
    for (const int shift : {24, 16, 8, 0})
        frame += char((body.size() >> shift) & 0xFF);
    frame += QByteArray(2, '\0') + body;
    // Major version 3, then revision 0 and no flags as the two zero bytes.
    QByteArray tag = "ID3\x03";
    tag += QByteArray(2, '\0');
    // The tag size is synchsafe, seven bits per byte: the 24-byte frame (10 header bytes plus the
    // 14-byte body) gives 0, 0, 0, 24.
    for (const int shift : {21, 14, 7, 0})
        tag += char((frame.size() >> shift) & 0x7F);
    // The tag goes before the MP3 data, where readers look for ID3v2.
    return tag + frame + mp3;
}

} // namespace

class TestAlignText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function, so the Latin-1 setting made by
    // textInTheLocalesEncodingIsRead does not reach the tests after it.
    void cleanup() { setNarrowEncodingForTests(QStringConverter::System); }

    void textFilesGiveTheirLines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // CRLF and LF both end lines; the leading blank line goes, each line's outer spaces are
        // trimmed, the three blank lines between stanzas become one empty line, trailing blank
        // lines go, and the tab inside a line stays.
        QTest::newRow("plain text, stanzas kept once, ends trimmed")
            << "song.txt" << QByteArray("\r\n  First line \r\n\r\n\r\nSecond\tline\n\n")
            << QStringList{"First line", "", "Second\tline"};
        QTest::newRow("UTF-8 with a byte-order mark")
            << "song.txt" << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\n")
            << QStringList{u"Grüße"_qs};
        QTest::newRow("UTF-16 with a byte-order mark")
            << "song.txt" << QByteArray("\xFF\xFEh\0i\0\n\0", 8) << QStringList{"hi"};
        QTest::newRow("any other extension is plain text")
            << "lyrics" << QByteArray("[Chorus]\nla la") << QStringList{"[Chorus]", "la la"};
        // The [ar:] header line and the <mm:ss.xx> word times are dropped, and lines come in time
        // order: the 00:01 line is first although it is written last.
        QTest::newRow("LRC without its times and tags")
            << "song.lrc"
            << QByteArray("[ar:Someone]\n[00:02.00]<00:02.00>word <00:02.50>timed\n"
                          "[00:01.00]First line\n")
            << QStringList{"First line", "word timed"};
        // Cue numbers and timing rows are dropped, a cue's two rows are joined with one space, and
        // both the <i> markup and the {\an8} override are removed.
        QTest::newRow("SRT, a cue a line, markup removed")
            << "talk.srt"
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n<i>First</i> cue\nof two rows\n\n"
                          "2\n00:00:03,000 --> 00:00:04,000\n{\\an8}Second\n")
            << QStringList{"First cue of two rows", "Second"};
        // The WEBVTT header is dropped, &amp; becomes "&", and the <b> markup is removed.
        QTest::newRow("VTT") << "talk.vtt"
                             << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\nBread &amp; "
                                           "<b>butter</b>\n")
                             << QStringList{"Bread & butter"};
    }
    void textFilesGiveTheirLines() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(testenv::writeFile(path, bytes));
        const TTextReading reading = ReadAlignmentTextFile(path);
        QVERIFY2(reading.Text, qPrintable(reading.Problem));
        QCOMPARE(reading.Text->Lines, lines);
        QCOMPARE(reading.Text->Name, name);
        // Every row here is UTF-8, UTF-16 or ASCII, so none of them needed the narrow encoding.
        QVERIFY(!reading.Text->NarrowEncoding);
    }

    void textInTheLocalesEncodingIsRead() {
        // Latin-1 stands in for the locale's narrow encoding; the bytes below are not valid UTF-8,
        // so the reading must fall back to it and report that in NarrowEncoding.
        setNarrowEncodingForTests(QStringConverter::Latin1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("latin.txt"));
        QVERIFY(testenv::writeFile(path, "Gr\xFC\xDF" "e aus K\xF6ln\n"));
        const TTextReading reading = ReadAlignmentTextFile(path);
        QVERIFY2(reading.Text, qPrintable(reading.Problem));
        QCOMPARE(reading.Text->Lines, QStringList{u"Grüße aus Köln"_qs});
        QVERIFY(reading.Text->NarrowEncoding);
    }

    void filesThatAreNoTextAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << "empty.txt" << QByteArray() << "is empty";
        // Whitespace alone counts as empty, not as a text without words.
        QTest::newRow("blank lines") << "blank.txt" << QByteArray(" \n\t\r\n") << "is empty";
        // Dots, exclamation marks, a music note and a dash give lines but no word.
        QTest::newRow("punctuation and symbols only")
            << "dots.txt" << QByteArray("... !!\n\xE2\x99\xAA \xE2\x80\x94\n") << "holds no words";
        // Zero bytes mark this PNG header as binary although the file is named .txt.
        QTest::newRow("binary with zero bytes")
            << "cover.txt" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << "binary data";
        // Control bytes alone, without any zero byte, are refused as binary too.
        QTest::newRow("binary without zero bytes")
            << "noise.txt" << QByteArray("ab\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F") << "binary data";
        // The second line carries no time tag, so the file cannot be read as LRC.
        QTest::newRow("LRC that does not read")
            << "bad.lrc" << QByteArray("[00:01.00]fine\nno tag here\n") << "cannot be read as LRC";
    }
    void filesThatAreNoTextAreRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(testenv::writeFile(path, bytes));
        const TTextReading reading = ReadAlignmentTextFile(path);
        QVERIFY(!reading.Text);
        QVERIFY2(reading.Problem.contains(problem), qPrintable(reading.Problem));
        // The problem names the file, so the user can tell which attachment was refused.
        QVERIFY(reading.Problem.contains(name));
    }

    void missingFoldersAndHugeFilesAreRefused() {
        QTemporaryDir dir;
        QVERIFY(ReadAlignmentTextFile(dir.filePath(QStringLiteral("none.txt")))
                    .Problem.contains(u"does not exist"_qs));
        QVERIFY(ReadAlignmentTextFile(dir.path()).Problem.contains(u"is a folder"_qs));
        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over kMaxTextBytes; the file is only resized, never written, so its size alone
        // must lead to the refusal.
        QVERIFY(huge.resize(aligntext::kMaxTextBytes + 1));
        huge.close();
        const TTextReading reading = ReadAlignmentTextFile(huge.fileName());
        QVERIFY(!reading.Text);
        QVERIFY2(reading.Problem.contains(u"too large"_qs), qPrintable(reading.Problem));
    }

    // A 10 MB text is read, and refused by the alignment at once: far more words than a song.
    void tenMegabyteTextIsRefusedByItsLength() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QByteArray line("all work and no play makes a dull song\n");
        // The line is 39 bytes, so 10 MiB / 39 gives 268865 lines of 9 words, about 2.4 million
        // words, and the reader still accepts them.
        QVERIFY(testenv::writeFile(path, line.repeated(10 * 1024 * 1024 / line.size())));
        const TTextReading reading = ReadAlignmentTextFile(path);
        QVERIFY2(reading.Text, qPrintable(reading.Problem));
        // Only two heard words are given; the text's length alone makes the alignment refuse, with
        // a problem saying how many words it has room for.
        const TAlignmentOutcome outcome = AlignTextToWords(
            reading.Text->Lines, {{u"all"_qs, 0, 500}, {u"work"_qs, 500, 900}}, 180000, 30);
        QVERIFY(!outcome.Ok);
        QVERIFY2(outcome.Problem.contains(u"has room for"_qs), qPrintable(outcome.Problem));
    }

    void lyricsOfProbeAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("lyrics");
        QTest::newRow("ID3 USLT") << QByteArray(R"({"streams":[{}],"format":{"tags":
            {"title":"x","lyrics-eng":"Hello\nworld"}}})") << "Hello\nworld";
        QTest::newRow("MP4") << QByteArray(R"({"format":{"tags":{"lyrics":"m4a words"}}})")
                             << "m4a words";
        QTest::newRow("Vorbis in a stream")
            << QByteArray(R"({"streams":[{"tags":{"encoder":"x"}},{"tags":{"UNSYNCEDLYRICS":
                "ogg words"}}],"format":{}})") << "ogg words";
        QTest::newRow("FLAC") << QByteArray(R"({"format":{"tags":{"LYRICS":"flac words"}}})")
                              << "flac words";
        QTest::newRow("the file's own before a stream's")
            << QByteArray(R"({"streams":[{"tags":{"LYRICS":"stream"}}],
                "format":{"tags":{"LYRICS":"file"}}})") << "file";
        // Lyrics of whitespace only count as none.
        QTest::newRow("blank lyrics are none")
            << QByteArray(R"({"format":{"tags":{"LYRICS":"  \n "}}})") << QString();
        QTest::newRow("no lyrics") << QByteArray(R"({"format":{"tags":{"title":"x"}}})")
                                   << QString();
        QTest::newRow("synced lyrics tag is not unsynced")
            << QByteArray(R"({"format":{"tags":{"lyricist":"someone"}}})") << QString();
        // Output that is no JSON, such as an error text, gives no lyrics rather than a failure.
        QTest::newRow("not JSON") << QByteArray("file: Invalid data") << QString();
    }
    void lyricsOfProbeAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, lyrics);
        // value_or turns "no lyrics" into an empty string, matching the rows that expect none.
        QCOMPARE(LyricsOfProbeAnswer(json).value_or(QString()), lyrics);
    }

    void lyricsWithTimesLoseThem() {
        // The text holds LRC times without coming from an .lrc file, yet the times and the [ti:]
        // header go and the lines are put in time order.
        const TTextReading reading = AlignmentTextOf(
            u"[ti:Song]\n[00:05.00]Second line\n[00:01.00]First line\n"_qs, u"the lyrics tag"_qs);
        QVERIFY2(reading.Text, qPrintable(reading.Problem));
        QCOMPARE(reading.Text->Lines, QStringList({"First line", "Second line"}));
        // The second argument names the source in the problem text.
        QVERIFY(AlignmentTextOf(u" \n"_qs, u"the lyrics tag"_qs)
                    .Problem.contains(u"the lyrics tag is empty"_qs));
    }

    // The real ffprobe on files ffmpeg tags as taggers do: each container's lyrics are found.
    void ffprobeFindsTheLyricsOfEveryContainer_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("FLAC") << "song.flac" << QStringList{"-metadata", "LYRICS=Tag words"};
        QTest::newRow("Ogg Vorbis")
            << "song.ogg" << QStringList{"-c:a", "libvorbis", "-metadata", "UNSYNCEDLYRICS=Tag words"};
        QTest::newRow("M4A") << "song.m4a" << QStringList{"-c:a", "aac", "-metadata", "lyrics=Tag words"};
        // -id3v2_version 0 makes ffmpeg write no ID3v2 tag, so mp3WithUslt adds the only one,
        // holding the USLT frame.
        QTest::newRow("MP3 with USLT") << "song.mp3" << QStringList{"-id3v2_version", "0"};
    }
    void ffprobeFindsTheLyricsOfEveryContainer() {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        const QString ffprobe = FindFfprobe();
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            QSKIP("ffmpeg and ffprobe are not installed");
        QTemporaryDir dir;
        // A name that needs quoting and looks like an option.
        const QString path = dir.filePath(QStringLiteral("-a \"b\" ") + name);
        // One second of silence at 16 kHz mono from ffmpeg's lavfi source.
        QStringList args{"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "1"};
        args += arguments;
        // The "file:" protocol prefix keeps ffmpeg from reading the path, which starts with "-a",
        // as an option.
        args += QStringLiteral("file:") + path;
        QCOMPARE(QProcess::execute(ffmpeg, args), 0);
        if (name.endsWith(u".mp3"_qs)) {
            QByteArray mp3 = testenv::readFile(path);
            QVERIFY(testenv::writeFile(path, mp3WithUslt(mp3, "Tag words")));
        }
        // The command line goes through the same splitting as the program's own runs, so its
        // quoting of the odd path must survive it.
        const QByteArray answer = runCommandLine(LyricsTagCommandLine(ffprobe, path));
        QCOMPARE(LyricsOfProbeAnswer(answer).value_or(QString()), u"Tag words"_qs);
    }

    void promptIsTheTextsStartInWholeWords() {
        // The second line is empty and the first holds a double space.
        const TAlignmentText text{u"t"_qs, {u"one two  three"_qs, QString(), u"four five"_qs}};
        // Lines are joined with single spaces and the empty line adds nothing.
        QCOMPARE(PromptOfText(text), u"one two three four five"_qs);
        // "one two three" is exactly 13 characters, so a limit of 13 keeps it whole.
        QCOMPARE(PromptOfText(text, 13), u"one two three"_qs);
        // At 12, "three" would be cut, so the prompt stops after the last whole word: "one two".
        QCOMPARE(PromptOfText(text, 12), u"one two"_qs);
    }
};

VELTRINO_TEST_CORE_MAIN(TestAlignText)
#include "test_aligntext.moc"
