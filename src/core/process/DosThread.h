#pragma once
// TDosThread: the worker of one run. On its own thread it creates the pipes, starts the child,
// starts the pipe reader, then waits on six sources (output, input lines, the child's end, the
// stop request, the timer tick, a request to hold or release the child), turns output into
// lines, writes input lines, and at the end sets the end status, ends the child when stopped or
// timed out, and cleans up. Everything the interface may see goes through TRunLink to the
// interface thread, in first-in-first-out order.

#include "core/process/ChildProcess.h"
#include "core/process/DosBuffers.h"
#include "core/process/DosCommand.h"
#include "core/process/ReadPipe.h"
#include "core/process/RunLink.h"

#include <QByteArrayList>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDosThread : public QObject, public std::enable_shared_from_this<TDosThread> {
public:
    // Interface thread: copies the component's settings and handlers and starts the thread.
    static std::shared_ptr<TDosThread> Create(TDosCommand* AOwner);
    ~TDosThread() override;

    // Interface thread: the stop request.
    void Terminate();
    // Interface thread: the child is to be held (SIGSTOP) or to go on (SIGCONT).
    void Suspend(bool AValue);
    // Any thread: waits until the last Suspend has been applied or the run has ended; false
    // when AMilliseconds pass first.
    bool WaitForSuspension(int AMilliseconds);
    // Interface thread: the component is going away; no more calls reach it.
    void Detach() { FLink->Detach(); }
    // Interface thread: waits until the thread has ended (it is ending when this is called).
    void Join();
    TInputLines& InputLines() { return FInputLines; }
    std::uint32_t ExitCode() const { return FExitCode; }
    int TermSignal() const { return FTermSignal; }
    std::exception_ptr FatalException() const { return FFatal; }

    // Output beyond this many characters posted and not yet raised holds the worker back.
    static constexpr qint64 MaxBacklog = 32 * 1024;

private:
    explicit TDosThread(TDosCommand* AOwner);

    // Worker thread, all of them.
    void Execute();
    void Run();
    void CreatePipes();
    void StartChild();
    void MainLoop();
    // Brings the child to the state asked for by Suspend.
    void ApplySuspension();
    // Whether a time limit has been passed; every wait of the run looks at it.
    bool TimeLimitExceeded();
    // Takes the output that waits, until the interface's backlog holds us back (FHeldBack).
    void DrainOutput();
    void DrainAfterExit();
    void ProcessOutput();
    void DoSendLine();
    void WriteToChild(const QByteArray& ABytes);
    void Ending();
    void DoTerminateProcess();
    void CleanUp();
    void FlushBatch();
    // The pending line's text is kept up to FMaxLineLength characters; the rest is counted in
    // FLeftOut, which a marker at the line's end reports.
    void AppendToLine(QString& ALine, QStringView APiece);
    QString MarkedLine(const QString& ALine) const;
    QString TakeLine(QString& ALine);
    TOutputOp LineOp(QString APrefix, QStringView ATail);
    // Interface thread.
    void DeliverBatch(const TOutputBatch& ABatch);

    TDosCommand* FOwner;
    std::shared_ptr<TRunLink> FLink;
    QString FCommandLine;
    QString FCurrentDir;
    QStringList FEnvironment;
    // Taken on the interface thread when the run starts: the worker must not read the process's
    // environment while another thread may be changing it. Bytes, not text: the child inherits
    // values that are in no encoding unchanged.
    QByteArrayList FBaseEnvironment{dosprocess::CurrentEnvironment()};
    TInputLines FInputLines;
    bool FInputToOutput;
    QStringList* FLines;
    QStringList* FOutputLines;
    int FMaxTimeAfterBeginning;
    int FMaxTimeAfterLastOutput;
    TNewCharEvent FOnNewChar;
    TNewLineEvent FOnNewLine;
    TTerminateProcessEvent FOnTerminateProcess;
    int FPriority;
    int FMaxLineLength;
    int FMaxLines;
    TProcessInformation FProcessInformation;
    TEvent FTerminateEvent{TEvent::ManualReset};
    std::atomic<bool> FTerminated{false};
    // The hold asked for, counted so that a waiter knows when its request has been applied.
    std::mutex FSuspendMutex;
    std::condition_variable FSuspendSettled;
    bool FSuspendWanted;           // guarded by FSuspendMutex, as are the three below
    quint64 FSuspendRequests = 1;  // requests so far, the one at the start included
    quint64 FSuspendApplied = 0;   // of which the worker has applied this many
    bool FSuspendRunEnded = false; // no child is left to hold or release
    bool FSuspended = false;       // worker thread: the child is held
    TEvent FSuspendEvent{TEvent::AutoReset};
    TProcessTimer* FTimer;
    std::atomic<TEndStatus>* FEndStatus;
    std::uint32_t FExitCode = 0; // StillActive from the child's start
    int FTermSignal = 0;
    bool FCanTerminate = false;
    std::exception_ptr FFatal;

    // Pipe ends: ours and the child's.
    dosprocess::TUniqueFd FOutRead, FOutWrite, FInRead, FInWrite;
    dosprocess::TChildProcess FChild;
    bool FChildStarted = false;
    std::unique_ptr<TReadPipe> FReader;

    // Output state of the run.
    QString FPending;
    qint64 FLeftOut = 0; // characters of the pending line not kept
    char16_t FLastChar = 0;
    std::shared_ptr<TOutputBatch> FBatch;
    std::atomic<qint64> FBacklog{0};
    std::atomic<bool> FThrottled{false};
    bool FHeldBack = false; // the last DrainOutput stopped for the backlog
    TEvent FEased{TEvent::AutoReset};

    std::thread FThread;
};
