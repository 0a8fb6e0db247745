// Holding the runner's child (setSuspended): held with SIGSTOP and let go on where it stood,
// held from its start (before its first step) when set before Execute, ended at once by Stop
// while held and reaped, and let go on when OnTerminateProcess keeps it.
#include "DosTestSupport.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace dostest;

namespace {

// Keeps every processor busy while it exists.
class BusyProcessors {
public:
    BusyProcessors() {
        const unsigned count = std::max(2U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            FThreads.emplace_back([this] {
                while (!FDone.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyProcessors() {
        FDone.store(true);
        for (std::thread& t : FThreads)
            t.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> FDone{false};
    std::vector<std::thread> FThreads;
};

char ProcessState(qint64 pid) {
    if (pid <= 0)
        return 0;
    const QByteArray stat = testenv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? char(0) : stat.at(close + 2);
}

} // namespace

class TestDosSuspend : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedPlatform> platformDouble;

private slots:
    void init() { platformDouble = std::make_unique<ScriptedPlatform>(); }
    void cleanup() { platformDouble.reset(); }

    void heldChildGoesOnWhereItStood() {
        TDosCommand command;
        Recorder recorder;
        recorder.attach(command);
        command.setCommandLine(childCommand({"out:one\n", "sleep:300", "out:two\n"}));
        command.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("E:one")), 10000);
        command.setSuspended(true);
        QVERIFY(command.WaitForSuspension(5000));
        const qint64 pid = command.ProcessInformation().dwProcessId;
        // SIGSTOP takes effect once the child is next scheduled.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(pid), 'T', 5000);
        QVERIFY(command.IsRunning());
        command.setSuspended(false);
        QVERIFY(command.WaitForSuspension(5000));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.terminated, 1, 10000);
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(command.ExitCode(), 0u);
        QCOMPARE(recorder.events, (QStringList{"E:one", "E:two", "T"}));
    }

    void setBeforeExecuteHoldsFromTheStart() {
        TDosCommand command;
        Recorder recorder;
        recorder.attach(command);
        command.setSuspended(true);
        command.setCommandLine(childCommand({"out:one\n"}));
        command.Execute();
        QVERIFY(command.WaitForSuspension(5000));
        QTRY_VERIFY_WITH_TIMEOUT(command.ProcessInformation().dwProcessId > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(command.ProcessInformation().dwProcessId), 'T',
                                  5000);
        QCOMPARE(recorder.terminated, 0);
        command.setSuspended(false);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.terminated, 1, 10000);
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(recorder.events, (QStringList{"E:one", "T"}));
    }

    // A program so short that it would be over before the runner's own start-up work is done
    // still never gets a step in: its first step (a file) is not made while it is held. Several
    // starts, each a race the runner has to win, on processors kept busy as a loaded machine's
    // are (where the runner's threads wait their turn while the child runs).
    void heldFromStartDoesNotLetAShortProgramThrough() {
        const BusyProcessors busy;
        QTemporaryDir dir;
        for (int start = 0; start < 20; ++start) {
            const QString mark = dir.filePath(QStringLiteral("ran%1").arg(start));
            TDosCommand command;
            Recorder recorder;
            recorder.attach(command);
            command.setSuspended(true);
            command.setCommandLine(childCommand({"touch:" + mark}));
            command.Execute();
            QVERIFY(command.WaitForSuspension(5000));
            QTRY_VERIFY_WITH_TIMEOUT(command.ProcessInformation().dwProcessId > 0, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(ProcessState(command.ProcessInformation().dwProcessId), 'T',
                                      5000);
            QVERIFY2(!QFileInfo::exists(mark), qPrintable(QStringLiteral("start %1").arg(start)));
            command.setSuspended(false);
            QTRY_COMPARE_WITH_TIMEOUT(recorder.terminated, 1, 10000);
            QCOMPARE(command.EndStatus(), esProcess);
            QVERIFY(QFileInfo::exists(mark));
        }
    }

    // Stop while held ends the run at once: the child is killed where it stands and reaped.
    void stopWhileHeld() {
        TDosCommand command;
        Recorder recorder;
        recorder.attach(command);
        command.setCommandLine(childCommand({"out:one\n", "sleep:60000"}));
        command.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("E:one")), 10000);
        command.setSuspended(true);
        QVERIFY(command.WaitForSuspension(5000));
        const qint64 pid = command.ProcessInformation().dwProcessId;
        // SIGSTOP takes effect once the child is next scheduled.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(pid), 'T', 5000);
        command.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.terminated, 1, 3000);
        QCOMPARE(command.EndStatus(), esStop);
        // Reaped: neither running, stopped nor a zombie.
        QCOMPARE(ProcessState(pid), char(0));
    }

    // A child that OnTerminateProcess keeps is not left held for good.
    void keptChildIsLetGoOn() {
        QTemporaryDir dir;
        const QString done = dir.filePath(QStringLiteral("done"));
        TDosCommand command;
        Recorder recorder;
        recorder.attach(command);
        command.setOnTerminateProcess(
            [](TDosCommand*, bool& canTerminate) { canTerminate = false; });
        command.setCommandLine(childCommand({"out:one\n", "sleep:200", "touch:" + done}));
        command.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("E:one")), 10000);
        command.setSuspended(true);
        QVERIFY(command.WaitForSuspension(5000));
        command.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.terminated, 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 10000);
    }
};

QTEST_GUILESS_MAIN(TestDosSuspend)
#include "test_dossuspend.moc"
