/*
 * Tests the settings store that TIniStore provides. Writes go straight through to the file as a
 * UTF-8 file with a BOM and CRLF line endings, section and key names match without regard to case,
 * and values are kept exactly. A file with invalid UTF-8 makes the constructor throw
 * EIniStoreError. A write that fails keeps the new value in memory and reports once through
 * OnWriteError, and the next write that succeeds saves it. A full disk is simulated with
 * FileSizeLimit (RLIMIT_FSIZE), and the inode helper shows whether a write replaced the file or
 * left it alone.
 */
#include "TestEnvironment.h"
#include "core/app/settings/IniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Makes every file of this process refuse bytes past `limit` (EFBIG), as a file system with that
// little room left would, for as long as the guard lives. Needs no mount and no privileges: the
// soft limit goes back up to the hard one afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        // The current limits are saved so the destructor can restore them.
        FOk = getrlimit(RLIMIT_FSIZE, &FSaved) == 0;
        // Past the limit the kernel would otherwise kill the process with SIGXFSZ.
        FSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = FSaved;
        lowered.rlim_cur = limit;
        // ok() is true only if saving the limit, ignoring the signal and lowering the soft limit
        // all succeeded.
        FOk = FOk && FSavedSignal != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        // The limit is restored before the signal handler, so no SIGXFSZ can come once the old
        // handler is back. The saved soft limit never exceeds the hard one, so raising it back is
        // allowed.
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSavedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Callers check this before trusting that writes will fail at the limit.
    bool ok() const { return FOk; }

private:
    rlimit FSaved{};
    // The SIGXFSZ handler in place before the guard, put back on destruction.
    void (*FSavedSignal)(int) = SIG_DFL;
    bool FOk = false;
};

} // namespace

class TestIniStore : public QObject {
    Q_OBJECT
private:
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as empty bytes, so "absent" compares like "empty".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A rewrite puts a new file in place, so a file left alone keeps its inode.
    static ino_t inode(const QString& path) {
        struct stat st {};
        // Returns 0 when stat fails, and callers check for 0 before comparing inodes.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // The QVERIFY ends only this helper, not the calling test.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void writesThroughWithBomAndCrLf() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        TIniStore store(path);
        // Constructing the store does not create the file. Only the first write does.
        QVERIFY(!QFile::exists(path));
        QVERIFY(store.WriteString(QStringLiteral("Settings"), QStringLiteral("OutputType"),
                                  QStringLiteral("SRT")));
        // A BOM, the section and the key, with CRLF line endings.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nOutputType=SRT\r\n"));
        // Names in another case replace the existing entry and keep its original spelling.
        store.WriteString(QStringLiteral("settings"), QStringLiteral("OUTPUTTYPE"),
                          QStringLiteral("VTT"));
        store.WriteString(QStringLiteral("Settings"), QStringLiteral("Destination"),
                          QString::fromUtf8("  /tmp/çıktı  "));
        // The value's spaces at both ends and its non-ASCII letters are written as they are, in
        // UTF-8.
        QCOMPARE(readAll(path),
                 QByteArray("\xEF\xBB\xBF[Settings]\r\nOutputType=VTT\r\nDestination=  "
                            "/tmp/\xC3\xA7\xC4\xB1kt\xC4\xB1  \r\n"));
    }

    void readsBackExactValuesAndFoldedNames() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // The file mixes \n, \r\n and a lone \r as line ends. [SETTINGS] and [Settings] are the
        // same section.
        writeAll(path, "[SETTINGS]\nlanguage=English [en]\r\nUseSourceFolder=on\rX=1\n"
                       "[Settings]\nlanguage=second\n");
        const TIniStore store(path);
        // The first line of a key wins over a later one ("second"), and brackets inside a value
        // are kept.
        QCOMPARE(store.ReadString(QStringLiteral("Settings"), QStringLiteral("Language"), {}),
                 QStringLiteral("English [en]"));
        // The lone \r ends the line, so the value is "on" and not "on\rX=1". The default goes
        // unused.
        QCOMPARE(store.ReadString(QStringLiteral("Settings"), QStringLiteral("UseSourceFolder"),
                                  QStringLiteral("OFF")),
                 QStringLiteral("on"));
        QCOMPARE(store.ReadString(QStringLiteral("Settings"), QStringLiteral("Missing"),
                                  QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
    }

    void invalidUtf8Raises() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(path, "[Settings]\nDestination=\xFF\xFE\xC3(\n");
        // Invalid UTF-8 is caught when the file is loaded, not when a value is read.
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, TIniStore{path});
    }

    void failedWriteKeepsValueAndReports() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing-folder/settings.ini"));
        TIniStore store(path);
        QString reason;
        store.OnWriteError = [&](const QString& r) { reason = r; };
        // The folder does not exist, so writing fails and the handler gets a non-empty reason.
        QVERIFY(!store.WriteString(QStringLiteral("Settings"), QStringLiteral("A"),
                                   QStringLiteral("1")));
        QVERIFY(!reason.isEmpty());
        // The failed write still leaves the new value in memory.
        QCOMPARE(store.ReadString(QStringLiteral("Settings"), QStringLiteral("A"), {}),
                 QStringLiteral("1"));
    }

    void fullDiskKeepsOldFileAndReportsOnce_data() {
        QTest::addColumn<qsizetype>("valueSize");
        // Small enough to wait in the write buffer until the file is closed, and large enough to
        // go to the file at once and be cut short there.
        QTest::newRow("buffered") << qsizetype(3000);
        QTest::newRow("written directly") << qsizetype(300000);
    }
    void fullDiskKeepsOldFileAndReportsOnce() {
        QFETCH(qsizetype, valueSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QByteArray before("\xEF\xBB\xBF[Settings]\r\nOutputType=SRT\r\n");
        writeAll(path, before);
        TIniStore store(path);
        QStringList reasons;
        store.OnWriteError = [&](const QString& r) { reasons << r; };
        const QString big(valueSize, QLatin1Char('x'));
        {
            // While the guard lives, no file may grow past 1024 bytes. The old file is smaller,
            // but the new one is not.
            const FileSizeLimit room(1024);
            QVERIFY(room.ok());
            QVERIFY(
                !store.WriteString(QStringLiteral("Settings"), QStringLiteral("Destination"), big));
        }
        // Once, and saying why.
        QCOMPARE(reasons, QStringList{qt_error_string(EFBIG)});
        // The file on disk still holds the old bytes.
        QCOMPARE(readAll(path), before);
        // No half-written copy is left next to it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.ini")});
        // The big value is still held in memory after the failed write.
        QCOMPARE(store.ReadString(QStringLiteral("Settings"), QStringLiteral("Destination"), {}),
                 big);
    }

    void valueAlreadyHeldLeavesFileAlone_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("rewritten");
        // Only a write that changes what the store holds replaces the file. A matching name in
        // another case does not, and a value in another case does.
        QTest::newRow("same value") << "Settings"
                                    << "OutputType"
                                    << "SRT" << false;
        QTest::newRow("names in other case") << "SETTINGS"
                                             << "outputtype"
                                             << "SRT" << false;
        QTest::newRow("value in other case") << "Settings"
                                             << "OutputType"
                                             << "srt" << true;
        QTest::newRow("new key") << "Settings"
                                 << "Encoding"
                                 << "SRT" << true;
        QTest::newRow("new section") << "Other"
                                     << "OutputType"
                                     << "SRT" << true;
    }
    void valueAlreadyHeldLeavesFileAlone() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, rewritten);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // Not in the form the store writes, so any rewrite shows in the bytes as well.
        const QByteArray content("; as the user left it\n[Settings]\nOutputType=SRT\n");
        writeAll(path, content);
        // 0 would mean stat failed and would make the comparison below meaningless.
        const ino_t before = inode(path);
        QVERIFY(before != 0);
        TIniStore store(path);
        // Writing reports success even when nothing needs writing.
        QVERIFY(store.WriteString(section, key, value));
        // A new inode means the file was replaced. Leaving it alone keeps the inode.
        QCOMPARE(inode(path) != before, rewritten);
        QCOMPARE(readAll(path) != content, rewritten);
        QCOMPARE(store.ReadString(section, key, {}), value);
    }

    void valueNotSavedIsSavedByNextWrite() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("later"));
        const QString path = folder + QStringLiteral("/settings.ini");
        TIniStore store(path);
        int failures = 0;
        store.OnWriteError = [&](const QString&) { ++failures; };
        QVERIFY(!store.WriteString(QStringLiteral("Settings"), QStringLiteral("A"),
                                   QStringLiteral("1")));
        QVERIFY(QDir().mkdir(folder));
        // The same value again: memory holds it already, the file does not.
        QVERIFY(store.WriteString(QStringLiteral("Settings"), QStringLiteral("A"),
                                  QStringLiteral("1")));
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nA=1\r\n"));
        // Only the first write counted as a failure.
        QCOMPARE(failures, 1);
    }

    void largeFileLoadsWhole() {
        constexpr int Keys = 100000;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QByteArray keys;
        for (int i = 0; i < Keys; ++i)
            keys += "Key" + QByteArray::number(i) + "=Value " + QByteArray::number(i) + "\r\n";
        // A later KEY0 line repeats a key in [Big], and [Tail] follows.
        writeAll(path, "\xEF\xBB\xBF[Big]\r\n" + keys +
                           "KEY0=a later line of the same key\r\n[Tail]\r\nLast=end\r\n");
        TIniStore store(path);
        // The section and key names are asked for in other cases.
        for (int i = 0; i < Keys; ++i)
            QCOMPARE(store.ReadString(QStringLiteral("big"),
                                      QStringLiteral("kEY") + QString::number(i), {}),
                     QStringLiteral("Value ") + QString::number(i));
        QCOMPARE(store.ReadString(QStringLiteral("TAIL"), QStringLiteral("last"), {}),
                 QStringLiteral("end"));
        // Written back in the order of the file, the later line of a key dropped.
        QVERIFY(store.WriteString(QStringLiteral("Tail"), QStringLiteral("Last"),
                                  QStringLiteral("changed")));
        // The rewritten file keeps every original key line and drops the later KEY0 line. An empty
        // line now stands before [Tail].
        QCOMPARE(readAll(path), "\xEF\xBB\xBF[Big]\r\n" + keys + "\r\n[Tail]\r\nLast=changed\r\n");
    }

    void namesMatchAsCaseInsensitiveCompareDoes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        // A letter outside the basic plane and its other case match. Different accents, the
        // dotless i and "ß" against "SS" do not.
        QTest::newRow("accented") << QString::fromUtf8("Ölçü") << QString::fromUtf8("öLÇÜ") << true;
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x90\x90\x80")
                                                 << QString::fromUtf8("\xF0\x90\x90\xA8") << true;
        QTest::newRow("accent differs") << "Key" << QString::fromUtf8("Kéy") << false;
        QTest::newRow("dotless i") << "I" << QString::fromUtf8("ı") << false;
        QTest::newRow("sharp s") << QString::fromUtf8("ß") << "SS" << false;
    }
    void namesMatchAsCaseInsensitiveCompareDoes() {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        // QString::compare's own answer is checked first, so the store is measured against it.
        QCOMPARE(stored.compare(asked, Qt::CaseInsensitive) == 0, found);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // Both the section and the key are named with the stored spelling.
        writeAll(path, ("[" + stored + "]\n" + stored + "=1\n").toUtf8());
        const TIniStore store(path);
        const QString missing = QStringLiteral("<missing>");
        // The section is asked in the other spelling and the key as stored. The next line does the
        // reverse.
        QCOMPARE(store.ReadString(asked, stored, missing) != missing, found);
        QCOMPARE(store.ReadString(stored, asked, missing) != missing, found);
    }
};

VELTRINO_TEST_CORE_MAIN(TestIniStore)
#include "test_inistore.moc"
