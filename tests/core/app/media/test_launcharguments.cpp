// The files and folders of the window's command line ("Open With"): paths kept byte for byte,
// relative ones taken from the folder the program was started in.
#include "TestEnvironment.h"
#include "core/app/media/LaunchArguments.h"
#include "core/platform/PathBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestLaunchArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs one argument with the bytes of the path it must become, with "/start here" as
    // the starting folder (see paths). A relative name is joined to that folder: "../b.ogg" climbs
    // out of "/start here" to "/b.ogg", and "./album/" loses both its dot and its trailing slash.
    // A file: address is percent-decoded to raw bytes, so %E9 stays the single byte 0xE9 although
    // it is not UTF-8. "-x.mp3" is taken as a name, not an option.
    void paths_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QByteArray>("expected"); // the path's bytes
        QTest::newRow("absolute") << QByteArray("/music/a.mp3") << QByteArray("/music/a.mp3");
        QTest::newRow("relative") << QByteArray("a.mp3") << QByteArray("/start here/a.mp3");
        QTest::newRow("dot") << QByteArray("./album/") << QByteArray("/start here/album");
        QTest::newRow("parent") << QByteArray("../b.ogg") << QByteArray("/b.ogg");
        QTest::newRow("blank inside")
            << QByteArray("my song.wav") << QByteArray("/start here/my song.wav");
        QTest::newRow("Latin-1 byte")
            << QByteArray("caf\xe9.flac") << QByteArray("/start here/caf\xe9.flac");
        QTest::newRow("file address") << QByteArray("file:///music/caf%C3%A9%20x.mp3")
                                      << QByteArray("/music/caf\xc3\xa9 x.mp3");
        QTest::newRow("file address, Latin-1")
            << QByteArray("file:///m/caf%E9.mp3") << QByteArray("/m/caf\xe9.mp3");
        QTest::newRow("looks like an option")
            << QByteArray("-x.mp3") << QByteArray("/start here/-x.mp3");
    }
    // The result is compared as bytes through EncodePathText, not as text, so a byte that is not
    // UTF-8 must survive the round trip through QString.
    void paths() {
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, expected);
        const QStringList paths = LaunchPaths({argument}, QStringLiteral("/start here"));
        QCOMPARE(paths.size(), 1);
        QCOMPARE(EncodePathText(paths.first()), expected);
    }

    // Duplicates stay where they were ("b.mp3" twice), an empty argument is dropped rather than
    // turned into the folder itself, and no arguments give no paths.
    void orderKeptAndEmptyArgumentsSkipped() {
        const QStringList paths =
            LaunchPaths({"b.mp3", "", "/x/a.mp3", "b.mp3"}, QStringLiteral("/s"));
        QCOMPARE(paths, (QStringList{"/s/b.mp3", "/x/a.mp3", "/s/b.mp3"}));
        QCOMPARE(LaunchPaths({}, QStringLiteral("/s")), QStringList());
    }

    // The first element of argv is the program's own name and is skipped, so an argc of 1 leaves
    // nothing.
    void argumentsAfterTheProgramName() {
        const char* const argv[] = {"Veltrino", "a b.mp3", "caf\xe9.ogg"};
        QCOMPARE(ArgumentBytes(3, argv), (QList<QByteArray>{"a b.mp3", "caf\xe9.ogg"}));
        QCOMPARE(ArgumentBytes(1, argv), QList<QByteArray>());
    }

    // The folder's name keeps a byte that is not UTF-8, which QDir::currentPath would lose.
    void currentFolderKeepsItsBytes() {
        QTemporaryDir root;
        const QByteArray folder = QFile::encodeName(root.path()) + "/caf\xe9";
        // The folder is made and entered by its raw bytes, because its name cannot pass through
        // QString unchanged.
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QString before = QDir::currentPath();
        QVERIFY(::chdir(folder.constData()) == 0);
        const QString current = CurrentFolderText();
        // The old folder is restored before the comparison, since a failing QCOMPARE returns at
        // once and would leave the process inside the temporary folder.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(EncodePathText(current), folder);
    }
};

VELTRINO_TEST_CORE_MAIN(TestLaunchArguments)
#include "test_launcharguments.moc"
