// ffmpeg's lines as the decoding step reads them: its progress lines are never the reason a
// decoding failed, whatever their padding.
#include "TestEnvironment.h"
#include "core/app/media/MediaDecoding.h"

#include <QtTest>

class TestMediaDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A progress line is a key, "=", and a value that may be padded with blanks or missing
    // entirely. A stats line holding several padded pairs also counts. A message that merely
    // contains "bitrate=abc" inside its text does not, and neither does a blank line.
    void progressLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("progress");
        QTest::newRow("tight") << "out_time_us=1200000" << true;
        QTest::newRow("padded speed") << "speed=   1x" << true;
        QTest::newRow("padded bitrate") << "bitrate= 256.2kbits/s" << true;
        QTest::newRow("no value") << "total_size=" << true;
        QTest::newRow("stats line") << "size=     256kB time=00:00:05.00 bitrate= 419.4kbits/s speed=10x"
                                    << true;
        QTest::newRow("error") << "Error while decoding stream #0:0: Invalid data found" << false;
        QTest::newRow("error naming a key")
            << "[mp3 @ 0x55d] Invalid value for option bitrate=abc" << false;
        QTest::newRow("blank") << "" << false;
    }
    void progressLines() {
        QFETCH(QString, line);
        QFETCH(bool, progress);
        QCOMPARE(IsFfmpegProgressLine(line), progress);
    }

    // The progress lines come after the error, yet the reason must be built from the error line
    // alone and mention neither speed nor bitrate.
    void theReasonIsTheErrorNotTheProgress() {
        const QString reason = FfmpegFailureReason(
            {"Input #0, mp3, from 'file:a.mp3':", "  Duration: 00:01:00.00, start: 0.000000",
             "Error while decoding stream #0:0: Invalid data found when processing input",
             "speed=   1x", "bitrate= 256.2kbits/s", "progress=end"});
        QVERIFY2(reason.contains(QStringLiteral("Invalid data found")), qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("speed")), qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("bitrate")), qPrintable(reason));
    }
};

VELTRINO_TEST_CORE_MAIN(TestMediaDecoding)
#include "test_mediadecoding.moc"
