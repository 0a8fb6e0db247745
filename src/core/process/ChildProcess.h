#pragma once
// Starting and ending the child on Linux: the command line split by the rules a Windows command
// line follows, a fork that ends with us (ChildSpawn.h) with the pipes as its standard streams, a
// pidfd to wait on, and reaping so that no run leaves a zombie behind.

#include "core/process/CommandLine.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

class QProcess;

// A QProcess child started after this call ends with us however we end (SIGKILL, a crash), as
// the runner's children do: killed with the window, a decoder or probe would otherwise go on
// through its whole file. Call it before start().
void EndWithParent(QProcess& process);

namespace dosprocess {

// A file descriptor that closes with its owner.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int AFd) : FFd(AFd) {}
    TUniqueFd(TUniqueFd&& AOther) noexcept : FFd(AOther.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& AOther) noexcept {
        Reset(AOther.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    ~TUniqueFd() { Reset(); }

    int Get() const { return FFd; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(FFd, -1); }
    // Closes the descriptor held, then holds AFd.
    void Reset(int AFd = -1);

private:
    int FFd = -1;
};

// Exit code reported while the child is still running (the platform's STILL_ACTIVE).
constexpr std::uint32_t StillActive = 259;

// Whether AProgram names a file we could start: a path (with '/') to an existing regular file, or
// a name found on PATH.
bool ProgramExists(const QString& AProgram);

// The process's environment as it is now, byte for byte: a value need not be text in any
// encoding. Call it on the thread that changes the environment (the interface thread).
QByteArrayList CurrentEnvironment();

// Windows priority-class flag to a nice increment (NORMAL_PRIORITY_CLASS gives 0).
int NiceForPriorityClass(int APriorityClass);

struct TSpawnRequest {
    QString commandLine;
    QString currentDir;           // empty: ours
    QStringList extraEnvironment; // empty: our environment unchanged
    // Our environment ("NAME=value") byte for byte, read where reading it is safe (see
    // CurrentEnvironment); empty: the process's environment as it is at the spawn.
    QByteArrayList baseEnvironment;
    int priorityClass = 32;
    int stdinFd = -1;
    int stdoutFd = -1;      // also the child's standard error
    bool startHeld = false; // stopped with SIGSTOP as soon as it runs the program
};

// A started child. Not copyable; the destructor kills and reaps a child still attached.
class TChildProcess {
public:
    // Starts the child; on failure returns false with the error number in AErrno.
    bool Start(const TSpawnRequest& ARequest, int& AErrno);
    ~TChildProcess();

    int Pid() const { return FPid; }
    // Readable once the child has ended; -1 when none is attached.
    int PidFd() const { return FPidFd.Get(); }
    // Reaps the child if it has ended. Returns its exit code, or StillActive while it runs. A
    // child ended by a signal gives 128 + the signal's number (0 after our own Kill), as a shell
    // says it: TermSignal tells the two apart.
    std::uint32_t ExitCode();
    // The signal that ended the child, once ExitCode has reaped it; 0 when it exited by itself.
    int TermSignal() const { return FSignal; }
    // SIGKILL to the child alone; its end is then reported as exit code 0.
    void Kill();
    // Sends ASignal to the child while it is ours and not reaped (so its pid is not reused);
    // false when there is none or the system refused.
    bool Signal(int ASignal);
    // Waits up to AMilliseconds for the child's end.
    void WaitFor(int AMilliseconds);
    // Releases the pidfd. A child that still runs goes on unattached (see ChildKeeper.h) and takes
    // our ends of its pipes along, AOutput and AInput; those of a child that has ended are closed.
    void Release(TUniqueFd AOutput = {}, TUniqueFd AInput = {});

private:
    int FPid = -1;
    TUniqueFd FPidFd;
    bool FReaped = false;
    bool FKilled = false;
    std::uint32_t FExitCode = StillActive;
    int FSignal = 0;
};

} // namespace dosprocess
