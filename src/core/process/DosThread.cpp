#include "core/process/DosThread.h"

#include "core/platform/Dialogs.h"
#include "core/process/ProcessLog.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace {

QString systemText(int AErrno) {
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

// An exception thrown by a handler of the owner must not unwind through the event loop.
template <typename F> void guarded(F&& AHandlerCall) {
    try {
        AHandlerCall();
    } catch (const Exception& e) {
        platform::dialogs().showException(e.message());
    } catch (const std::exception& e) {
        platform::dialogs().showException(QString::fromUtf8(e.what()));
    }
}

} // namespace

TDosThread::TDosThread(TDosCommand* AOwner)
    : FOwner(AOwner), FLink(std::make_shared<TRunLink>(AOwner)), FCommandLine(AOwner->FCommandLine),
      FCurrentDir(AOwner->FCurrentDir), FEnvironment(AOwner->FEnvironment),
      FInputToOutput(AOwner->FInputToOutput), FLines(&AOwner->FLines),
      FOutputLines(AOwner->FOutputLines), FMaxTimeAfterBeginning(AOwner->FMaxTimeAfterBeginning),
      FMaxTimeAfterLastOutput(AOwner->FMaxTimeAfterLastOutput), FOnNewChar(AOwner->FOnNewChar),
      FOnNewLine(AOwner->FOnNewLine), FOnTerminateProcess(AOwner->FOnTerminateProcess),
      FPriority(AOwner->FPriority), FMaxLineLength(AOwner->FMaxLineLength),
      FMaxLines(AOwner->FMaxLines), FSuspendWanted(AOwner->FSuspended),
      FTimer(AOwner->FTimer.get()), FEndStatus(&AOwner->FEndStatus) {}

std::shared_ptr<TDosThread> TDosThread::Create(TDosCommand* AOwner) {
    std::shared_ptr<TDosThread> worker(new TDosThread(AOwner));
    const TEndStatus previous = worker->FEndStatus->exchange(esStill_Active);
    try {
        // The thread uses the plain pointer: the component joins it before letting go of the
        // worker.
        worker->FThread = std::thread([w = worker.get()] { w->Execute(); });
    } catch (const std::system_error& e) {
        // Nothing runs: the component stays idle and says why in its own terms.
        worker->FEndStatus->store(previous);
        throw EDosCommand(QStringLiteral("Could not start the worker thread: ") +
                          QString::fromLocal8Bit(e.what()));
    }
    return worker;
}

TDosThread::~TDosThread() {
    Join();
}

void TDosThread::Terminate() {
    FTerminated.store(true);
    FTerminateEvent.SetEvent();
}

void TDosThread::Suspend(bool AValue) {
    {
        const std::lock_guard lock(FSuspendMutex);
        FSuspendWanted = AValue;
        ++FSuspendRequests;
    }
    FSuspendEvent.SetEvent();
}

bool TDosThread::WaitForSuspension(int AMilliseconds) {
    std::unique_lock lock(FSuspendMutex);
    return FSuspendSettled.wait_for(lock, std::chrono::milliseconds(AMilliseconds), [this] {
        return FSuspendApplied == FSuspendRequests || FSuspendRunEnded;
    });
}

void TDosThread::Join() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

// Worker thread.
void TDosThread::Execute() {
    pthread_setname_np(pthread_self(), "TDosThread");
    // A child that closed its input makes our write fail with EPIPE instead of killing us.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    try {
        try {
            Run();
        } catch (const Exception&) {
            throw;
        } catch (const std::exception& e) {
            throw Exception(QString::fromUtf8(e.what()));
        }
    } catch (const Exception& e) {
        qCDebug(lcProcess).noquote() << QStringLiteral("EXCEPTION: TDosThread ") + e.message();
        FEndStatus->exchange(esError);
        FFatal = std::current_exception();
    }
    {
        const std::lock_guard lock(FSuspendMutex);
        FSuspendRunEnded = true;
    }
    FSuspendSettled.notify_all();
    // Last: the termination handler follows every call this run queued.
    FLink->Queue(
        [self = shared_from_this()] { guarded([&] { self->FOwner->WorkerTerminated(self); }); });
}

// Worker thread.
void TDosThread::Run() {
    try {
        CreatePipes();
        StartChild();
        const TProcessInformation info = FProcessInformation;
        FLink->Queue([owner = FOwner, info] { owner->FProcessInformation = info; });
        FOutWrite.Reset();
        FInRead.Reset();
        FReader = std::make_unique<TReadPipe>(
            FOutRead.Get(),
            [owner = FOwner](const QByteArray& ABuf) {
                return owner->DecodeOutputBytes(owner, ABuf);
            },
            [owner = FOwner] { return owner->FinishOutputDecoding(); });
        FPending.clear();
        FExitCode = FChild.ExitCode();
        // A request that came while the child was being started.
        ApplySuspension();
        MainLoop();
        Ending();
    } catch (...) {
        // A failed run leaves no child behind.
        if (FChildStarted) {
            FChild.Kill();
            FCanTerminate = true;
        }
        CleanUp();
        throw;
    }
    CleanUp();
}

// Worker thread.
void TDosThread::CreatePipes() {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> in{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0)
        throw ECreatePipeError(QStringLiteral("Error creating Pipe: %1").arg(systemText(errno)));
    FOutRead.Reset(out[0]);
    FOutWrite.Reset(out[1]);
    if (::pipe2(in.data(), O_CLOEXEC) != 0)
        throw ECreatePipeError(QStringLiteral("Error creating Pipe: %1").arg(systemText(errno)));
    FInRead.Reset(in[0]);
    FInWrite.Reset(in[1]);
    // Our sending end only: a child that stops reading must not block the worker for good.
    const int flags = ::fcntl(FInWrite.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(FInWrite.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw ECreatePipeError(QStringLiteral("Error creating Pipe: %1").arg(systemText(errno)));
}

// Worker thread.
void TDosThread::StartChild() {
    dosprocess::TSpawnRequest request;
    request.commandLine = FCommandLine;
    request.currentDir = FCurrentDir;
    request.extraEnvironment = FEnvironment;
    request.baseEnvironment = FBaseEnvironment;
    request.priorityClass = FPriority;
    request.stdinFd = FInRead.Get();
    request.stdoutFd = FOutWrite.Get();
    {
        // A run started while the component is suspended is held from the child's first step.
        const std::lock_guard lock(FSuspendMutex);
        request.startHeld = FSuspendWanted;
    }
    int error = 0;
    if (!FChild.Start(request, error))
        throw ECreateProcessError(QStringLiteral("Error creating Process: %1 - (%2)")
                                      .arg(FCommandLine, systemText(error)));
    FChildStarted = true;
    FSuspended = request.startHeld;
    FProcessInformation.hProcess = FChild.PidFd();
    FProcessInformation.hThread = -1;
    FProcessInformation.dwProcessId = FChild.Pid();
    FProcessInformation.dwThreadId = FChild.Pid();
}

// Worker thread.
void TDosThread::MainLoop() {
    for (;;) {
        std::array<pollfd, 7> fds{{
            {FHeldBack ? -1 : FReader->Event().Handle(), POLLIN, 0},
            {FInputLines.Event().Handle(), POLLIN, 0},
            {FChild.PidFd(), POLLIN, 0},
            {FTerminateEvent.Handle(), POLLIN, 0},
            {FTimer->Event().Handle(), POLLIN, 0},
            {FHeldBack ? FEased.Handle() : -1, POLLIN, 0},
            {FSuspendEvent.Handle(), POLLIN, 0},
        }};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw EOSError(systemText(errno));
        }
        // The earliest ready source wins, and only its signal is taken.
        std::size_t source = 0;
        while (source < fds.size() && fds[source].revents == 0)
            ++source;
        switch (source) {
        case 0:
            FReader->Event().Consume();
            DrainOutput();
            break;
        case 1:
            FInputLines.Event().Consume();
            if (FInputLines.Count() > 0 && !FTerminated.load())
                DoSendLine();
            if (FInputLines.Count() > 0)
                FInputLines.Event().SetEvent();
            break;
        case 2:
            FExitCode = FChild.ExitCode();
            break;
        case 4:
            FTimer->Event().Consume();
            break;
        case 5:
            FEased.Consume();
            DrainOutput();
            break;
        case 6:
            FSuspendEvent.Consume();
            break;
        default:
            break;
        }
        // Looked at after every wake-up, so that a child that keeps the output coming cannot
        // keep a request to hold it waiting.
        ApplySuspension();
        if (FTerminated.load() || FExitCode != dosprocess::StillActive || TimeLimitExceeded())
            break;
    }
}

// Worker thread.
void TDosThread::ApplySuspension() {
    if (!FChildStarted)
        return;
    std::unique_lock lock(FSuspendMutex);
    const bool wanted = FSuspendWanted;
    const quint64 request = FSuspendRequests;
    lock.unlock();
    if (wanted != FSuspended && FChild.Signal(wanted ? SIGSTOP : SIGCONT))
        FSuspended = wanted;
    lock.lock();
    FSuspendApplied = request;
    lock.unlock();
    FSuspendSettled.notify_all();
}

// Worker thread.
bool TDosThread::TimeLimitExceeded() {
    // Lines the child completed that wait for us while the interface holds us back are output
    // all the same: a busy interface must not end a child that is still printing.
    if (FHeldBack && FReader->ReadString().HasLineEnd())
        FTimer->NewOutput();
    return (FMaxTimeAfterBeginning > 0 && FTimer->SinceBeginning() > FMaxTimeAfterBeginning) ||
           (FMaxTimeAfterLastOutput > 0 && FTimer->SinceLastOutput() > FMaxTimeAfterLastOutput);
}

// Worker thread.
void TDosThread::DrainOutput() {
    FHeldBack = false;
    // After a stop the output is dropped; a child that goes on writing must not keep us here.
    while (FReader->ReadString().Length() > 0 && !FTerminated.load()) {
        if (FBacklog.load() > MaxBacklog) {
            // Set before looking again, so that the interface's next delivery wakes us.
            FThrottled.store(true);
            if (FBacklog.load() > MaxBacklog) {
                FHeldBack = true;
                return;
            }
            FThrottled.store(false);
        }
        ProcessOutput();
    }
}

// Worker thread. A child that has just ended may still have output in the pipe; it is delivered
// as long as the pipe keeps giving something within a second (a process the child started may
// hold the pipe open after the child's end), and as long as the time limits allow.
void TDosThread::DrainAfterExit() {
    // What the child printed before its end is all delivered; waiting for more from whatever
    // still holds the pipe is bounded in total, so a process left behind that writes now and
    // then cannot keep the run from ending. One that writes without a pause is held to the
    // limits.
    constexpr int IdleBudgetMs = 1000;
    QElapsedTimer idle;
    qint64 idleSpentMs = 0;
    // What the child left in the pipe is its own output: the limits hold only once it has been
    // read, and then what has been read is still delivered, held back or not. (Counted before
    // the bytes read, so a chunk read meanwhile counts twice rather than not at all.)
    const qint64 waiting = FReader->BytesWaiting();
    const qint64 childsOwn = FReader->BytesRead() + waiting;
    FReader->ReadAtLeast(childsOwn);
    while (!FTerminated.load()) {
        DrainOutput();
        if (!FHeldBack && FReader->AtEnd() && FReader->ReadString().Length() == 0)
            return;
        if (FReader->BytesRead() >= childsOwn && TimeLimitExceeded()) {
            // What has been read is delivered, and nothing after it: a reader that went on
            // would keep this loop going for as long as it finds more to read whenever the
            // worker looks, which a worker slower than the writer never sees the end of.
            FReader->Terminate();
            FReader->WaitFor();
            ProcessOutput();
            return;
        }
        std::array<pollfd, 4> fds{{
            {FHeldBack ? -1 : FReader->Event().Handle(), POLLIN, 0},
            {FTerminateEvent.Handle(), POLLIN, 0},
            {FHeldBack ? FEased.Handle() : -1, POLLIN, 0},
            {FTimer->Event().Handle(), POLLIN, 0},
        }};
        // Held back by a slow interface, the output is still coming: no idle time-out then.
        const int budget = static_cast<int>(IdleBudgetMs - idleSpentMs);
        if (!FHeldBack && budget <= 0)
            return;
        idle.start();
        const int ready = ::poll(fds.data(), fds.size(), FHeldBack ? -1 : budget);
        if (!FHeldBack)
            idleSpentMs += idle.elapsed();
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        if (fds[0].revents)
            FReader->Event().Consume();
        if (fds[2].revents)
            FEased.Consume();
        if (fds[3].revents)
            FTimer->Event().Consume();
    }
}

// Worker thread.
void TDosThread::ProcessOutput() {
    const QString text = FReader->ReadString().Take();
    FReader->Taken();
    if (text.isEmpty())
        return;
    if (!FBatch)
        FBatch = std::make_shared<TOutputBatch>();
    FBatch->texts.push_back(text);
    FBatch->chars += text.size();
    const bool withChars = static_cast<bool>(FOnNewChar);
    const auto* const p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // The line being assembled: `current`, then the text from spanStart up to the character
    // being looked at.
    // Taken, not shared: appending then needs no copy while FPending still holds the text.
    QString current = std::exchange(FPending, QString());
    qsizetype spanStart = 0;
    const auto span = [&](qsizetype AEnd) {
        return QStringView(text).mid(spanStart, AEnd - spanStart);
    };
    qsizetype i = 0;
    while (i < n) {
        if (FTerminated.load(std::memory_order_relaxed)) {
            // The rest is dropped; the pending line is what was assembled up to here, so a line
            // already handed on is not handed on again at the end.
            AppendToLine(current, span(i));
            FPending = std::move(current);
            FlushBatch();
            return;
        }
        if (!withChars) {
            while (i < n && p[i] != u'\r' && p[i] != u'\n' && p[i] != 0)
                ++i;
            if (i > 0)
                FLastChar = p[i - 1];
            if (i == n)
                break;
        }
        const qsizetype at = i++;
        const char16_t c = p[at];
        if (withChars)
            FBatch->ops.push_back({TOutputOp::Char, QChar(c), {}, {}});
        if (c == u'\r' || c == u'\n') {
            // CR LF is one line end, also when the CR ended the previous text.
            if (!(c == u'\n' && FLastChar == u'\r')) {
                FTimer->NewOutput();
                FBatch->ops.push_back(LineOp(std::exchange(current, QString()), span(at)));
            }
            spanStart = i;
        } else if (c == 0) {
            AppendToLine(current, span(at));
            spanStart = i;
        }
        FLastChar = c;
    }
    AppendToLine(current, span(n));
    FPending = std::move(current);
    if (!FPending.isEmpty()) {
        // The interface gets a text of its own: the pending line goes on growing here.
        FBatch->ops.push_back({TOutputOp::Partial, {}, MarkedLine(FPending), {}});
    }
    FlushBatch();
}

// Worker thread.
void TDosThread::AppendToLine(QString& ALine, QStringView APiece) {
    if (FMaxLineLength <= 0 || ALine.size() + APiece.size() <= FMaxLineLength) {
        ALine += APiece;
        return;
    }
    qsizetype room = std::max<qsizetype>(0, FMaxLineLength - ALine.size());
    // A character of two UTF-16 units is kept whole or left out whole.
    if (room > 0 && QChar::isHighSurrogate(APiece[room - 1].unicode()))
        --room;
    ALine += APiece.left(room);
    FLeftOut += APiece.size() - room;
}

// Worker thread.
QString TDosThread::MarkedLine(const QString& ALine) const {
    // A copy of its own, also when nothing was left out: ALine goes on growing.
    QString line(ALine.constData(), ALine.size());
    if (FLeftOut > 0)
        line += QStringLiteral(" [... %1 more characters left out]").arg(FLeftOut);
    return line;
}

// Worker thread. The op of a line ended here: its text is APrefix then ATail, of which only the
// first MaxLineLength characters are kept.
TOutputOp TDosThread::LineOp(QString APrefix, QStringView ATail) {
    if (FLeftOut == 0 && (FMaxLineLength <= 0 || APrefix.size() + ATail.size() <= FMaxLineLength))
        return {TOutputOp::Line, {}, std::move(APrefix), ATail};
    AppendToLine(APrefix, ATail);
    return {TOutputOp::Line, {}, TakeLine(APrefix), {}};
}

// Worker thread. The line that ends now, with its marker; the next one starts afresh.
QString TDosThread::TakeLine(QString& ALine) {
    QString line = MarkedLine(ALine);
    ALine.clear();
    FLeftOut = 0;
    return line;
}

// Worker thread.
void TDosThread::FlushBatch() {
    if (!FBatch || FBatch->ops.empty()) {
        FBatch.reset();
        return;
    }
    FBacklog.fetch_add(FBatch->chars);
    FLink->QueueOutput(std::move(FBatch), [self = shared_from_this()](const TOutputBatch& ABatch) {
        self->DeliverBatch(ABatch);
    });
}

// Interface thread.
void TDosThread::DeliverBatch(const TOutputBatch& ABatch) {
    for (const TOutputOp& op : ABatch.ops) {
        // A handler may have destroyed the component (and the lines it owns) meanwhile.
        if (FLink->Detached())
            return;
        guarded([&] {
            switch (op.kind) {
            case TOutputOp::Char:
                FOnNewChar(FOwner, op.ch);
                break;
            case TOutputOp::Line: {
                const QString text = op.Text();
                FLines->append(text);
                // Only the last ones are kept when the owner says so.
                if (FMaxLines > 0 && FLines->size() > FMaxLines)
                    FLines->remove(0, FLines->size() - FMaxLines);
                if (FOutputLines)
                    FOutputLines->append(text);
                if (FOnNewLine)
                    FOnNewLine(FOwner, text, otEntireLine);
                break;
            }
            case TOutputOp::Partial:
            case TOutputOp::Echo: {
                const QString text = op.Text();
                if (op.kind == TOutputOp::Echo && FOutputLines)
                    FOutputLines->append(text);
                if (FOnNewLine)
                    FOnNewLine(FOwner, text,
                               op.kind == TOutputOp::Echo ? otEntireLine : otBeginningOfLine);
                break;
            }
            }
        });
    }
    FBacklog.fetch_sub(ABatch.chars);
    if (FThrottled.exchange(false))
        FEased.SetEvent();
}

// Worker thread.
void TDosThread::DoSendLine() {
    QString line = FInputLines.Strings(0);
    if (line.startsWith(u'_'))
        line += QStringLiteral("\r\n");
    line.remove(0, 1);
    if (line.isEmpty()) {
        FInputLines.Delete(0);
        return;
    }
    QByteArray bytes;
    FOwner->EncodeInputText(FOwner, line, bytes);
    WriteToChild(bytes);
    if (FInputToOutput) {
        // The echo completes the line the child has begun (a prompt), without the line end.
        QString sent = line;
        if (sent.endsWith(QStringLiteral("\r\n")))
            sent.chop(2);
        FBatch = std::make_shared<TOutputBatch>();
        FBatch->ops.push_back({TOutputOp::Echo, {}, TakeLine(FPending) + sent, {}});
        FlushBatch();
    }
    FInputLines.Delete(0);
}

// Worker thread. A stop request or a time limit while the child does not read abandons the rest.
void TDosThread::WriteToChild(const QByteArray& ABytes) {
    qsizetype written = 0;
    bool waited = false;
    // Signals taken while waiting here belong to the main loop too, which decides by its own
    // view of the back-pressure what to wait for next: both are given back, a spare wake-up
    // costs one empty look.
    const auto giveBackSignals = qScopeGuard([&] {
        if (waited) {
            FReader->Event().SetEvent();
            FEased.SetEvent();
        }
    });
    while (written < ABytes.size()) {
        const ssize_t r = ::write(FInWrite.Get(), ABytes.constData() + written,
                                  static_cast<size_t>(ABytes.size() - written));
        if (r > 0) {
            written += r;
            continue;
        }
        if (r == 0)
            throw Exception(QStringLiteral("Incomplete write: %1 of %2 bytes written")
                                .arg(written)
                                .arg(ABytes.size()));
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throw Exception(QStringLiteral("Failed to write to pipe. Error code: %1").arg(errno));
        // A child that answers what it reads stops reading once its own output is not taken:
        // the output goes on being delivered while we wait for room.
        waited = true;
        DrainOutput();
        std::array<pollfd, 5> fds{{
            {FInWrite.Get(), POLLOUT, 0},
            {FTerminateEvent.Handle(), POLLIN, 0},
            {FHeldBack ? -1 : FReader->Event().Handle(), POLLIN, 0},
            {FHeldBack ? FEased.Handle() : -1, POLLIN, 0},
            {FTimer->Event().Handle(), POLLIN, 0},
        }};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            throw Exception(QStringLiteral("Failed to write to pipe. Error code: %1").arg(errno));
        if (fds[2].revents)
            FReader->Event().Consume();
        if (fds[3].revents)
            FEased.Consume();
        if (fds[4].revents)
            FTimer->Event().Consume();
        // The main loop, back from here, ends the run for either.
        if (FTerminated.load() || TimeLimitExceeded())
            return;
    }
}

// Worker thread.
void TDosThread::Ending() {
    if (FExitCode != dosprocess::StillActive) {
        FEndStatus->exchange(esProcess);
        FCanTerminate = false;
        DrainAfterExit();
    } else {
        FCanTerminate = true;
        FEndStatus->exchange(FTerminated.load() ? esStop : esTime);
        DoTerminateProcess();
    }
    if (!FPending.isEmpty() || FLeftOut > 0) {
        FBatch = std::make_shared<TOutputBatch>();
        FBatch->ops.push_back({TOutputOp::Line, {}, TakeLine(FPending), {}});
        FlushBatch();
    }
}

// Worker thread.
void TDosThread::DoTerminateProcess() {
    FCanTerminate = true;
    if (FOnTerminateProcess) {
        // The call owns all that the handler uses: a handler that asks a modal question may see
        // the component destroyed meanwhile, which ends this wait and frees this worker before
        // the handler returns.
        struct TQuestion {
            TTerminateProcessEvent handler;
            TDosCommand* owner;
            bool canTerminate = true;
        };
        const auto question = std::make_shared<TQuestion>(TQuestion{FOnTerminateProcess, FOwner});
        const bool asked = FLink->Synchronize([question] {
            guarded([&] { question->handler(question->owner, question->canTerminate); });
        });
        // A component being destroyed cannot keep its child.
        if (asked)
            FCanTerminate = question->canTerminate;
    }
    if (FCanTerminate)
        FChild.Kill(); // SIGKILL ends a held child too
    else if (FSuspended && FChild.Signal(SIGCONT))
        FSuspended = false; // a child that goes on unattached is not left held
}

// Worker thread.
void TDosThread::CleanUp() {
    // The reader first: a child that goes on unattached takes the end of its output pipe along.
    if (FReader) {
        FReader->Terminate();
        FReader->WaitFor();
        FReader.reset();
    }
    if (FChildStarted) {
        if (FCanTerminate)
            FChild.WaitFor(1000);
        FExitCode = FChild.ExitCode();
        FTermSignal = FChild.TermSignal();
        FChild.Release(std::move(FOutRead), std::move(FInWrite));
    }
    FOutRead.Reset();
    FInWrite.Reset();
    FOutWrite.Reset();
    FInRead.Reset();
}
