#include "core/models/HashPipeline.h"

#include <algorithm>
#include <cstring>

THashPipeline::THashPipeline(qsizetype blockSize, int blockCount, THashKind kind)
    : FBlockSize(std::max<qsizetype>(1, blockSize)), FBlockCount(std::max(1, blockCount)),
      FHash(kind) {}

THashPipeline::~THashPipeline() {
    // FWorker's own destructor asks it to stop and joins it; cancelling first also releases a
    // producer that might still wait on another thread.
    cancel();
}

bool THashPipeline::addData(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        if (cancelled())
            return false;
        if (!FCurrent.Data && !takeFreeBlock())
            return false;
        const qsizetype n = std::min(bytes.size(), FBlockSize - FCurrent.Used);
        std::memcpy(FCurrent.Data.get() + FCurrent.Used, bytes.data(), size_t(n));
        FCurrent.Used += n;
        bytes = bytes.sliced(n);
        if (FCurrent.Used == FBlockSize)
            submitCurrent();
    }
    return !cancelled();
}

QString THashPipeline::hex() {
    if (FCurrent.Used > 0)
        submitCurrent();
    std::unique_lock lock(FMutex);
    FToProducer.wait(lock, [this] { return cancelled() || (FQueued.empty() && !FBusy); });
    return cancelled() ? QString() : FHash.hex();
}

void THashPipeline::reset() {
    FCurrent.Used = 0;
    std::unique_lock lock(FMutex);
    // What is queued is dropped unread; the block in the worker's hands is awaited, as the
    // digest is its while it hashes.
    while (!FQueued.empty()) {
        FQueued.front().Used = 0;
        FFree.push_back(std::move(FQueued.front()));
        FQueued.pop_front();
    }
    FToProducer.wait(lock, [this] { return !FBusy; });
    FHash.reset();
}

void THashPipeline::cancel() {
    {
        // Set under the lock so that no waiter can miss it between its check and its sleep.
        const std::lock_guard lock(FMutex);
        FCancelled.store(true);
    }
    FToWorker.notify_all();
    FToProducer.notify_all();
}

bool THashPipeline::takeFreeBlock() {
    std::unique_lock lock(FMutex);
    if (!FStarted) {
        // The pool and the worker come with the first bytes.
        FStarted = true;
        FFree.reserve(size_t(FBlockCount));
        for (int i = 0; i < FBlockCount; ++i)
            FFree.push_back({std::make_unique_for_overwrite<char[]>(size_t(FBlockSize)), 0});
        FWorker = std::jthread([this](const std::stop_token& stop) { work(stop); });
    }
    FToProducer.wait(lock, [this] { return cancelled() || !FFree.empty(); });
    if (cancelled())
        return false;
    FCurrent = std::move(FFree.back());
    FFree.pop_back();
    return true;
}

void THashPipeline::submitCurrent() {
    {
        const std::lock_guard lock(FMutex);
        FQueued.push_back(std::move(FCurrent));
    }
    FCurrent = {};
    FToWorker.notify_one();
}

void THashPipeline::work(const std::stop_token& stop) {
    std::unique_lock lock(FMutex);
    for (;;) {
        FToWorker.wait(lock, stop, [this] { return cancelled() || !FQueued.empty(); });
        if (stop.stop_requested() || cancelled())
            return;
        TBlock block = std::move(FQueued.front());
        FQueued.pop_front();
        FBusy = true;
        lock.unlock();
        FHash.addData(QByteArrayView(block.Data.get(), block.Used));
        block.Used = 0;
        lock.lock();
        FFree.push_back(std::move(block));
        FBusy = false;
        FToProducer.notify_all();
    }
}
