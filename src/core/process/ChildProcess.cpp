#include "core/process/ChildProcess.h"

#include "core/process/ChildKeeper.h"
#include "core/process/ChildSpawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dosprocess {

bool ProgramExists(const QString& AProgram) {
    if (AProgram.isEmpty())
        return false;
    if (AProgram.contains(u'/'))
        return QFileInfo(AProgram).isFile();
    return !QStandardPaths::findExecutable(AProgram).isEmpty();
}

QByteArrayList CurrentEnvironment() {
    QByteArrayList result;
    for (char** e = environ; e && *e; ++e)
        result.append(QByteArray(*e));
    return result;
}

int NiceForPriorityClass(int APriorityClass) {
    switch (APriorityClass) {
    case 0x40: // IDLE_PRIORITY_CLASS
        return 19;
    case 0x4000: // BELOW_NORMAL_PRIORITY_CLASS
        return 10;
    case 0x8000: // ABOVE_NORMAL_PRIORITY_CLASS
        return -5;
    case 0x80: // HIGH_PRIORITY_CLASS
        return -10;
    case 0x100: // REALTIME_PRIORITY_CLASS
        return -20;
    default:
        return 0;
    }
}

namespace {

// The program of a name without '/' as the search path finds it, or empty. The path is the one we
// had when the run started (AEnvironment), else the process's; without one, the system's default.
QByteArray FindOnPath(const QByteArray& AName, const QByteArrayList& AEnvironment) {
    QByteArray path;
    bool found = false;
    for (const QByteArray& entry : AEnvironment) {
        if (entry.startsWith("PATH=")) {
            path = entry.mid(5);
            found = true;
            break;
        }
    }
    if (AEnvironment.isEmpty()) {
        path = qgetenv("PATH");
        found = qEnvironmentVariableIsSet("PATH");
    }
    if (!found)
        path = "/bin:/usr/bin";
    for (const QByteArray& dir : path.split(':')) {
        const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + AName;
        struct stat info {};
        if (::stat(candidate.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

bool TChildProcess::Start(const TSpawnRequest& ARequest, int& AErrno) {
    const TSplitCommandLine split = SplitCommandLine(ARequest.commandLine, &ProgramExists);
    if (split.program.isEmpty()) {
        AErrno = ENOENT;
        return false;
    }
    // A relative path names a file seen from our folder, not from the child's new one.
    const QByteArray path =
        split.program.contains(u'/')
            ? QFile::encodeName(QDir::current().absoluteFilePath(split.program))
            : FindOnPath(QFile::encodeName(split.program), ARequest.baseEnvironment);
    if (path.isEmpty()) {
        AErrno = ENOENT;
        return false;
    }
    std::vector<QByteArray> argBytes{QFile::encodeName(split.program)};
    for (const QString& a : split.arguments)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    std::vector<char*> envp;
    if (!ARequest.extraEnvironment.isEmpty() || !ARequest.baseEnvironment.isEmpty()) {
        // Ours first, then the additions; a name of ours stays in front.
        if (ARequest.baseEnvironment.isEmpty())
            for (char** e = environ; e && *e; ++e)
                envp.push_back(*e);
        envBytes.assign(ARequest.baseEnvironment.begin(), ARequest.baseEnvironment.end());
        for (const QString& entry : ARequest.extraEnvironment)
            envBytes.push_back(entry.toLocal8Bit());
        for (QByteArray& e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    const QByteArray dir = QFile::encodeName(ARequest.currentDir);

    TExecPlan plan;
    plan.path = path.constData();
    plan.argv = argv.data();
    plan.envp = envp.empty() ? environ : envp.data();
    plan.dir = ARequest.currentDir.isEmpty() ? nullptr : dir.constData();
    plan.stdinFd = ARequest.stdinFd;
    plan.stdoutFd = ARequest.stdoutFd;
    plan.startHeld = ARequest.startHeld;
    // A nice value belongs to a thread: the child starts at this thread's, moved by the class,
    // before it prints a line.
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    plan.setNice = errno == 0;
    plan.nice = std::clamp(ours + NiceForPriorityClass(ARequest.priorityClass), -20, 19);

    pid_t pid = -1;
    if (const int rc = SpawnChild(plan, pid); rc != 0) {
        AErrno = rc;
        return false;
    }
    FPid = pid;
    FPidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (FPidFd.Get() < 0) {
        AErrno = errno;
        Kill();
        WaitFor(-1);
        ExitCode();
        return false;
    }
    return true;
}

TChildProcess::~TChildProcess() {
    if (FPid > 0 && !FReaped) {
        Kill();
        WaitFor(1000);
    }
    Release();
}

std::uint32_t TChildProcess::ExitCode() {
    if (FReaped || FPid <= 0)
        return FExitCode;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(FPid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return StillActive;
    FReaped = true;
    if (r < 0) // reaped behind our back (SIGCHLD ignored): nothing more to learn
        FExitCode = 0;
    else if (WIFEXITED(status))
        FExitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) {
        FSignal = WTERMSIG(status);
        FExitCode = FKilled && FSignal == SIGKILL ? 0 : static_cast<std::uint32_t>(128 + FSignal);
    } else
        FExitCode = 0;
    return FExitCode;
}

void TChildProcess::Kill() {
    if (FPid <= 0 || FReaped)
        return;
    FKilled = true;
    // Still our unreaped child, so the pid cannot have been reused.
    ::kill(FPid, SIGKILL);
}

bool TChildProcess::Signal(int ASignal) {
    if (FPid <= 0 || FReaped)
        return false;
    return ::kill(FPid, ASignal) == 0;
}

void TChildProcess::WaitFor(int AMilliseconds) {
    if (FPidFd.Get() < 0 || FReaped)
        return;
    pollfd p{FPidFd.Get(), POLLIN, 0};
    while (::poll(&p, 1, AMilliseconds) < 0 && errno == EINTR) {
    }
}

void TChildProcess::Release(TUniqueFd AOutput, TUniqueFd AInput) {
    if (FPid > 0 && !FReaped && ExitCode() == StillActive)
        KeepUnattached(FPid, std::move(FPidFd), std::move(AOutput), std::move(AInput));
    FReaped = true;
    FPidFd.Reset();
}

void TUniqueFd::Reset(int AFd) {
    if (FFd >= 0)
        ::close(FFd);
    FFd = AFd;
}

} // namespace dosprocess

void EndWithParent(QProcess& process) {
    // The check after the request covers a parent that went before it was made.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
}
