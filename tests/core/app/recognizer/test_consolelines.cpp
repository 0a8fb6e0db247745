/*
 * Tests the functions that read the recognizer's console output. ParseDurationLine takes the
 * input's total length in seconds from a "main: processing" line. ParseSegmentEnd takes the end
 * time of a bracketed segment line. ProgressPosition turns that end time and the length into a
 * percentage, rounded with RoundHalfEven. The tables are data-driven, and a result of 0.0 means
 * the line was not recognized.
 */
#include "TestEnvironment.h"
#include "core/app/recognizer/ConsoleLines.h"

#include <QLocale>
#include <QtTest>

class TestConsoleLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The line must begin with "main: processing", matched case-sensitively. The number must be
    // followed by a blank and "sec". When a quoted name is present, the value is read after the
    // name, so text in the name such as "30 sec" or "(3 samples, 9 sec)" is passed over. In the
    // quote-and-group row, 1.0 is read, not 9.
    void duration_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("seconds");
        QTest::newRow("plain rule")
            << "main: processing x (120000 samples, 77.2 sec), more" << 77.2;
        // "7.5sec" has no blank before "sec", so nothing is read.
        QTest::newRow("no blank before sec") << "main: processing x (7.5sec)" << 0.0;
        QTest::newRow("not a processing line")
            << "whisper: processing x (1 samples, 3.0 sec)" << 0.0;
        QTest::newRow("case matters") << "Main: processing x (1 samples, 3.0 sec)" << 0.0;
        QTest::newRow("no sec") << "main: processing x" << 0.0;
        QTest::newRow("no space before number") << "main: processing 5.0 sec" << 5.0;
        QTest::newRow("number at line start") << "main: processing" << 0.0;
        // "b" before " sec" is not a number, so the result is 0.0.
        QTest::newRow("not a number") << "main: processing x (a, b sec)" << 0.0;
        QTest::newRow("tool's own line")
            << "main: processing '/m/song.mp3' (480000 samples, 30.0 sec), 2 threads, 1 "
               "processors, "
               "5 beams + best of 5, lang = en, task = transcribe, timestamps = 1 ..."
            << 30.0;
        QTest::newRow("name that looks like a length")
            << "main: processing '/m/30 sec ad.mp3' (1920000 samples, 120.0 sec), 4 threads"
            << 120.0;
        QTest::newRow("name with sec and no number")
            << "main: processing '/m/my sec.mp3' (160000 samples, 10.0 sec), 4 threads" << 10.0;
        QTest::newRow("name with quote and group")
            << "main: processing '/m/it' (3 samples, 9 sec)s.mp3' (16000 samples, 1.0 sec), 4 "
               "threads"
            << 1.0;
        QTest::newRow("quoted path without group")
            << "main: processing '/m/a.mp3', 12.5 sec" << 12.5;
    }
    void duration() {
        QFETCH(QString, line);
        QFETCH(double, seconds);
        QCOMPARE(ParseDurationLine(line), seconds);
    }

    // The German locale writes decimals with a comma. "77.2" and "00:01.500" must still read as
    // 77.2 and 1.5, so parsing does not depend on the default locale.
    void durationIgnoresTheUsersDecimalComma() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(ParseDurationLine(QStringLiteral("main: processing x (1 samples, 77.2 sec)")),
                 77.2);
        QCOMPARE(ParseSegmentEnd(QStringLiteral("[00:00:00.000 --> 00:00:01.500]")), 1.5);
        // The saved locale is restored so the rows after this one run with the locale they started
        // with.
        QLocale::setDefault(before);
    }

    // The end stamp follows "--> " and must be exactly hh:mm:ss.mmm before the first "]".
    // Separators are not checked: "00x01x02x500" gives 0*3600 + 1*60 + 2 + 0.5 = 62.5. An
    // unreadable field counts as 0, so "aa:01:02.500" also gives 62.5. "00:01:05.250" gives 65.25.
    void segmentEnd_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("seconds");
        QTest::newRow("example") << "[00:01:02.500 --> 00:01:05.250]  text" << 65.25;
        QTest::newRow("hours") << "[00:00:00.000 --> 02:00:00.001]" << 7200.001;
        QTest::newRow("no arrow") << "[00:00:00.000 -> 00:00:01.000]" << 0.0;
        QTest::newRow("no bracket") << "[00:00:00.000 --> 00:00:01.000" << 0.0;
        QTest::newRow("bracket before arrow") << "] --> 00:00:01.000]" << 0.0;
        // A one-digit hour, as in "0:00:01.000", does not fit the fixed layout and is rejected.
        QTest::newRow("short stamp") << "[00:00:00.000 --> 0:00:01.000]" << 0.0;
        QTest::newRow("separators not examined") << "[x --> 00x01x02x500]" << 62.5;
        QTest::newRow("unreadable field is 0") << "[x --> aa:01:02.500]" << 62.5;
        QTest::newRow("zero end") << "[00:00:00.000 --> 00:00:00.000] hi" << 0.0;
        // The first "]" comes before the arrow, so the line is rejected even though a well-formed
        // stamp follows.
        QTest::newRow("first bracket counts") << "a] [00:00:00.000 --> 00:00:01.000]" << 0.0;
    }
    void segmentEnd() {
        QFETCH(QString, line);
        QFETCH(double, seconds);
        QCOMPARE(ParseSegmentEnd(line), seconds);
    }

    // Exact halves go to the even integer: 49.5 and 50.5 both become 50, 0.5 becomes 0 and 1.5
    // becomes 2. Other values round to the nearest integer, so 66.6 becomes 67.
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("49.5") << 49.5 << 50;
        QTest::newRow("50.5") << 50.5 << 50;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("33.4") << 33.4 << 33;
        QTest::newRow("66.6") << 66.6 << 67;
    }
    void rounding() {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(RoundHalfEven(value), rounded);
    }

    // The position is end / duration * 100, rounded half to even and capped at 100. For example,
    // 101 / 200 = 50.5 becomes 50, and 15 / 10 becomes 100. A duration of 0 gives no value, which
    // the test maps to -1.
    void progress_data() {
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("position"); // -1: unchanged
        QTest::newRow("half") << 5.0 << 10.0 << 50;
        QTest::newRow("past the end capped") << 15.0 << 10.0 << 100;
        QTest::newRow("half to even") << 101.0 << 200.0 << 50;
        QTest::newRow("duration unknown") << 3.0 << 0.0 << -1;
    }
    void progress() {
        QFETCH(double, end);
        QFETCH(double, duration);
        QFETCH(int, position);
        QCOMPARE(ProgressPosition(end, duration).value_or(-1), position);
    }
};

VELTRINO_TEST_CORE_MAIN(TestConsoleLines)
#include "test_consolelines.moc"
