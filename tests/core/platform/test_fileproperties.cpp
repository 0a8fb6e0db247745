/*
 * Checks the platform helpers that turn a file's metadata into labelled text, and the properties
 * window the shell opens. PermissionText and SizeText are checked against fixed values.
 * FileProperties is checked on a real temporary file whose size and permissions the test sets.
 * QtShell::showProperties is checked by finding the window it opens among the application's
 * top-level widgets. The environment and locale set in initTestCase hold for every test that
 * follows.
 */
#include "TestEnvironment.h"
#include "core/platform/FileProperties.h"
#include "gui/platform/QtPlatform.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

class TestFileProperties : public QObject {
    Q_OBJECT

    static QString valueOf(const QList<platform::TFileProperty>& lines, const QString& label) {
        for (const auto& line : lines)
            if (line.label == label)
                return line.value;
        // A label that is not found yields this marker, so a comparison against an expected value
        // fails and prints the marker.
        return QStringLiteral("<missing>");
    }

private Q_SLOTS:
    void initTestCase() {
        // No desktop services from a test: with no session bus the shell falls back to our own
        // window, which is what is checked here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltrino-test-bus");
        // Fixes the default locale, so the expected size texts such as 1.50 MiB are compared under
        // one known locale on every machine.
        QLocale::setDefault(QLocale::c());
    }

    void permissionText_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("0644") << 0644 << "rw-r--r--";
        QTest::newRow("0750") << 0750 << "rwxr-x---";
        QTest::newRow("0000") << 0 << "---------";
        QTest::newRow("0777") << 0777 << "rwxrwxrwx";
        QTest::newRow("0421") << 0421 << "r---w---x";
    }
    void permissionText() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFileDevice::Permissions p;
        const QFileDevice::Permission owner[] = {QFileDevice::ExeOwner, QFileDevice::WriteOwner,
                                                 QFileDevice::ReadOwner};
        const QFileDevice::Permission group[] = {QFileDevice::ExeGroup, QFileDevice::WriteGroup,
                                                 QFileDevice::ReadGroup};
        const QFileDevice::Permission other[] = {QFileDevice::ExeOther, QFileDevice::WriteOther,
                                                 QFileDevice::ReadOther};
        // Bit 0 is execute, bit 1 write and bit 2 read; shifting by 0, 3 and 6 selects other,
        // group and owner. For 0421: 64 << 2 gives owner read, 8 << 1 gives group write, and 1
        // gives other execute, which reads r---w---x.
        for (int bit = 0; bit < 3; ++bit) {
            if (mode & (1 << bit))
                p |= other[bit];
            if (mode & (8 << bit))
                p |= group[bit];
            if (mode & (64 << bit))
                p |= owner[bit];
        }
        QCOMPARE(platform::PermissionText(p), text);
    }

    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 bytes";
        QTest::newRow("small") << qint64(1023) << "1023 bytes";
        // From 1024 bytes up, the text shows two decimals in binary units plus the exact count:
        // 1572864 / 1048576 = 1.50 MiB.
        QTest::newRow("mebibytes") << qint64(1572864) << "1.50 MiB (1572864 bytes)";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(platform::SizeText(bytes), text);
    }

    void linesOfAFile() {
        QTemporaryDir dir;
        // The extension is one no type is known for, so only a non-empty Type line is required.
        const QString path = dir.path() + QStringLiteral("/song.xyzunknown");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        file.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
        const auto lines = platform::FileProperties(path);
        QStringList labels;
        for (const auto& line : lines)
            labels << line.label;
        QCOMPARE(labels,
                 QStringList({"Name", "Folder", "Size", "Type", "Modified", "Permissions"}));
        QCOMPARE(valueOf(lines, "Name"), QStringLiteral("song.xyzunknown"));
        QCOMPARE(valueOf(lines, "Folder"), dir.path());
        QCOMPARE(valueOf(lines, "Size"), QStringLiteral("2.00 KiB (2048 bytes)"));
        QCOMPARE(valueOf(lines, "Permissions"), QStringLiteral("rw-r-----"));
        QVERIFY(!valueOf(lines, "Type").isEmpty());
        QVERIFY(!valueOf(lines, "Modified").isEmpty());
    }

    void shellShowsOwnWindowWithoutAFileManager() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/a.mp3");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        platform::QtShell shell;
        QVERIFY(shell.showProperties(path));
        QDialog* window = nullptr;
        // The window may appear after showProperties returns, so the search is retried for up to
        // 5000 ms until a visible top-level widget with this object name turns up.
        QTRY_VERIFY_WITH_TIMEOUT((window = qobject_cast<QDialog*>([] {
                                      for (QWidget* w : QApplication::topLevelWidgets())
                                          if (w->objectName() ==
                                                  QStringLiteral("FilePropertiesWindow") &&
                                              w->isVisible())
                                              return w;
                                      // The cast gives both returns of the lambda the same
                                      // QWidget* type, which deducing the lambda's return type
                                      // requires.
                                      return static_cast<QWidget*>(nullptr);
                                  }())) != nullptr,
                                 5000);
        QCOMPARE(window->windowTitle(), QStringLiteral("a.mp3"));
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("a.mp3")));
        QVERIFY(texts.contains(QStringLiteral("Permissions:")));
        QVERIFY(!window->isModal());
        window->close(); // deletes itself
        // Closing deletes the window later, so the test waits until it has left the top-level
        // list.
        QTRY_VERIFY(QApplication::topLevelWidgets().indexOf(window) < 0);
    }
};

VELTRINO_TEST_MAIN(TestFileProperties)
#include "test_fileproperties.moc"
