// The names a job's outputs take: the output base and the first free name.
#include "TestEnvironment.h"
#include "core/app/output/OutputNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates an empty file at the path; a failed open is recorded as a test failure but only returns
// from this helper, so the calling test goes on.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestOutputNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameWithoutExtension_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("two dots") << "/m/a.b.mp3"
                                  << "a.b";
        QTest::newRow("no dot") << "/m/track"
                                << "track";
        // The name is cut at the last dot even when that dot is the first character, so a file
        // named only by an extension has an empty name.
        QTest::newRow("only leading dot") << "/m/.mp3"
                                          << "";
        // Only the last path component is examined, so a dot in a folder name is not taken as the
        // extension's.
        QTest::newRow("dot in folder") << "/m.x/track"
                                       << "track";
        QTest::newRow("backslash is a name character") << "/m/a\\b.mp3"
                                                       << "a\\b";
        QTest::newRow("bare") << "x.wav"
                              << "x";
    }
    void nameWithoutExtension() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FileNameWithoutExtension(path), name);
    }

    void outputBase() {
        QCOMPARE(OutputBase(QStringLiteral("/out"), QStringLiteral("/m/a.b.mp3")),
                 QStringLiteral("/out/a.b"));
        // Typed with a trailing separator: the doubled separator is kept, the system accepts it.
        QCOMPARE(OutputBase(QStringLiteral("/out/"), QStringLiteral("/m/s.mp3")),
                 QStringLiteral("/out//s"));
        QCOMPARE(FolderOf(QStringLiteral("/m/s.mp3")), QStringLiteral("/m"));
        // A file at the root gives "/" as its folder, not an empty string.
        QCOMPARE(FolderOf(QStringLiteral("/s.mp3")), QStringLiteral("/"));
    }

    // Numbering starts at 2 and takes the lowest free number, so a gap left by a removed file is
    // filled before going higher.
    void uniqueName_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("result");
        QTest::newRow("free") << QStringList() << "song.lrc"
                              << "song.lrc";
        QTest::newRow("taken") << QStringList{"song.lrc"} << "song.lrc"
                               << "song (2).lrc";
        QTest::newRow("next") << QStringList{"song.lrc", "song (2).lrc"} << "song.lrc"
                              << "song (3).lrc";
        QTest::newRow("gap reused") << QStringList{"song.lrc", "song (3).lrc"} << "song.lrc"
                                    << "song (2).lrc";
        // Only a file takes a name; a folder of the same name leaves it free.
        QTest::newRow("folder does not count") << QStringList{"song.lrc/"} << "song.lrc"
                                               << "song.lrc";
        QTest::newRow("no extension") << QStringList{"song"} << "song"
                                      << "song (2)";
    }
    void uniqueName() {
        QFETCH(QStringList, present);
        QFETCH(QString, wanted);
        QFETCH(QString, result);
        // Each row gets a fresh temporary folder, so files made by one row never affect another.
        QTemporaryDir dir;
        for (const QString& p : present) {
            // A trailing slash in a row marks a folder to create rather than a file.
            if (p.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(dir.path()).mkdir(p));
            else
                touch(dir.filePath(p));
        }
        // Full paths are compared, so the result must stay in the wanted file's folder.
        QCOMPARE(UniqueFileName(dir.filePath(wanted)), dir.filePath(result));
    }
};

VELTRINO_TEST_CORE_MAIN(TestOutputNames)
#include "test_outputnames.moc"
