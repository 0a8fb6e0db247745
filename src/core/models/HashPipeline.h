#pragma once
// The SHA-1 of a stream of bytes, computed on a worker thread of its own, so that the thread that
// receives the bytes (the download) only copies them and goes on receiving. The bytes travel in a
// small pool of reusable blocks: the producer fills one, hands it to the worker and takes the next
// free one. It waits only when the worker is a whole pool behind, which bounds the memory, and
// nothing is allocated per piece.
//
// One producer thread calls addData, hex and reset; cancel may come from any thread. The worker
// starts with the first block, so a pipeline that is never fed costs no thread.

#include "core/models/Sha1.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class THashPipeline {
public:
    static constexpr qsizetype DefaultBlockSize = qsizetype(1) << 20;
    static constexpr int DefaultBlockCount = 4;

    explicit THashPipeline(qsizetype blockSize = DefaultBlockSize,
                           int blockCount = DefaultBlockCount, THashKind kind = THashKind::Sha1);
    // Producer thread (or any thread once the producer is done): stops the worker after the block
    // it is hashing, drops the queued ones and joins it.
    ~THashPipeline();
    THashPipeline(const THashPipeline&) = delete;
    THashPipeline& operator=(const THashPipeline&) = delete;

    // Producer thread: copies the bytes into the pool and returns; waits only for a free block.
    // False once cancelled (the bytes are then dropped).
    bool addData(QByteArrayView bytes);
    // Producer thread: waits until every byte added so far is hashed and returns their SHA-1 in
    // lower-case hex (or the SHA-256, as constructed); more bytes may follow. Empty once
    // cancelled.
    QString hex();
    // Producer thread: forgets the bytes added so far and starts a new digest. Waits at most for
    // the block the worker is hashing.
    void reset();
    // Any thread: ends the work for good. Waits in addData and hex return at once, the worker
    // stops after the block in hand, and every later call does nothing.
    void cancel();
    bool cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

private:
    struct TBlock {
        std::unique_ptr<char[]> Data;
        qsizetype Used = 0;
    };

    // Producer thread: makes FCurrent a free block, starting the worker on first use.
    bool takeFreeBlock();
    // Producer thread: queues FCurrent for the worker.
    void submitCurrent();
    // Worker thread: hashes queued blocks in order until cancelled or stopped.
    void work(const std::stop_token& stop);

    const qsizetype FBlockSize;
    const int FBlockCount;
    TBlock FCurrent; // producer thread only: the block being filled

    // Shared, under FMutex. FHash belongs to the worker while FBusy, else to whoever holds the
    // lock with nothing queued.
    mutable std::mutex FMutex;
    std::condition_variable_any FToWorker;
    std::condition_variable FToProducer;
    std::vector<TBlock> FFree;
    std::deque<TBlock> FQueued;
    bool FBusy = false;
    bool FStarted = false;
    std::atomic<bool> FCancelled{false};
    TSha1 FHash;

    // Last, so that it is joined before anything it uses is destroyed.
    std::jthread FWorker;
};
