// The runner's limits: the time limits (after the start, after the last output, in every wait of
// the worker, and how a busy interface counts), and the bounds on what it keeps of a child that
// prints without end.
#include "DosTestSupport.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using dostest::childCommand;
using dostest::Recorder;

namespace {

constexpr int RunTimeout = 20000;

// The interface handles the first line for longer than the limits the tests set (2.5 s),
// taking events meanwhile as a busy window would.
void keepTheInterfaceBusyOnTheFirstLine(Recorder& rec, TDosCommand& command) {
    rec.onLine = [&command](const QString&, TOutputType AType) {
        if (AType != otEntireLine || command.Lines().size() != 1)
            return;
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 2500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
}

// The count a line's "left out" marker gives; -1 without a marker.
qint64 leftOutBy(const QString& ALine) {
    static const QRegularExpression marker(
        QStringLiteral(" \\[\\.\\.\\. (\\d+) more characters left out\\]$"));
    const QRegularExpressionMatch m = marker.match(ALine);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

class TestDosLimits : public QObject {
    Q_OBJECT

private slots:
    void init() { platformDouble = std::make_unique<ScriptedPlatform>(); }
    void cleanup() { platformDouble.reset(); }

    void timeLimit_data() {
        QTest::addColumn<int>("afterBeginning");
        QTest::addColumn<int>("afterLastOutput");
        QTest::addColumn<int>("atLeastMs");
        // A limit of N seconds is exceeded by tick N + 1.
        QTest::newRow("since beginning, 3 s") << 3 << 0 << 3500;
        // An unfinished line is no output for this limit.
        QTest::newRow("since last line, 1 s") << 0 << 1 << 1500;
    }

    void timeLimit() {
        QFETCH(int, afterBeginning);
        QFETCH(int, afterLastOutput);
        QFETCH(int, atLeastMs);
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setMaxTimeAfterBeginning(afterBeginning);
        command.setMaxTimeAfterLastOutput(afterLastOutput);
        command.setCommandLine(childCommand({"out:start\\n", "out:more", "sleep:60000"}));
        QElapsedTimer clock;
        clock.start();
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(command.EndStatus(), esTime);
        QCOMPARE(command.ExitCode(), 0u);
        QCOMPARE(rec.events.first(), QStringLiteral("E:start"));
        // The unfinished line is completed at the end, one way or the other.
        QCOMPARE(rec.events.mid(rec.events.size() - 2), (QStringList{"E:more", "T"}));
        QCOMPARE(command.Lines(), (QStringList{"start", "more"}));
    }

    void limitsHoldWhileInputWaits_data() {
        QTest::addColumn<int>("afterBeginning");
        QTest::addColumn<int>("afterLastOutput");
        QTest::newRow("since beginning") << 1 << 0;
        QTest::newRow("since last line") << 0 << 1;
    }

    void limitsHoldWhileInputWaits() {
        // The child reads nothing, so a line larger than the pipe waits for room that never
        // comes while the child lives.
        QFETCH(int, afterBeginning);
        QFETCH(int, afterLastOutput);
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setMaxTimeAfterBeginning(afterBeginning);
        command.setMaxTimeAfterLastOutput(afterLastOutput);
        command.setCommandLine(childCommand({"sleep:6000"}));
        command.Execute();
        command.SendLine(QString(1 << 20, u'x'), true);
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), esTime);
        QCOMPARE(command.ExitCode(), 0u);
        QVERIFY(platformDouble->dialogs.boxes.isEmpty());
    }

    void heldBackLinesCountAsOutput() {
        // The interface is busy with the first line for longer than the limit, while the child
        // goes on printing lines until its full pipe holds it: it is waiting, not silent.
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        keepTheInterfaceBusyOnTheFirstLine(rec, command);
        command.setMaxTimeAfterLastOutput(1);
        command.setCommandLine(childCommand({"flood:20000:100"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(command.Lines().size(), 20000);
    }

    void processLeftBehindCannotHoldTheRun() {
        // The child ends at once; what it started keeps the output open and writes every 0.3 s.
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({"out:done\\n", "linger"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(command.Lines().value(0), QStringLiteral("done"));
    }

    void limitsHoldAfterTheEnd_data() {
        QTest::addColumn<int>("afterBeginning");
        QTest::addColumn<int>("afterLastOutput");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("withChars");
        QTest::addColumn<int>("bytes");
        QTest::newRow("since beginning, lines") << 1 << 0 << 1000 << false << (4 << 20);
        QTest::newRow("since last line, no line ends") << 0 << 1 << 0 << false << (4 << 20);
        // Every character announced makes the worker slower than the pipe reader: once the
        // limit is passed, the output that keeps coming must not keep the run going.
        QTest::newRow("since last line, a slower worker") << 0 << 1 << 0 << true << (1 << 20);
    }

    void limitsHoldAfterTheEnd() {
        // The child ends at once; what it leaves behind writes without a pause, at the pace of an
        // interface that is busy with the first line until the writer has been cut off.
        QFETCH(int, afterBeginning);
        QFETCH(int, afterLastOutput);
        QFETCH(int, width);
        QFETCH(bool, withChars);
        QFETCH(int, bytes);
        const QTemporaryDir dir;
        const QString cut = dir.filePath(QStringLiteral("cut"));
        TDosCommand command;
        Recorder rec;
        rec.attach(command, withChars);
        rec.onLine = [&](const QString& ALine, TOutputType AType) {
            if (AType != otEntireLine || ALine != QStringLiteral("up"))
                return;
            const QDeadlineTimer deadline(10000);
            while (!QFile::exists(cut) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        };
        command.setMaxTimeAfterBeginning(afterBeginning);
        command.setMaxTimeAfterLastOutput(afterLastOutput);
        command.setCommandLine(childCommand(
            {"out:up\\n", QStringLiteral("floodbehind:%1:%2:%3").arg(bytes).arg(width).arg(cut)}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QVERIFY(QFile::exists(cut));
        QVERIFY(!command.Lines().contains(QStringLiteral("end")));
        QCOMPARE(command.EndStatus(), esProcess);
    }

    void limitAfterTheEndKeepsTheChildsOutput() {
        // The child prints what the pipe and the reader hold together, then ends; the interface
        // is busy with the first line for longer than the limit.
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        keepTheInterfaceBusyOnTheFirstLine(rec, command);
        command.setMaxTimeAfterBeginning(1);
        command.setCommandLine(childCommand({"flood:600:100"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(command.Lines().size(), 600);
    }

    void endlessLineKeepsItsBeginning() {
        // One line without an end: what the runner holds of it, and hands on each time it grows,
        // stays at the default line limit however much comes, and the stop is not held up by it.
        constexpr int Limit = 64 * 1024;
        constexpr qint64 Enough = 16 << 20;
        TDosCommand command;
        qsizetype longest = 0;
        qint64 leftOut = 0;
        QStringList entire;
        int terminated = 0;
        command.setOnNewLine([&](TDosCommand*, const QString& ALine, TOutputType AType) {
            longest = std::max(longest, ALine.size());
            if (AType == otEntireLine)
                entire << ALine;
            else
                leftOut = std::max(leftOut, leftOutBy(ALine));
            // Grown beyond its bound, or long enough to show the bound: the end either way.
            if (longest > Limit + 64 || leftOut >= Enough)
                command.Stop();
        });
        command.setOnTerminated([&](TDosCommand*) { ++terminated; });
        command.setCommandLine(childCommand({"forever:0123456789"}));
        command.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(leftOut >= Enough || longest > Limit + 64, RunTimeout);
        QElapsedTimer stopping;
        stopping.start();
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 1000);
        QVERIFY2(longest <= Limit + 64, qPrintable(QString::number(longest)));
        QCOMPARE(command.EndStatus(), esStop);
        // Its beginning, then how much was left out.
        QCOMPARE(entire.size(), 1);
        QCOMPARE(entire.first().left(Limit),
                 QStringLiteral("0123456789").repeated(Limit / 10 + 1).left(Limit));
        QVERIFY(leftOutBy(entire.first()) >= Enough);
        QCOMPARE(command.Lines(), entire);
    }

    void longLinesAreCutLinesEndAsTheyDid() {
        // Lines around the limit, one cut, and the next line complete again.
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setMaxLineLength(10);
        command.setCommandLine(
            childCommand({"out:0123456789\\n", "out:0123456789ab\\r\\nnext\\n", "out:end"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.Lines(),
                 (QStringList{"0123456789", "0123456789 [... 2 more characters left out]", "next",
                              "end"}));
    }

    void endlessLinesKeepTheLastOnes() {
        // Lines without end: the runner keeps only the last MaxLines of them.
        constexpr int Kept = 100;
        constexpr int Enough = 200000;
        TDosCommand command;
        command.setMaxLines(Kept);
        int seen = 0;
        qsizetype most = 0;
        int terminated = 0;
        command.setOnNewLine([&](TDosCommand*, const QString&, TOutputType AType) {
            if (AType != otEntireLine)
                return;
            most = std::max(most, command.Lines().size());
            if (++seen == Enough)
                command.Stop();
        });
        command.setOnTerminated([&](TDosCommand*) { ++terminated; });
        command.setCommandLine(childCommand({"forever:line\\n"}));
        command.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(seen >= Enough, RunTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 1000);
        QCOMPARE(most, qsizetype(Kept));
        // The last one may be what the stop cut short.
        QCOMPARE(command.Lines().size(), Kept);
        QCOMPARE(command.Lines().mid(0, Kept - 1), QStringList(Kept - 1, QStringLiteral("line")));
    }

private:
    std::unique_ptr<ScriptedPlatform> platformDouble;
};

VELTRINO_TEST_CORE_MAIN(TestDosLimits)
#include "test_doslimits.moc"
