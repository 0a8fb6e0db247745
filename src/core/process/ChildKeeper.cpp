#include "core/process/ChildKeeper.h"

#include "core/process/DosBuffers.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dosprocess {
namespace {

class TChildKeeper {
public:
    static TChildKeeper& Instance() {
        static TChildKeeper keeper;
        return keeper;
    }
    TChildKeeper() = default;
    ~TChildKeeper();
    TChildKeeper(const TChildKeeper&) = delete;
    TChildKeeper& operator=(const TChildKeeper&) = delete;

    void Keep(pid_t APid, TUniqueFd APidFd, TUniqueFd AOutput, TUniqueFd AInput);

private:
    struct TKept {
        pid_t pid;
        TUniqueFd pidFd;
        TUniqueFd output;
        TUniqueFd input;
    };
    // Keeper thread, all of them.
    void Run();
    std::vector<pollfd> WaitList();
    void Serve(const std::vector<pollfd>& AReady);
    static void Discard(TUniqueFd& AOutput);
    static bool Reaped(pid_t APid);

    std::mutex FLock;
    // Under FLock. Others only append; the keeper thread alone removes entries, so the
    // descriptors it waits on stay open while it waits.
    std::vector<TKept> FKept;
    bool FRunning = false;  // under FLock
    bool FStopping = false; // under FLock
    TEvent FWake{TEvent::AutoReset};
    std::thread FThread;
};

TChildKeeper::~TChildKeeper() {
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.SetEvent();
    if (FThread.joinable())
        FThread.join();
}

void TChildKeeper::Keep(pid_t APid, TUniqueFd APidFd, TUniqueFd AOutput, TUniqueFd AInput) {
    // Reading must never block the keeper, whoever else uses the pipe.
    if (AOutput.Get() >= 0) {
        const int flags = ::fcntl(AOutput.Get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(AOutput.Get(), F_SETFL, flags | O_NONBLOCK);
    }
    const std::lock_guard lock(FLock);
    FKept.push_back({APid, std::move(APidFd), std::move(AOutput), std::move(AInput)});
    if (FRunning) {
        FWake.SetEvent();
        return;
    }
    // A thread that ended with the last child has let go of the lock for good.
    if (FThread.joinable())
        FThread.join();
    try {
        FThread = std::thread([this] { Run(); });
        FRunning = true;
    } catch (const std::system_error&) {
        // The child waits in the list for the next one to start the thread.
    }
}

// Keeper thread.
void TChildKeeper::Run() {
    pthread_setname_np(pthread_self(), "TChildKeeper");
    for (;;) {
        const std::vector<pollfd> fds = WaitList();
        if (fds.empty())
            return;
        std::vector<pollfd> ready = fds;
        if (::poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR)
            return;
        FWake.Consume();
        Serve(ready);
    }
}

// Keeper thread. The wake event, then each child's pidfd and output; empty when the thread is to
// end, which it then marks under the lock.
std::vector<pollfd> TChildKeeper::WaitList() {
    const std::lock_guard lock(FLock);
    if (FStopping || FKept.empty()) {
        FRunning = false;
        return {};
    }
    std::vector<pollfd> fds{{FWake.Handle(), POLLIN, 0}};
    for (const TKept& kept : FKept) {
        fds.push_back({kept.pidFd.Get(), POLLIN, 0});
        fds.push_back({kept.output.Get(), POLLIN, 0});
    }
    return fds;
}

// Keeper thread. AReady covers the children that were there when the wait began, the first ones
// of the list.
void TChildKeeper::Serve(const std::vector<pollfd>& AReady) {
    const std::lock_guard lock(FLock);
    for (std::size_t i = (AReady.size() - 1) / 2; i-- > 0;) {
        TKept& kept = FKept[i];
        if (AReady[2 + 2 * i].revents)
            Discard(kept.output);
        if (AReady[1 + 2 * i].revents && Reaped(kept.pid))
            FKept.erase(FKept.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Keeper thread. Takes a bounded amount per call, so that a child that writes without a pause
// does not keep the others waiting.
void TChildKeeper::Discard(TUniqueFd& AOutput) {
    std::array<char, 16384> sink{};
    for (int round = 0; round < 16; ++round) {
        const ssize_t got = ::read(AOutput.Get(), sink.data(), sink.size());
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        // Every writer has gone, or reading fails: nothing more to take.
        AOutput.Reset();
        return;
    }
}

// Keeper thread.
bool TChildKeeper::Reaped(pid_t APid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(APid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

} // namespace

void KeepUnattached(pid_t APid, TUniqueFd APidFd, TUniqueFd AOutput, TUniqueFd AInput) {
    TChildKeeper::Instance().Keep(APid, std::move(APidFd), std::move(AOutput), std::move(AInput));
}

} // namespace dosprocess
