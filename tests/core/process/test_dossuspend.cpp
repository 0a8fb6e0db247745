// Holding the runner's child (setSuspended): held with SIGSTOP and let go on where it stood,
// held from its start when set before Execute, ended at once by Stop while held and reaped, and
// let go on when OnTerminateProcess keeps it.
#include "DosTestSupport.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dostest;

namespace {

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
