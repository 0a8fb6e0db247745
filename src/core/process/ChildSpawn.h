#pragma once
// Forking a child that ends with us. The kernel kills a child whose parent goes away
// (PR_SET_PDEATHSIG), also when we die hard (SIGKILL, the out-of-memory killer, a crash), so a
// recognizer never runs on for nobody. That parent is the thread that forked, not the process: one
// thread, started with the first child and kept until the process ends, forks every child, so
// that neither the end of a run's worker nor that of any other thread ends a child still wanted
// (one kept by OnTerminateProcess included).
//
// The child shares our memory until it runs the program, as posix_spawn's does, so a start costs
// the same however much memory we hold; it makes only system calls, prepared beforehand, so that
// nothing other threads hold (the allocator's locks among them) is touched there.

#include <sys/types.h>

namespace dosprocess {

// Everything the child needs, made before the fork; the pointers stay valid during SpawnChild.
struct TExecPlan {
    const char* path = nullptr;  // the program, absolute
    char* const* argv = nullptr; // null-terminated
    char* const* envp = nullptr; // null-terminated
    const char* dir = nullptr;   // the child's working folder; null: ours
    int stdinFd = -1;
    int stdoutFd = -1; // also the child's standard error
    int nice = 0;      // the child's nice value, when setNice
    bool setNice = false;
    // The child is held (stopped as by SIGSTOP) before it runs a single instruction of the
    // program, where the system lets us trace it, or else at once after it starts the program:
    // either way before SpawnChild returns, so a short program is not over first.
    bool startHeld = false;
};

// Any thread: forks on the forking thread and waits until the child runs the program. Returns 0
// and the child's pid in APid, or the error number of the step that failed (the child has then
// been reaped). The child has a session of its own (no controlling terminal, no terminal
// signals), an empty signal mask, default signal actions, only the descriptors 0-2, and is killed
// when this process ends.
int SpawnChild(const TExecPlan& APlan, pid_t& APid);

} // namespace dosprocess
