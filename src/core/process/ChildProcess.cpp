#include "core/process/ChildProcess.h"

#include "core/process/ChildKeeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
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

bool TChildProcess::Start(const TSpawnRequest& ARequest, int& AErrno) {
    const TSplitCommandLine split = SplitCommandLine(ARequest.commandLine, &ProgramExists);
    if (split.program.isEmpty()) {
        AErrno = ENOENT;
        return false;
    }
    // A relative path names a file seen from our folder, not from the child's new one.
    const bool isPath = split.program.contains(u'/');
    const QByteArray path =
        QFile::encodeName(isPath ? QDir::current().absoluteFilePath(split.program) : split.program);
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ARequest.stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions, ARequest.stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, ARequest.stdoutFd, 2);
    const QByteArray dir = QFile::encodeName(ARequest.currentDir);
    if (!ARequest.currentDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // Whatever else is open in this process (also without close-on-exec) stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A session of its own: no controlling terminal, and terminal signals meant for us never
    // reach it.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    char* const* const env = envp.empty() ? environ : envp.data();
    const auto spawn = [&] {
        return isPath ? posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), env)
                      : posix_spawnp(&pid, path.constData(), &actions, &attr, argv.data(), env);
    };
    int rc = 0;
    if (const int nice = NiceForPriorityClass(ARequest.priorityClass); nice != 0) {
        // The child must start at its priority, before it prints a line. A nice value belongs to
        // a thread and is inherited at spawn, and a thread cannot take back a lowered priority,
        // so a short-lived thread takes the new value and spawns. Raising needs a privilege we
        // rarely have; the child then runs as we do.
        std::thread spawner([&] {
            errno = 0;
            const int ours = ::getpriority(PRIO_PROCESS, 0);
            if (errno == 0)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                              std::clamp(ours + nice, -20, 19));
            rc = spawn();
        });
        spawner.join();
    } else {
        rc = spawn();
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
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
