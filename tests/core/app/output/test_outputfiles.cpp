/*
 * Checks the output-file helpers: file sizes, reading lines in several encodings and line endings,
 * cleaning recognizer output, encoding lines for writing, and writing new files without replacing
 * any existing entry. The fsync defined here replaces the C library's for the whole program, so a
 * test can make every sync fail with a chosen errno held in syncFailure. The narrow encoding, the
 * no-replace-move switch and syncFailure are global, so each test function sets what it needs
 * before calling the code under test, and cleanup puts all three back after every test function so
 * that none leaks into the next.
 */
#include "TestEnvironment.h"
#include "core/app/output/NewFiles.h"
#include "core/app/output/RecognizerOutputFile.h"
#include "core/app/output/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A write the file system has taken into its cache can still fail on the way to the disk (a full
// quota on NFS, a full thin volume, a failing disk); the program learns of it only when it forces
// the data out. While this is set, every fsync of the program fails with it, as there.
int syncFailure = 0;

} // namespace

// The program's calls to fsync come here: this definition is linked before the C library's.
extern "C" int fsync(int fd) {
    // A nonzero syncFailure fails the call without touching the file, as the disk would after the
    // data had been cached.
    if (syncFailure != 0) {
        errno = syncFailure;
        return -1;
    }
    // The kernel is reached through syscall, because calling fsync here would call this function
    // again.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// The path is returned even when the file could not be opened, so such a failure shows up later as
// a missing file or a mismatch. The file is closed when f leaves scope, so its bytes are written
// before the caller uses the path.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// An unreadable or missing file yields the marker "<missing>", so a comparison against an empty
// expectation fails instead of passing.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestOutputFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function, so a test that fails before undoing its own settings cannot
    // affect the next one.
    void cleanup() {
        setNarrowEncodingForTests(QStringConverter::System);
        setNoReplaceMoveUnsupportedForTests(false);
        syncFailure = 0;
    }

    void fileSize() {
        QTemporaryDir dir;
        // A missing file gives -1, kept apart from the 0 of an empty file.
        QCOMPARE(FileSizeOf(dir.filePath(QStringLiteral("none"))), qint64(-1));
        QCOMPARE(FileSizeOf(writeBytes(dir, QStringLiteral("e"), {})), qint64(0));
        QCOMPARE(FileSizeOf(writeBytes(dir, QStringLiteral("f"), "abc")), qint64(3));
    }

    // The encoding is stored as an int and cast back in loadLines. CR, LF and CR LF each end a
    // line, and a final terminator adds no empty line, so "a\r\n\r\n\nb\r\rc" splits as a, "", "",
    // b, "", c.
    void loadLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QStringList>("lines");
        const int utf8 = QStringConverter::Utf8;
        const int latin1 = QStringConverter::Latin1;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << utf8 << QStringList{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb") << utf8 << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << utf8 << QStringList{"a", "b"};
        QTest::newRow("mixed, empty lines kept")
            << QByteArray("a\r\n\r\n\nb\r\rc") << utf8 << QStringList{"a", "", "", "b", "", "c"};
        QTest::newRow("empty file") << QByteArray() << utf8 << QStringList{};
        // The requested encoding is Latin-1, but the UTF-8 byte order mark decides, so C3 A9 reads
        // as one é rather than two characters.
        QTest::newRow("BOM wins over latin1") << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\n")
                                              << latin1 << QStringList{QStringLiteral("été")};
        // The explicit length of 10 keeps the NUL bytes that a plain literal would end at; FF FE
        // marks little-endian UTF-16.
        QTest::newRow("UTF-16 BOM") << QByteArray("\xFF\xFE"
                                                  "a\0\r\0\n\0b\0",
                                                  10)
                                    << utf8 << QStringList{"a", "b"};
        QTest::newRow("latin1 without BOM")
            << QByteArray("\xE9t\xE9") << latin1 << QStringList{QStringLiteral("été")};
    }
    void loadLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        // The list starts non-empty, so the comparison shows that LoadLines replaces its content
        // rather than appending to it.
        QStringList got{QStringLiteral("stale")};
        LoadLines(writeBytes(dir, QStringLiteral("t"), bytes),
                  static_cast<QStringConverter::Encoding>(encoding), got);
        QCOMPARE(got, lines);
    }

    void loadLinesRaisesOnBadUtf8AndMissingFile() {
        QTemporaryDir dir;
        QStringList got{QStringLiteral("kept")};
        QVERIFY_THROWS_EXCEPTION(ELoadLines,
                                 LoadLines(writeBytes(dir, QStringLiteral("bad"), "\xE9t\xE9"),
                                           QStringConverter::Utf8, got));
        // When decoding fails, the exception leaves the caller's list exactly as it was.
        QCOMPARE(got, QStringList{QStringLiteral("kept")});
        QVERIFY_THROWS_EXCEPTION(ELoadLines, LoadLines(dir.filePath(QStringLiteral("none")),
                                                       QStringConverter::Utf8, got));
    }

    void outputFallsBackToNarrowEncoding() {
        QTemporaryDir dir;
        setNarrowEncodingForTests(QStringConverter::Latin1);
        const QString bad = writeBytes(dir, QStringLiteral("bad"), "caf\xE9\r\nok");
        // The bytes are not valid UTF-8, so they are read in the narrow encoding: with Latin-1, E9
        // becomes é.
        QCOMPARE(LoadOutputLines(bad), (QStringList{QStringLiteral("café"), QStringLiteral("ok")}));
        // A UTF-8 mark in front of text that is not UTF-8 does not become text of its own.
        const QString marked = writeBytes(dir, QStringLiteral("marked"),
                                          "\xEF\xBB\xBF"
                                          "caf\xE9");
        QCOMPARE(LoadOutputLines(marked), QStringList{QStringLiteral("café")});
        const QString good = writeBytes(dir, QStringLiteral("good"), "caf\xC3\xA9");
        QCOMPARE(LoadOutputLines(good), QStringList{QStringLiteral("café")});
        // With a UTF-8 locale the bytes that do not decode are replaced, the rest is kept.
        setNarrowEncodingForTests(QStringConverter::Utf8);
        // With a UTF-8 narrow encoding there is nothing to fall back to, so only E9 becomes U+FFFD
        // and the rest of the text is kept.
        QCOMPARE(LoadOutputLines(bad),
                 (QStringList{QStringLiteral("caf\uFFFD"), QStringLiteral("ok")}));
    }

    void cleaning_data() {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        // A line that is only the tag, blanks around it included, is dropped wherever it stands; a
        // tag followed by more text is kept whole.
        QTest::newRow("tag removed anywhere")
            << QStringList{"[by:whisper.cpp]", "[00:00.00] hi", "  [by:whisper.cpp]\t"}
            << QStringList{"[00:00.00] hi"};
        QTest::newRow("tag with more text stays")
            << QStringList{"[by:whisper.cpp] x"} << QStringList{"[by:whisper.cpp] x"};
        // Blanks and control characters are trimmed from both ends, and a line left empty stays in
        // the list as an empty string.
        QTest::newRow("leading blank and controls trimmed")
            << QStringList{" hello", "\x01world \x1f", "", "  "}
            << QStringList{"hello", "world", "", ""};
        QTest::newRow("non-breaking space kept")
            << QStringList{QStringLiteral("\u00a0x")} << QStringList{QStringLiteral("\u00a0x")};
    }
    void cleaning() {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        CleanOutputLines(in);
        QCOMPARE(in, out);
    }

    // Every line ends in CR LF, the last one included, so the empty middle line becomes a bare CR
    // LF. Only Utf8Bom adds EF BB BF in front, and Ansi follows the narrow encoding.
    void encodings_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("narrow");
        QTest::addColumn<QByteArray>("bytes");
        const QStringList lines{QStringLiteral("é1"), QString(), QStringLiteral("x")};
        QTest::newRow("UTF-8-BOM") << int(TOutputEncoding::Utf8Bom) << int(QStringConverter::System)
                                   << QByteArray("\xEF\xBB\xBF\xC3\xA9"
                                                 "1\r\n\r\nx\r\n");
        QTest::newRow("UTF-8") << int(TOutputEncoding::Utf8) << int(QStringConverter::System)
                               << QByteArray("\xC3\xA9"
                                             "1\r\n\r\nx\r\n");
        QTest::newRow("narrow latin1")
            << int(TOutputEncoding::Ansi) << int(QStringConverter::Latin1)
            << QByteArray("\xE9"
                          "1\r\n\r\nx\r\n");
        QTest::newRow("narrow utf-8 locale")
            << int(TOutputEncoding::Ansi) << int(QStringConverter::Utf8)
            << QByteArray("\xC3\xA9"
                          "1\r\n\r\nx\r\n");
    }
    void encodings() {
        QFETCH(int, encoding);
        QFETCH(int, narrow);
        QFETCH(QByteArray, bytes);
        setNarrowEncodingForTests(static_cast<QStringConverter::Encoding>(narrow));
        const QStringList lines{QStringLiteral("é1"), QString(), QStringLiteral("x")};
        QCOMPARE(EncodeOutputLines(lines, static_cast<TOutputEncoding>(encoding)), bytes);
    }

    void narrowReplacesWhatItCannotShow() {
        setNarrowEncodingForTests(QStringConverter::Latin1);
        // A character the narrow encoding cannot hold is written as '?', so 中 under Latin-1 gives
        // "a?".
        QCOMPARE(EncodeOutputLines({QStringLiteral("a\u4e2d")}, TOutputEncoding::Ansi),
                 QByteArray("a?\r\n"));
    }

    // Both rows run the same checks: one through the rename that refuses to replace, one through
    // exclusive creation when that rename is reported unsupported.
    void writeNewFileNeverReplaces_data() {
        QTest::addColumn<bool>("moveUnsupported");
        QTest::newRow("no-replace rename") << false;
        // vfat, exFAT and some network mounts: neither the rename flag nor hard links.
        QTest::newRow("exclusive creation") << true;
    }
    void writeNewFileNeverReplaces() {
        QFETCH(bool, moveUnsupported);
        setNoReplaceMoveUnsupportedForTests(moveUnsupported);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("song.lrc"));
        QString error;
        // The name was free when the job started and is still free.
        QCOMPARE(WriteNewFile(base, base, "one", &error), base);
        QCOMPARE(readBytes(base), QByteArray("one"));
        // Chosen as "(2)" but taken meanwhile, with the base too: the next free number, not nested.
        const QString two = dir.filePath(QStringLiteral("song (2).lrc"));
        writeBytes(dir, QStringLiteral("song (2).lrc"), "other");
        const QString written = WriteNewFile(two, base, "mine", &error);
        // The next number counts up from the base name: "song (2).lrc" is taken, so the result is
        // "song (3).lrc" and not a nested "song (2) (2).lrc".
        QCOMPARE(written, dir.filePath(QStringLiteral("song (3).lrc")));
        QCOMPARE(readBytes(two), QByteArray("other"));
        QCOMPARE(readBytes(base), QByteArray("one"));
        QCOMPARE(readBytes(written), QByteArray("mine"));
        // A folder under the chosen name is not replaced either.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("song (4).lrc")));
        // A folder blocks a name just as a file does. The files left are song.lrc, (2), (3) and
        // (5); the folder (4) is not a file, so the count below is 4.
        QCOMPARE(WriteNewFile(dir.filePath(QStringLiteral("song (4).lrc")), base, "x", &error),
                 dir.filePath(QStringLiteral("song (5).lrc")));
        // No temporary file is left behind.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            4);
        // The outputs carry the permissions of any file made in that folder.
        writeBytes(dir, QStringLiteral("plain.txt"), "p");
        QCOMPARE(QFileInfo(base).permissions(),
                 QFileInfo(dir.filePath(QStringLiteral("plain.txt"))).permissions());
    }

    void writeNewFileTakesTheLongestNames() {
        QTemporaryDir dir;
        // 251 + ".lrc" is the longest name most file systems allow.
        const QString longest =
            dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".lrc"));
        QString error;
        // The name is 251 + 4 = 255 characters, and the write must land under exactly that name,
        // not under a shortened or numbered one.
        QCOMPARE(WriteNewFile(longest, longest, "x", &error), longest);
        QCOMPARE(readBytes(longest), QByteArray("x"));
    }

    // Bytes that never reach the disk fail the write with the system's reason, and leave neither
    // the final name nor the temporary file behind. A file that cannot be synced at all is kept.
    void writeNewFileFailsWhenTheDataCannotBeStored_data() {
        QTest::addColumn<bool>("moveUnsupported");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("lost");
        // The lost flag tells whether the failure must discard the data; EINVAL stands for a file
        // system that cannot sync, and there the file is kept.
        QTest::newRow("disk full") << false << ENOSPC << true;
        QTest::newRow("quota") << false << EDQUOT << true;
        QTest::newRow("input/output error") << false << EIO << true;
        QTest::newRow("disk full, exclusive creation") << true << ENOSPC << true;
        QTest::newRow("no sync on this file system") << false << EINVAL << false;
        QTest::newRow("no sync, exclusive creation") << true << EINVAL << false;
    }
    void writeNewFileFailsWhenTheDataCannotBeStored() {
        QFETCH(bool, moveUnsupported);
        QFETCH(int, failure);
        QFETCH(bool, lost);
        setNoReplaceMoveUnsupportedForTests(moveUnsupported);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.lrc"));
        const QByteArray bytes(100000, 'x');
        QString error;
        // The failure is set only around this one call and cleared at once, so the retry further
        // down syncs normally.
        syncFailure = failure;
        const QString written = WriteNewFile(path, path, bytes, &error);
        syncFailure = 0;
        const QStringList left =
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!lost) {
            // On a file system that cannot sync, the write is counted as done: the final name
            // holds all the bytes and nothing else is left.
            QCOMPARE(written, path);
            QCOMPARE(left, QStringList{QStringLiteral("song.lrc")});
            QCOMPARE(readBytes(path), bytes);
            return;
        }
        QCOMPARE(written, QString());
        // The error text is the system message for the errno, decoded in the local 8-bit encoding.
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(failure)));
        QCOMPARE(left, QStringList());
        // The same write goes through once the data can be stored.
        QCOMPARE(WriteNewFile(path, path, bytes, &error), path);
        QCOMPARE(readBytes(path), bytes);
    }

    void writeNewFileReportsFailure() {
        QTemporaryDir dir;
        QString error;
        // The parent folder "gone" does not exist, so the result is an empty path and the error
        // text is filled in.
        QCOMPARE(WriteNewFile(dir.filePath(QStringLiteral("gone/a.lrc")),
                              dir.filePath(QStringLiteral("gone/a.lrc")), "x", &error),
                 QString());
        QVERIFY(!error.isEmpty());
        // Root ignores the folder's missing write permission, so the read-only case would succeed
        // and prove nothing.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString ro = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ro")));
        // 0500 lets the owner read and enter the folder but not create anything in it.
        chmod(QFile::encodeName(ro).constData(), 0500);
        error.clear();
        QCOMPARE(
            WriteNewFile(ro + QStringLiteral("/a.lrc"), ro + QStringLiteral("/a.lrc"), "x", &error),
            QString());
        QVERIFY(!error.isEmpty());
        // Write permission is given back so that QTemporaryDir can delete the folder when it goes
        // out of scope.
        chmod(QFile::encodeName(ro).constData(), 0700);
    }
};

VELTRINO_TEST_CORE_MAIN(TestOutputFiles)
#include "test_outputfiles.moc"
