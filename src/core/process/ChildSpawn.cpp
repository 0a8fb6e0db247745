#include "core/process/ChildSpawn.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace dosprocess {
namespace {

// The child shares our memory until it runs the program (vfork, as posix_spawn does), so that its
// start costs the same however much memory we hold. Until then it makes system calls only and is
// left out of the sanitizers' instrumentation: their state belongs to the thread that waits for
// it.
#define CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

// The kernel's struct sigaction, which the C library's does not match.
struct TKernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};
static_assert(sizeof(void*) == 8, "the kernel's signal set is one 64-bit word here");

// Written by a child wanted held, before the program, when we trace it (never an error number).
constexpr int TracedMark = -1;

struct TChildStart {
    const TExecPlan* plan;
    long parent;
    int report; // the child writes why its start failed here; running the program closes it
};

// Child: says why the start failed and ends.
[[noreturn]] CHILD_CODE void FailChild(const TChildStart* AStart) {
    const int error = errno != 0 ? errno : ECHILD;
    ::syscall(SYS_write, AStart->report, &error, sizeof error);
    ::syscall(SYS_exit, 127);
    __builtin_unreachable();
}

// Child: whether a signal's action is the default in every child, whatever ours is.
CHILD_CODE bool DefaultInChild(int ASignal) {
    switch (ASignal) {
    case SIGPIPE:
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
    case SIGHUP:
    case SIGCHLD:
    case SIGUSR1:
    case SIGUSR2:
        return true;
    default:
        return false;
    }
}

// Child: closes the descriptors AFirst..ALast (close_range, or one by one before Linux 5.9).
CHILD_CODE void CloseRange(unsigned AFirst, unsigned ALast) {
    if (AFirst > ALast || ::syscall(SYS_close_range, AFirst, ALast, 0) == 0)
        return;
    rlimit limit{};
    unsigned long top = 1024;
    if (::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit) == 0)
        top = limit.rlim_cur > (1UL << 20) ? (1UL << 20) : limit.rlim_cur;
    for (unsigned long fd = AFirst; fd <= ALast && fd < top; ++fd)
        ::syscall(SYS_close, fd);
}

// Child: nothing but system calls from here to the program.
[[noreturn]] CHILD_CODE void RunChild(const TChildStart* AStart) {
    const TChildStart* const start = AStart;
    const TExecPlan& plan = *start->plan;
    // Killed when the forking thread ends, which is the end of this process; a parent already
    // gone before this was set is noticed by the parent changing.
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        FailChild(start);
    if (::syscall(SYS_getppid) != start->parent)
        ::syscall(SYS_exit, 127);
    // A session of its own: no controlling terminal, and terminal signals meant for us never
    // reach it.
    if (::syscall(SYS_setsid) < 0)
        FailChild(start);
    // Every signal is blocked here (see Run), so none of our handlers can run in the child; they
    // are reset before the mask is opened, and those of DefaultInChild are the child's defaults
    // even when we ignore them. Without CLONE_SIGHAND the actions are the child's own.
    for (int sig = 1; sig <= 64; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP)
            continue;
        TKernelSigaction old;
        if (::syscall(SYS_rt_sigaction, sig, nullptr, &old, sizeof old.mask) != 0)
            continue;
        if ((old.handler != SIG_DFL && old.handler != SIG_IGN) || DefaultInChild(sig)) {
            TKernelSigaction dfl;
            dfl.handler = SIG_DFL;
            dfl.flags = 0;
            dfl.restorer = nullptr;
            dfl.mask = 0;
            ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
        }
    }
    // Lowering always works; raising needs a privilege we rarely have, and the child then runs
    // as we do.
    if (plan.setNice)
        ::syscall(SYS_setpriority, PRIO_PROCESS, 0, plan.nice);
    // Pipe ends among 0-2 are moved out of the way before the standard streams are placed.
    long in = plan.stdinFd;
    long out = plan.stdoutFd;
    if (in < 3 && (in = ::syscall(SYS_fcntl, in, F_DUPFD, 3)) < 0)
        FailChild(start);
    if (out < 3 && (out = ::syscall(SYS_fcntl, out, F_DUPFD, 3)) < 0)
        FailChild(start);
    if (::syscall(SYS_dup3, in, 0, 0) < 0 || ::syscall(SYS_dup3, out, 1, 0) < 0 ||
        ::syscall(SYS_dup3, out, 2, 0) < 0)
        FailChild(start);
    if (plan.dir && ::syscall(SYS_chdir, plan.dir) != 0)
        FailChild(start);
    // Whatever else is open in this process (also without close-on-exec) stays ours.
    CloseRange(3, static_cast<unsigned>(start->report) - 1);
    CloseRange(static_cast<unsigned>(start->report) + 1, ~0U);
    // A child wanted held asks to be traced by the thread that forked it: the kernel then stops
    // it after execve, before the program's first instruction (see HoldStartedChild). Where
    // tracing is refused (a debugger already traces us, a sandbox forbids it) it is held a moment
    // later.
    if (plan.startHeld && ::syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0) == 0) {
        const int traced = TracedMark;
        ::syscall(SYS_write, start->report, &traced, sizeof traced);
    }
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    ::syscall(SYS_execve, plan.path, plan.argv, plan.envp);
    FailChild(start);
}

// Forking thread: the child runs the program and is wanted held. Traced by this thread, it is
// stopped at the trap that follows execve, before the program's first instruction, and is let go
// with SIGSTOP in its place: held as any stopped child, and no longer traced. Untraced, it gets
// SIGSTOP now, before our caller's own work, which a busy machine may draw out past a short
// program's end.
void HoldStartedChild(pid_t APid, bool ATraced) {
    if (!ATraced) {
        ::kill(APid, SIGSTOP);
        return;
    }
    siginfo_t info{};
    int rc = 0;
    // WNOWAIT: a child that was killed before its trap stays for its owner to reap.
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(APid), &info, WEXITED | WSTOPPED | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 && info.si_code == CLD_TRAPPED)
        ::ptrace(PTRACE_DETACH, APid, nullptr, reinterpret_cast<void*>(std::intptr_t{SIGSTOP}));
}

// Forking thread.
int ForkChild(const TExecPlan& APlan, pid_t& APid) {
    // The child reports a failed start through this pipe, above the standard streams it replaces;
    // running the program closes it. (Not through our memory: ThreadSanitizer makes vfork a fork.)
    std::array<int, 2> report{-1, -1};
    if (::pipe2(report.data(), O_CLOEXEC) != 0)
        return errno;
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
    const TChildStart start{&APlan, ::getpid(), report[1]};
    // We go on once the child runs the program or has ended.
    const pid_t pid = ::vfork();
    if (pid == 0)
        RunChild(&start);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return forkError;
    }
    // Up to two words: TracedMark, then an error number when the start failed.
    std::array<int, 2> words{};
    std::size_t got = 0;
    while (got < sizeof words) {
        const ssize_t n =
            ::read(report[0], reinterpret_cast<char*>(words.data()) + got, sizeof words - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(report[0]);
    const bool traced = got >= sizeof(int) && words[0] == TracedMark;
    const std::size_t errorBytes = got - (traced ? sizeof(int) : 0);
    const int error = traced ? words[1] : words[0];
    if (errorBytes != sizeof error) {
        if (APlan.startHeld)
            HoldStartedChild(pid, traced);
        APid = pid;
        return 0;
    }
    // The child has ended or is about to: reaped here, so that no zombie stays.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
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
