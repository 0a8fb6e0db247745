// The private work folder when the per-user name in the temporary folder is taken: without a
// runtime folder (cron, batch systems) every user's copy shares the temporary folder, and another
// user can make "veltrino-<uid>" first.
#include "EngineFixture.h"
#include "TestEnvironment.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/Folders.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the temporary folder at tmp and hides the runtime folder until the guard ends.
auto sessionWithoutRuntimeFolder(const QString& tmp) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray());
    qputenv("TMPDIR", QFile::encodeName(tmp));
    return qScopeGuard([runtime, temp] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", temp);
    });
}

QString usualFolderIn(const QString& tmp) {
    return tmp + QStringLiteral("/veltrino-") + QString::number(geteuid());
}

bool isOwnPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

class TestEngineWorkFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTakenFolderGivesWayToAFreshPrivateOne_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link") << QString("link") << QString("symbolic link");
        QTest::newRow("open to others") << QString("open") << QString("mode 0777");
        QTest::newRow("a file") << QString("file") << QString("not a folder");
        QTest::newRow("another user's") << QString("owner") << QString("another user");
    }
    void aTakenFolderGivesWayToAFreshPrivateOne() {
        QFETCH(QString, taken);
        QFETCH(QString, reason);
        QTemporaryDir tmp, elsewhere;
        const auto restore = sessionWithoutRuntimeFolder(tmp.path());
        const QString usual = usualFolderIn(tmp.path());
        if (taken == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.path(), usual));
        } else if (taken == QLatin1String("file")) {
            QVERIFY(testenv::writeFile(usual, "x"));
        } else {
            QVERIFY(QDir().mkdir(usual));
            QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0777) == 0);
            if (taken == QLatin1String("owner")) {
                if (::geteuid() != 0)
                    QSKIP("only the superuser can give a folder to another user");
                QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0700) == 0);
                QVERIFY(::chown(QFile::encodeName(usual).constData(), 65534, 65534) == 0);
            }
        }

        const QString folder = platform::privateTempFolder();
        QVERIFY2(folder.startsWith(usual + QLatin1Char('-')), qPrintable(folder));
        QVERIFY(isOwnPrivateFolder(folder));
        // The same folder for the rest of this process.
        QCOMPARE(platform::privateTempFolder(), folder);
        const QString note = platform::privateTempFolderNote();
        QVERIFY2(note.contains(usual) && note.contains(reason) && note.contains(folder.chopped(1)),
                 qPrintable(note));

        {
            // A conversion works in it, and the folder goes when the work is done.
            EngineFixture fx;
            fx.jobs.append(fx.input(QStringLiteral("a.mp3")));
            QVERIFY(fx.engine.workFolder().startsWith(folder));
            QVERIFY(fx.runToEnd());
            QCOMPARE(fx.results(), QStringList{"OK"});
        }
        QVERIFY(!QFileInfo::exists(folder));
        // What the other user made is left as it was.
        QVERIFY(QFileInfo(usual).isSymLink() || QFileInfo::exists(usual));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void noFolderAtAllNamesTheFolderAndTheReason() {
        EngineFixture fx;
        fx.jobs.append(fx.input(QStringLiteral("a.mp3")));
        // A temporary "folder" that is a file: neither the usual folder nor another can be made
        // in it.
        const QString tmp = fx.root.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(testenv::writeFile(tmp, "x"));
        const auto restore = sessionWithoutRuntimeFolder(tmp);
        QCOMPARE(platform::privateTempFolder(), QString());
        RemoveWorkFolder(fx.engine.workFolder());
        fx.engine.setWorkFolder(QString());
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"Error"});
        const QString lines = fx.engine.ConsoleLines().join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("No private work folder")) &&
                     lines.contains(usualFolderIn(tmp)) && lines.contains(qt_error_string(ENOTDIR)),
                 qPrintable(lines));
    }
};

VELTRINO_TEST_CORE_MAIN(TestEngineWorkFolder)
#include "test_engine_workfolder.moc"
