#include "core/process/RunLink.h"

#include "core/process/DosCommand.h"

#include <iterator>

std::mutex TRunLink::FLock;

bool TRunLink::Queue(std::function<void()> ACall) {
    const std::lock_guard lock(FLock);
    // Later output must not join a batch queued before this call.
    FOpenBatch.reset();
    if (FDetached)
        return false;
    // Taking the lock on arrival, before touching the call, pairs with the release after
    // posting: thread checkers then see the hand-over that Qt's own queue performs out of their
    // sight.
    QMetaObject::invokeMethod(
        FOwner,
        [self = shared_from_this(), call = std::move(ACall)]() mutable {
            { const std::lock_guard lock(FLock); }
            self->Deliver(std::move(call));
        },
        Qt::QueuedConnection);
    return true;
}

bool TRunLink::QueueOutput(std::shared_ptr<TOutputBatch> ABatch,
                           std::function<void(const TOutputBatch&)> ADeliver) {
    const std::lock_guard lock(FLock);
    if (FDetached)
        return false;
    if (FOpenBatch) {
        std::move(ABatch->ops.begin(), ABatch->ops.end(), std::back_inserter(FOpenBatch->ops));
        std::move(ABatch->texts.begin(), ABatch->texts.end(),
                  std::back_inserter(FOpenBatch->texts));
        FOpenBatch->chars += ABatch->chars;
        return true;
    }
    FOpenBatch = ABatch;
    QMetaObject::invokeMethod(
        FOwner,
        [self = shared_from_this(), batch = std::move(ABatch), deliver = std::move(ADeliver)] {
            {
                const std::lock_guard arrival(FLock);
                if (self->FOpenBatch == batch)
                    self->FOpenBatch.reset();
            }
            self->Deliver([batch, deliver] { deliver(*batch); });
        },
        Qt::QueuedConnection);
    return true;
}

void TRunLink::Deliver(std::function<void()> ACall) {
    FInbox.push_back(std::move(ACall));
    // A handler that runs the event loop itself (processEvents) must not have later calls of the
    // run overtake the rest of the current one: they wait in the inbox for the outer delivery.
    if (FDelivering)
        return;
    FDelivering = true;
    while (!FInbox.empty()) {
        // A handler may have destroyed the component: nothing more may reach it.
        if (Detached()) {
            FInbox.clear();
            break;
        }
        const std::function<void()> call = std::move(FInbox.front());
        FInbox.pop_front();
        call();
    }
    FDelivering = false;
}

bool TRunLink::Synchronize(std::function<void()> ACall) {
    auto done = std::make_shared<bool>(false);
    auto self = shared_from_this();
    const bool queued = Queue([self, done, call = std::move(ACall)] {
        call();
        {
            const std::lock_guard lock(FLock);
            *done = true;
        }
        self->FDone.notify_all();
    });
    if (!queued)
        return false;
    std::unique_lock lock(FLock);
    FDone.wait(lock, [&] { return *done || FDetached; });
    return *done;
}

void TRunLink::Detach() {
    {
        const std::lock_guard lock(FLock);
        FDetached = true;
    }
    FDone.notify_all();
}

bool TRunLink::Detached() {
    const std::lock_guard lock(FLock);
    return FDetached;
}
