// Children end with their parent: a program that runs a child through the runner is killed hard,
// and the child must be gone within a second, whether its run goes on, it was kept beyond its
// run, or it was started at a lower priority.
#include "DosTestSupport.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using dostest::childCommand;

namespace {

QString parentPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/dosparent");
}

// Whether APid has ended. This test is the subreaper of what it starts, so an orphaned child
// comes back to it and is reaped here.
bool ended(pid_t APid) {
    int status = 0;
    const pid_t r = ::waitpid(APid, &status, WNOHANG);
    if (r == APid)
        return true;
    return r < 0 && ::kill(APid, 0) != 0 && errno == ESRCH;
}

} // namespace

class TestDosParentDeath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void cleanupTestCase() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    void childEndsWithItsParent_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::newRow("run going on, SIGKILL") << "run" << int(SIGKILL);
        QTest::newRow("kept beyond its run, SIGKILL") << "kept" << int(SIGKILL);
        QTest::newRow("lower priority, SIGKILL") << "idle" << int(SIGKILL);
        QTest::newRow("run going on, the parent crashes") << "run" << int(SIGSEGV);
    }

    void childEndsWithItsParent() {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        const QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString alive = dir.filePath(QStringLiteral("alive"));
        QProcess parent;
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(parentPath(), {mode, childCommand({"out:up\\n", "waitfile:" + go,
                                                        "touch:" + alive, "sleep:60000"})});
        QVERIFY(parent.waitForStarted(10000));
        QByteArray said;
        const QDeadlineTimer told(20000);
        while (!said.endsWith('\n') && !told.hasExpired() && parent.waitForReadyRead(1000))
            said += parent.readAllStandardOutput();
        QVERIFY2(said.startsWith("child "), said.constData());
        const auto child = static_cast<pid_t>(said.mid(6).trimmed().toLongLong());
        QVERIFY(child > 0);
        const auto cleanUp = qScopeGuard([&] {
            if (!ended(child)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        });
        // The child outlives the thread that started it and, when kept, its run: it still works.
        QVERIFY(testenv::writeFile(go, {}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(alive), 20000);
        QCOMPARE(parent.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(parent.processId()), signal), 0);
        QVERIFY(parent.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(ended(child), 1000);
    }
};

VELTRINO_TEST_CORE_MAIN(TestDosParentDeath)
#include "test_dosparentdeath.moc"
