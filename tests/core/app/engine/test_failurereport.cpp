/*
 * Checks the text pieces of the failure report: byte sizes written in the default locale, console
 * text mended after a wrong decoding, the report's layout from TFailureFacts, and the reading of
 * memory and CPU figures from kernel text. Two tests change process-wide settings, the default
 * locale and the narrow encoding, so cleanup, which QtTest runs after every test function, sets
 * both back before the next test runs.
 */
#include "TestEnvironment.h"
#include "core/app/engine/FailureReport.h"
#include "core/app/output/TextEncoding.h"
#include "core/platform/SystemInfo.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

class TestFailureReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        QLocale::setDefault(QLocale::c());
        setNarrowEncodingForTests(QStringConverter::System);
    }

    // From the rows: a value stays in a unit up to 1024 inclusive and only moves up above it, so
    // 1024 is "1024.00 bytes" and 1025 is 1025/1024 = "1.00 KB"; zero loses its leading digit as
    // ".00"; GB is the last unit, so 5000 GB stays in GB with no grouping.
    void byteSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << ".00 bytes";
        QTest::newRow("1") << qint64(1) << "1.00 bytes";
        QTest::newRow("1024") << qint64(1024) << "1024.00 bytes";
        QTest::newRow("1025") << qint64(1025) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("2^20") << (qint64(1) << 20) << "1024.00 KB";
        QTest::newRow("2^20 + 1") << (qint64(1) << 20) + 1 << "1.00 MB";
        QTest::newRow("2^30") << (qint64(1) << 30) << "1024.00 MB";
        // 7 << 29 is 7 × 2^29 = 3.5 × 2^30 bytes.
        QTest::newRow("3.5 GB") << (qint64(7) << 29) << "3.50 GB";
        QTest::newRow("no thousands separator") << (qint64(5000) << 30) << "5000.00 GB";
    }
    void byteSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatByteSize(bytes), text);
    }

    void byteSizeUsesTheUsersDecimalSeparator() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatByteSize(1536), QStringLiteral("1,50 KB"));
        // Only the decimal separator follows the locale; the missing leading zero and the absent
        // thousands separator stay.
        QCOMPARE(FormatByteSize(0), QStringLiteral(",00 bytes"));
        QCOMPARE(FormatByteSize(qint64(5000) << 30), QStringLiteral("5000,00 GB"));
    }

    void repairConsoleText() {
        // A Latin-1 decoding of UTF-8 bytes gives two characters for "é"; the round trip mends it.
        const auto latin1 = QStringConverter::Latin1;
        // Encoding "Ã©" back to Latin-1 gives the bytes C3 A9, which decode as UTF-8 to é.
        QCOMPARE(RepairConsoleText(QString::fromLatin1("caf\xC3\xA9"), latin1),
                 QStringLiteral("café"));
        // Text that is not UTF-8 after the re-encoding stays as received.
        QCOMPARE(RepairConsoleText(QString::fromLatin1("caf\xE9"), latin1),
                 QString::fromLatin1("caf\xE9"));
        // The runner reads the console as UTF-8 here, whatever the locale's narrow encoding:
        // what it read is already right, also text that looks like a wrong decoding.
        setNarrowEncodingForTests(QStringConverter::Latin1);
        QCOMPARE(RepairConsoleText(QStringLiteral("café")), QStringLiteral("café"));
        QCOMPARE(RepairConsoleText(QString::fromLatin1("caf\xC3\xA9")),
                 QString::fromLatin1("caf\xC3\xA9"));
        setNarrowEncodingForTests(QStringConverter::Utf8);
    }

    void reportLayout() {
        TFailureFacts facts{QStringLiteral("/m/a.mp3"),
                            QStringLiteral("/o/a.lrc"),
                            QStringLiteral("/p/whisper/ggml-base.bin"),
                            QStringLiteral("1.00 GB"),
                            QString(),
                            QStringLiteral("Some CPU"),
                            {QStringLiteral("line 1"), QStringLiteral("line 2")}};
        // Header fields are separated by a bare \r, an empty disk figure leaves its label alone, a
        // blank \r ends the header, and each console line ends with \r\n.
        QCOMPARE(
            BuildFailureReport(facts),
            QStringLiteral("Input: /m/a.mp3\rOutput: /o/a.lrc\rModel: /p/whisper/ggml-base.bin\r"
                           "Available RAM: 1.00 GB\rAvailable Disk: \rCPU: Some CPU\r\r"
                           "line 1\r\nline 2\r\n"));
        facts.ConsoleLines.clear();
        // Without console lines the report stops right after the header's blank \r.
        QVERIFY(BuildFailureReport(facts).endsWith(QStringLiteral("CPU: Some CPU\r\r")));
    }

    void kernelFigures_data() {
        QTest::addColumn<QByteArray>("meminfo");
        // MemAvailable in kB is multiplied by 1024: 2048 kB gives 2097152 bytes; a missing field
        // or a non-number gives no value.
        QTest::addColumn<qint64>("bytes"); // -1: none
        QTest::newRow("kB") << QByteArray("MemTotal: 100 kB\nMemAvailable:    2048 kB\n")
                            << qint64(2048 * 1024);
        QTest::newRow("missing") << QByteArray("MemTotal: 100 kB\n") << qint64(-1);
        QTest::newRow("garbage") << QByteArray("MemAvailable: lots\n") << qint64(-1);
    }
    void kernelFigures() {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, bytes);
        QCOMPARE(platform::parseMemAvailable(meminfo).value_or(-1), bytes);
    }

    void cpuName() {
        // The value after the colon is trimmed of spaces and tabs at both ends; a listing without
        // "model name" gives "Unknown CPU".
        QCOMPARE(
            platform::parseCpuModelName("processor\t: 0\nmodel name\t:  Intel(R) Xeon(R) \t\n"),
            QStringLiteral("Intel(R) Xeon(R)"));
        QCOMPARE(platform::parseCpuModelName("processor\t: 0\nHardware\t: BCM\n"),
                 QStringLiteral("Unknown CPU"));
        QVERIFY(!platform::processorName().isEmpty());
    }

    void machineFigures() {
        // Only the unit suffix is checked, since the figures depend on the machine.
        QVERIFY(FreeMemoryText().endsWith(QStringLiteral("B")));
        QTemporaryDir dir;
        // A folder that does not exist yet is measured on its nearest existing parent.
        QVERIFY(FreeDiskText(dir.filePath(QStringLiteral("not/yet/a.lrc")))
                    .endsWith(QStringLiteral("B")));
        // An empty path gives an empty string rather than a figure.
        QCOMPARE(FreeDiskText(QString()), QString());
    }
};

VELTRINO_TEST_CORE_MAIN(TestFailureReport)
#include "test_failurereport.moc"
