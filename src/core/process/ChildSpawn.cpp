#include "core/process/ChildSpawn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace dosprocess {
namespace {

// Forked child: says why the start failed and ends.
[[noreturn]] void FailChild(int AReport) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(AReport, &error, sizeof error);
    ::_exit(127);
}

// Forked child: closes every descriptor from 3 on but AKeep.
void CloseAllBut(int AKeep) {
    const auto closeRange = [](unsigned AFirst, unsigned ALast) {
        if (AFirst > ALast || ::syscall(SYS_close_range, AFirst, ALast, 0) == 0)
            return;
        // A kernel older than close_range: one by one, up to our limit.
        rlimit limit{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        const unsigned last =
            static_cast<unsigned>(std::min<rlim_t>({top, rlim_t(1) << 20, rlim_t(ALast) + 1}));
        for (unsigned fd = AFirst; fd < last; ++fd)
            ::close(static_cast<int>(fd));
    };
    closeRange(3, static_cast<unsigned>(AKeep) - 1);
    closeRange(static_cast<unsigned>(AKeep) + 1, ~0U);
}

// Forked child: nothing but system calls from here to the program.
[[noreturn]] void RunChild(const TExecPlan& APlan, pid_t AParent, int AReport) {
    // Killed when the forking thread ends, which is the end of this process; a parent already
    // gone before this was set is noticed by the parent changing.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        FailChild(AReport);
    if (::getppid() != AParent)
        ::_exit(127);
    // A session of its own: no controlling terminal, and terminal signals meant for us never
    // reach it.
    if (::setsid() < 0)
        FailChild(AReport);
    // Every signal is blocked here (see Run), so none of our handlers can run in the child; they
    // are reset before the mask is opened, and these are the child's defaults even when we
    // ignore them.
    constexpr std::array defaults{SIGPIPE, SIGINT,  SIGQUIT, SIGTERM,
                                  SIGHUP,  SIGCHLD, SIGUSR1, SIGUSR2};
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &old) != 0)
            continue;
        const bool handled = old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
        if (handled || std::find(defaults.begin(), defaults.end(), sig) != defaults.end()) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(sig, &dfl, nullptr);
        }
    }
    // Lowering always works; raising needs a privilege we rarely have, and the child then runs
    // as we do.
    if (APlan.setNice)
        ::setpriority(PRIO_PROCESS, 0, APlan.nice);
    // Pipe ends among 0-2 are moved out of the way before the standard streams are placed.
    int in = APlan.stdinFd;
    int out = APlan.stdoutFd;
    if (in < 3 && (in = ::fcntl(in, F_DUPFD, 3)) < 0)
        FailChild(AReport);
    if (out < 3 && (out = ::fcntl(out, F_DUPFD, 3)) < 0)
        FailChild(AReport);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        FailChild(AReport);
    if (APlan.dir && ::chdir(APlan.dir) != 0)
        FailChild(AReport);
    // Whatever else is open in this process (also without close-on-exec) stays ours.
    CloseAllBut(AReport);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execve(APlan.path, APlan.argv, APlan.envp);
    FailChild(AReport);
}

// Forking thread.
int ForkChild(const TExecPlan& APlan, pid_t& APid) {
    // The child reports a failed start through this pipe; a successful exec closes it.
    std::array<int, 2> report{-1, -1};
    if (::pipe2(report.data(), O_CLOEXEC) != 0)
        return errno;
    // Above the standard streams, which the child replaces.
    for (int& fd : report) {
        if (fd >= 3)
            continue;
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    if (report[0] < 0 || report[1] < 0) {
        const int error = errno;
        for (const int fd : report)
            if (fd >= 0)
                ::close(fd);
        return error;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(APlan, parent, report[1]);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return forkError;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error)) {
        APid = pid;
        return 0;
    }
    // The child has ended or is about to: reaped here, so that no zombie stays.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error != 0 ? error : ECHILD;
}

// The thread that forks every child, from the first child to the end of the process.
class TForkingThread {
public:
    static TForkingThread& Instance() {
        static TForkingThread thread;
        return thread;
    }
    TForkingThread() = default;
    ~TForkingThread();
    TForkingThread(const TForkingThread&) = delete;
    TForkingThread& operator=(const TForkingThread&) = delete;

    // Any thread.
    int Spawn(const TExecPlan& APlan, pid_t& APid);

private:
    // Forking thread.
    void Run();

    std::mutex FCallLock; // one request at a time
    std::mutex FLock;
    std::condition_variable FChanged;
    const TExecPlan* FPlan = nullptr; // under FLock: the request waiting to be served
    int FError = 0;                   // under FLock: its answer, once FPlan is null again
    pid_t FPid = -1;                  // under FLock
    bool FStopping = false;           // under FLock
    std::thread FThread;
};

TForkingThread::~TForkingThread() {
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    // The process is ending: the children still running (kept ones) end with this thread.
    if (FThread.joinable())
        FThread.join();
}

int TForkingThread::Spawn(const TExecPlan& APlan, pid_t& APid) {
    const std::lock_guard call(FCallLock);
    std::unique_lock lock(FLock);
    if (FStopping)
        return EAGAIN;
    if (!FThread.joinable()) {
        try {
            FThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return EAGAIN;
        }
    }
    FPlan = &APlan;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FPlan == nullptr; });
    APid = FPid;
    return FError;
}

// Forking thread.
void TForkingThread::Run() {
    pthread_setname_np(pthread_self(), "TForkingThread");
    // Signals for the process are taken by other threads; a child forked here starts with all of
    // them blocked until it has reset their actions.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [&] { return FStopping || FPlan != nullptr; });
        if (FPlan) {
            FPid = -1;
            FError = FStopping ? EAGAIN : ForkChild(*FPlan, FPid);
            FPlan = nullptr;
            FChanged.notify_all();
        }
        if (FStopping)
            return;
    }
}

} // namespace

int SpawnChild(const TExecPlan& APlan, pid_t& APid) {
    return TForkingThread::Instance().Spawn(APlan, APid);
}

} // namespace dosprocess
