// The files of a review: finding them by name, reading the lines from the richest, naming the line
// of a file that cannot be read, writing every format back byte for byte in its own encoding,
// replacing in one step, noticing a file changed on disk, exporting under a free name.

#include "TestEnvironment.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/review/ReviewFiles.h"
#include "core/app/review/ReviewSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Drives the review's file layer through golden outputs and temporary folders. OpenReviewFiles
// reads one or more transcripts of a song into a TReviewSource, which holds the lines taken from
// the richest file (ReadFrom), one TReviewFile per readable file with its format, encoding and
// word-timed flag, and a Problems list for files it could not read. ReviewFileBytes and
// SaveReviewFiles write the lines back in each file's own form. ChangedOnDisk compares the files
// with what was last read or written, and TReviewSession builds on a source to export files and
// keep the edit journal.
QString golden(const QString& name) {
    return QStringLiteral(VELTRINO_GOLDEN_DIR "/") + name;
}

QByteArray bytesOf(const QString& path) {
    return testenv::readFile(path);
}

// UTF-8 with a byte order mark and CRLF line ends: cues at 1000-2000 and 2500-4000 ms, the second
// with two text lines.
const QByteArray kSrt = "\xEF\xBB\xBF"
                        "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst line\r\n\r\n"
                        "2\r\n00:00:02,500 --> 00:00:04,000\r\nsecond\r\nline two\r\n\r\n";
// The same two lines as word-timed lyrics: each word carries its start, and no line or word end is
// written.
const QByteArray kKaraoke = "[00:01.00]<00:01.00>first <00:01.50>line\r\n"
                            "[00:02.50]<00:02.50>second <00:03.00>line <00:03.50>two\r\n";
// Line-timed lyrics with the same text, no word times and no byte order mark.
const QByteArray kPlainLrc = "[00:01.00] first line\r\n[00:02.50] second line two\r\n";

} // namespace

class TestReviewFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the narrow (ANSI) encoding to Latin-1, so the ANSI goldens and the single-byte row of
    // encodingsAreKept read and write the same bytes on any machine.
    void initTestCase() { setNarrowEncodingForTests(QStringConverter::Latin1); }
    // Puts the system encoding back, so code that runs later in the process is not left on
    // Latin-1.
    void cleanupTestCase() { setNarrowEncodingForTests(QStringConverter::System); }

    // Every output the engine writes comes back from a review unchanged, byte for byte.
    void unchangedLinesWriteEveryFormatBack_data() {
        QTest::addColumn<QString>("file");
        for (const char* name :
             {"lrc/song.lrc", "ansi/song.lrc", "ansi/song.srt", "srt/song.srt",
              "several-utf8/song.lrc", "several-utf8/song.srt", "several-utf8/song.txt",
              "several-utf8/song.vtt", "word-timed-lyrics/song.lrc", "word-timed-lyrics/song.txt",
              "word-timed-lyrics-16/song.lrc", "two-line/song.srt", "two-line/song.vtt",
              "two-line/song.txt", "every-format-words-ansi/song.lrc",
              "every-format-words-ansi/song.srt", "every-format-words-ansi/song.vtt",
              "every-format-words-ansi/song.txt", "vtt/song.vtt", "txt/song.txt"})
            QTest::newRow(name) << golden(QString::fromLatin1(name));
    }
    // Opens one golden file and writes the untouched transcript back with that file's own format,
    // encoding and word-timed flag. Any difference in time text, line ends or byte order mark
    // fails the comparison.
    void unchangedLinesWriteEveryFormatBack() {
        QFETCH(QString, file);
        QString problem;
        const std::optional<TReviewSource> source = OpenReviewFiles({file}, QString(), &problem);
        QVERIFY2(source, qPrintable(problem));
        const TReviewFile& f = source->Files.first();
        QCOMPARE(ReviewFileBytes(source->Transcript, *f.Format, f.Encoding, f.WordTimed),
                 bytesOf(file));
    }

    // Files rank by what they hold: word times first, then cue ends, then lyric line starts, then
    // text alone. The order in which files are passed does not decide the ranking.
    void theLinesComeFromTheRichestFile_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("readFrom");
        QTest::newRow("word times before cue ends") << QStringList{"a.srt", "a.lrc"} << "a.lrc";
        QTest::newRow("cue ends before lyric starts") << QStringList{"b.lrc", "b.srt"} << "b.srt";
        QTest::newRow("any times before text alone") << QStringList{"b.txt", "b.lrc"} << "b.lrc";
    }
    // All five files are written for every row, but only the named ones are opened. Title is the
    // first name given, not the file read from: in the second row it is b.lrc, while the lines
    // come from b.srt.
    void theLinesComeFromTheRichestFile() {
        QFETCH(QStringList, names);
        QFETCH(QString, readFrom);
        QTemporaryDir dir;
        testenv::writeFile(dir.filePath("a.srt"), kSrt);
        testenv::writeFile(dir.filePath("a.lrc"), kKaraoke);
        testenv::writeFile(dir.filePath("b.lrc"), kPlainLrc);
        testenv::writeFile(dir.filePath("b.srt"), kSrt);
        testenv::writeFile(dir.filePath("b.txt"), "first line\r\n");
        QStringList files;
        for (const QString& name : names)
            files.append(dir.filePath(name));
        QString problem;
        const std::optional<TReviewSource> source = OpenReviewFiles(files, QString(), &problem);
        QVERIFY(source);
        QCOMPARE(source->ReadFrom, dir.filePath(readFrom));
        QCOMPARE(source->Files.size(), names.size());
        QCOMPARE(source->Title, names.first());
    }

    // Lyrics keep no line ends; read beside subtitles, their lines take the cues' ends, so the
    // subtitles are not cut short by a save. An end that would reach into the next line is no
    // line's end and is left alone.
    void linesFromLyricsTakeTheCuesEnds() {
        QTemporaryDir dir;
        const QString lrc = dir.filePath(QStringLiteral("a.lrc"));
        const QString srt = dir.filePath(QStringLiteral("a.srt"));
        // The lyrics add lines at 5000 and 7000 ms. The cues add 5000-7500, which reaches past the
        // lyric line at 7000, and 7000-7100 for the last line.
        testenv::writeFile(lrc, kKaraoke + "[00:05.00]<00:05.00>third <00:05.60>one\r\n"
                                           "[00:07.00]<00:07.00>last\r\n");
        testenv::writeFile(srt, kSrt + "3\r\n00:00:05,000 --> 00:00:07,500\r\nthird one\r\n\r\n"
                                       "4\r\n00:00:07,000 --> 00:00:07,100\r\nlast\r\n\r\n");
        QString problem;
        const std::optional<TReviewSource> source = OpenReviewFiles({lrc, srt}, QString(), &problem);
        QVERIFY2(source, qPrintable(problem));
        // The word-timed lyrics are richer, so the lines come from them, and only the line ends
        // are taken from the cues.
        QCOMPARE(source->ReadFrom, lrc);
        const QList<TTranscriptSegment>& lines = source->Transcript.Segments;
        QCOMPARE(lines.size(), qsizetype(4));
        // Earlier than the next line: the words end with it.
        QCOMPARE(lines[0].EndMs, qint64(2000));
        QCOMPARE(lines[0].Words.last().EndMs, qint64(2000));
        QCOMPARE(lines[0].Words.last().StartMs, qint64(1500));
        // Later than the lyrics' last word: that word lasts to the cue's end.
        QCOMPARE(lines[1].EndMs, qint64(4000));
        QCOMPARE(lines[1].Words.last().EndMs, qint64(4000));
        // Into the next line: kept as read.
        QCOMPARE(lines[2].EndMs, qint64(7000));
        // The last line has no next one to reach into.
        QCOMPARE(lines[3].EndMs, qint64(7100));

        // Saving the unchanged lines gives the subtitles their ends back.
        const TReviewFile& subtitles = source->Files.at(1);
        // The subtitle file's format is applied to lines read from the lyrics. The first two time
        // lines match the original only because the ends were taken from the cues.
        const QByteArray written = ReviewFileBytes(source->Transcript, *subtitles.Format,
                                                   subtitles.Encoding, subtitles.WordTimed);
        QVERIFY2(written.contains("00:00:01,000 --> 00:00:02,000"), written.constData());
        QVERIFY2(written.contains("00:00:02,500 --> 00:00:04,000"), written.constData());
    }

    void aFileEditedIntoNonsenseNamesItsLine() {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("song.srt"));
        testenv::writeFile(broken, "1\r\n00:00:01,000 --> 00:00:02,000\r\nfine\r\n\r\n"
                                   "2\r\n00:00:0x,500 --> soon\r\nbroken\r\n");
        QString problem;
        // With only the broken file, opening fails, and the problem names the file, the line
        // number and the offending text.
        QVERIFY(!OpenReviewFiles({broken}, QString(), &problem));
        QCOMPARE(problem, QStringLiteral("song.srt: line 6 is not a cue's time line: "
                                         "00:00:0x,500 --> soon"));

        // Beside a readable file, the unreadable one is named and left alone.
        const QString lrc = dir.filePath(QStringLiteral("song.lrc"));
        testenv::writeFile(lrc, kPlainLrc);
        // With one readable file beside it, opening succeeds. The broken file is left out of
        // Files, and its message goes to Problems instead.
        const std::optional<TReviewSource> source =
            OpenReviewFiles({lrc, broken}, QString(), &problem);
        QVERIFY(source);
        QCOMPARE(source->Files.size(), qsizetype(1));
        QCOMPARE(source->Problems.size(), qsizetype(1));
        QVERIFY(source->Problems.first().contains(QStringLiteral("line 6")));
    }

    void filesAreFoundByName() {
        QTemporaryDir dir;
        // The other names test the matching: another base name, an extra suffix, a lower-case base
        // name, a non-transcript extension and an unrelated media file.
        for (const char* name : {"Song.mp3", "Song.lrc", "Song.SRT", "Song.txt", "Song2.lrc",
                                 "Song.lrc.bak", "song.vtt", "Song.json.x", "Other.wav"})
            testenv::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
        // Only the same base name with a transcript extension counts, and the extension's case is
        // ignored (Song.SRT). Song.txt is not among the results, and lrc comes before srt.
        QCOMPARE(TranscriptFilesBeside(dir.filePath(QStringLiteral("Song.mp3"))),
                 (QStringList{dir.filePath("Song.lrc"), dir.filePath("Song.SRT")}));
        // Media is found by base name, so a transcript path spelled Song.srt still finds Song.mp3.
        // Song2.lrc has no media of its own and gets an empty string.
        QCOMPARE(MediaFileBeside(dir.filePath(QStringLiteral("Song.srt"))), dir.filePath("Song.mp3"));
        QCOMPARE(MediaFileBeside(dir.filePath(QStringLiteral("Song2.lrc"))), QString());
        QVERIFY(IsTranscriptFile(QStringLiteral("a/b.VTT")));
        QVERIFY(!IsTranscriptFile(QStringLiteral("a/b.mp3")));
        // Only the start of the pattern is fixed, so more patterns may follow the four transcript
        // ones.
        QVERIFY(TranscriptFilePattern().startsWith(QStringLiteral("*.lrc;*.srt;*.vtt;*.txt")));
    }

    // A byte order mark gives Utf8Bom, valid multi-byte UTF-8 without one gives Utf8, and bytes
    // that are not valid UTF-8 fall to the narrow encoding, Ansi.
    void encodingsAreKept_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF[00:01.00] \xC3\xA9t\xC3\xA9\r\n")
                                             << int(TOutputEncoding::Utf8Bom);
        QTest::newRow("UTF-8") << QByteArray("[00:01.00] \xC3\xA9t\xC3\xA9\r\n") << int(TOutputEncoding::Utf8);
        QTest::newRow("the locale's") << QByteArray("[00:01.00] \xE9t\xE9\r\n") << int(TOutputEncoding::Ansi);
    }
    // Each encoding is first detected from the bytes, then a one-character edit is saved. The file
    // must come back in the same encoding, with its mark if it had one and its CRLF end, and
    // differ only by the added character.
    void encodingsAreKept() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(EncodingOfBytes(bytes)), encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.lrc"));
        testenv::writeFile(path, bytes);
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles({path}, QString(), &problem);
        QVERIFY(source);
        source->Transcript.Segments[0].Text = QStringLiteral("été!");
        QString error;
        QVERIFY(SaveReviewFiles(source->Transcript, source->Files, &error));
        QByteArray expected = bytes;
        // The file has one line, so its first CRLF marks the line's end, and the '!' goes just
        // before it.
        expected.insert(expected.indexOf("\r\n"), '!');
        QCOMPARE(bytesOf(path), expected);
    }

    void saveReplacesEachFileInOneStep() {
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("song.srt"));
        const QString lrc = dir.filePath(QStringLiteral("song.lrc"));
        testenv::writeFile(srt, kSrt);
        testenv::writeFile(lrc, kKaraoke);
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles({srt, lrc}, QString(), &problem);
        QVERIFY(source);
        QCOMPARE(source->ReadFrom, lrc);
        // The inode taken before saving shows whether the save wrote into the old file or put a
        // new one in its place.
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(srt).constData(), &before), 0);

        // The karaoke lines' words, the second line's first word changed.
        source->Transcript.Segments[1].Words[0].Text = QStringLiteral("2nd");
        // The line text changes along with the word, so the words and the text agree.
        source->Transcript.Segments[1].Text = QStringLiteral("2nd line two");
        QString error;
        // Right after opening, no file counts as changed on disk.
        QVERIFY(ChangedOnDisk(source->Files).isEmpty());
        QVERIFY2(SaveReviewFiles(source->Transcript, source->Files, &error), qPrintable(error));
        // Each karaoke line now closes with a time tag after its last word: 2000 and 4000 ms, the
        // line ends read from the cues.
        QCOMPARE(bytesOf(lrc),
                 QByteArray("[00:01.00]<00:01.00>first <00:01.50>line <00:02.00>\r\n"
                            "[00:02.50]<00:02.50>2nd <00:03.00>line <00:03.50>two <00:04.00>\r\n"));
        // The cues keep their own ends (the lyrics have none).
        QCOMPARE(bytesOf(srt), QByteArray("\xEF\xBB\xBF"
                                          "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst line\r\n\r\n"
                                          "2\r\n00:00:02,500 --> 00:00:04,000\r\n2nd line two\r\n\r\n"));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(srt).constData(), &after), 0);
        QVERIFY(before.st_ino != after.st_ino); // a new file took the name: one rename
        // Counting hidden files too, only the two transcripts remain, so no temporary file is left
        // beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // After a save, what was written is what ChangedOnDisk compares against, so the saved
        // files do not count as changed.
        QVERIFY(ChangedOnDisk(source->Files).isEmpty());

        // Something else writes one of them: it is noticed.
        testenv::writeFile(srt, kSrt);
        QCOMPARE(ChangedOnDisk(source->Files), QStringList{srt});
        QFile::remove(lrc);
        QCOMPARE(ChangedOnDisk(source->Files), (QStringList{srt, lrc}));
    }

    void aFailedSaveSaysWhichFileAndWhy() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("lyrics"));
        QVERIFY(QDir().mkpath(folder));
        const QString srt = folder + QStringLiteral("/song.srt");
        testenv::writeFile(srt, kSrt);
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles({srt}, QString(), &problem);
        QVERIFY(source);
        source->Transcript.Segments[0].Text = QStringLiteral("changed");
        QString error;
        // The permission part is skipped when running as root, since root could write into the
        // folder anyway.
        if (::geteuid() != 0) {
            // A folder that takes no new file: the old file stays as it was.
            QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            const bool saved = SaveReviewFiles(source->Transcript, source->Files, &error);
            // Permissions are restored before the checks, so even after a failed check the
            // temporary directory can still remove the folder.
            QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
            QVERIFY(!saved);
            QVERIFY2(error.startsWith(QStringLiteral("song.srt could not be written: ")),
                     qPrintable(error));
            // The failed save leaves the old content as it was.
            QCOMPARE(bytesOf(srt), kSrt);
        }
        // The folder has gone meanwhile.
        QVERIFY(QDir(folder).removeRecursively());
        // With the folder gone, the save fails with the same form of error and creates no file.
        QVERIFY(!SaveReviewFiles(source->Transcript, source->Files, &error));
        QVERIFY2(error.startsWith(QStringLiteral("song.srt could not be written: ")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(srt));
    }

    void exportTakesAFreeName() {
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("song.srt"));
        testenv::writeFile(srt, kSrt);
        testenv::writeFile(dir.filePath(QStringLiteral("song.vtt")), "taken");
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles({srt}, QString(), &problem);
        QVERIFY(source);
        TReviewSession session(*source, QString());
        QString error;
        // song.vtt is taken by an unrelated file, so the export goes to the first free name, song
        // (2).vtt, and leaves the existing file alone.
        const QString vtt = session.Export(*OutputFormatOfKey(u"vtt"), &error);
        QCOMPARE(vtt, dir.filePath(QStringLiteral("song (2).vtt")));
        QCOMPARE(bytesOf(dir.filePath(QStringLiteral("song.vtt"))), QByteArray("taken"));
        // The exported WebVTT is UTF-8 with a byte order mark and CRLF line ends, and each cue
        // keeps its two text lines.
        QCOMPARE(bytesOf(vtt), QByteArray("\xEF\xBB\xBF" "WEBVTT\r\n\r\n"
                                          "00:00:01.000 --> 00:00:02.000\r\nfirst line\r\n\r\n"
                                          "00:00:02.500 --> 00:00:04.000\r\nsecond\r\nline two\r\n\r\n"));
        // song.lrc is free, so the export uses that name as it is. Line-timed LRC joins the cue's
        // two text lines with a blank.
        const QString lrc = session.Export(*OutputFormatOfKey(u"lrc"), &error);
        QCOMPARE(lrc, dir.filePath(QStringLiteral("song.lrc")));
        QCOMPARE(bytesOf(lrc), QByteArray("\xEF\xBB\xBF[00:01.00] first line\r\n"
                                          "[00:02.50] second line two\r\n"));
    }

    // A session given a data folder keeps a journal of its edits there. The journal outlives a
    // session that ends without saving, and a save removes it.
    void aSessionKeepsItsJournalUntilSaved() {
        QTemporaryDir dir;
        QTemporaryDir data;
        const QString srt = dir.filePath(QStringLiteral("song.srt"));
        testenv::writeFile(srt, kSrt);
        QString problem;
        const std::optional<TReviewSource> source = OpenReviewFiles({srt}, QString(), &problem);
        QVERIFY(source);
        {
            TReviewSession session(*source, data.path());
            // A fresh data folder holds no journal from an earlier session.
            QVERIFY(!session.LeftOver());
            session.Apply(*TextEdit(session.Lines().lines(), 0, QStringLiteral("one")).Edit);
            // The session ends without saving: a crash, as far as the journal knows.
        }
        // A new session on the same files and data folder finds the unsaved edit.
        TReviewSession again(*source, data.path());
        const std::optional<TJournalContents> left = again.LeftOver();
        QVERIFY(left);
        QCOMPARE(left->Edited.first().Text, QStringLiteral("one"));
        // RestoreEdit turns the journal's contents into one edit, which is applied like any other.
        again.Apply(again.RestoreEdit(*left));
        QCOMPARE(again.Transcript().Segments.first().Text, QStringLiteral("one"));
        QString error;
        QVERIFY(again.Save(&error));
        // Saving clears the journal, and the edited text reaches the file as its own cue text
        // line.
        QVERIFY(!again.LeftOver());
        QVERIFY(bytesOf(srt).contains("\r\none\r\n"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestReviewFiles)
#include "test_review_files.moc"
