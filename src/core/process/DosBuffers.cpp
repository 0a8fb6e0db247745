/*
 * Implements the pieces the process runner shares between threads. Each TEvent is an eventfd whose
 * counter poll() reports as readable while it is nonzero. TSyncString and TInputLines guard their
 * text and list with a recursive mutex; TInputLines signals its event on every Add so a worker
 * polling the handle wakes up. TProcessTimer drives a QTimer on the enabling thread's event loop,
 * and each tick bumps both atomic counters and signals its event for the worker.
 */
#include "core/process/DosBuffers.h"

#include "core/process/DosErrors.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

TEvent::TEvent(Mode AMode) : FMode(AMode) {
    // EFD_NONBLOCK makes a write to a full counter fail with EAGAIN instead of blocking. It also
    // lets Consume return at once when nothing is signalled.
    FFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FFd < 0)
        throw EOSError(QString::fromLocal8Bit(std::strerror(errno)));
}

TEvent::~TEvent() {
    if (FFd >= 0)
        ::close(FFd);
}

void TEvent::SetEvent() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is already signalled, which is all a waiter needs.
    while (::write(FFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TEvent::Consume() {
    if (FMode == ManualReset)
        return;
    std::uint64_t value = 0;
    // Reading an eventfd returns its whole count and resets it to zero, so several SetEvent calls
    // before one Consume leave nothing behind.
    while (::read(FFd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool TEvent::IsSet() const {
    pollfd p{FFd, POLLIN, 0};
    // A zero timeout makes poll only look; nothing is read, so the signal stays.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool TSyncString::Add(const QString& AValue) {
    const std::lock_guard lock(FLock);
    const bool wasEmpty = FValue.isEmpty();
    FValue += AValue;
    return wasEmpty;
}

void TSyncString::Delete(int APos, int ACount) {
    const std::lock_guard lock(FLock);
    // QString::remove counts from 0, so APos 1 with ACount 3 removes the first three characters.
    FValue.remove(APos - 1, ACount);
}

int TSyncString::Length() const {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FValue.size());
}

bool TSyncString::HasLineEnd() const {
    const std::lock_guard lock(FLock);
    return std::any_of(FValue.cbegin(), FValue.cend(),
                       [](QChar c) { return c == u'\r' || c == u'\n'; });
}

QString TSyncString::Value() const {
    const std::lock_guard lock(FLock);
    return FValue;
}

void TSyncString::SetValue(const QString& AValue) {
    const std::lock_guard lock(FLock);
    FValue = AValue;
}

QString TSyncString::Take() {
    const std::lock_guard lock(FLock);
    return std::exchange(FValue, QString());
}

TInputLines::TInputLines() = default;

int TInputLines::Add(const QString& AValue) {
    int index = 0;
    {
        const std::lock_guard lock(FLock);
        FList.append(AValue);
        // The index is taken under the same lock as the append, so a concurrent Add or Delete
        // cannot shift it first.
        index = static_cast<int>(FList.size()) - 1;
    }
    FEvent.SetEvent();
    return index;
}

int TInputLines::Count() const {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FList.size());
}

void TInputLines::Delete(int AIndex) {
    const std::lock_guard lock(FLock);
    FList.removeAt(AIndex);
}

QString TInputLines::Strings(int AIndex) const {
    const std::lock_guard lock(FLock);
    return FList.at(AIndex);
}

void TInputLines::SetStrings(int AIndex, const QString& AValue) {
    const std::lock_guard lock(FLock);
    FList[AIndex] = AValue;
}

QStringList& TInputLines::LockList() {
    FLock.lock();
    return FList;
}

void TInputLines::UnlockList() {
    FLock.unlock();
}

TProcessTimer::TProcessTimer() = default;

TProcessTimer::~TProcessTimer() {
    if (FTimer)
        FTimer->stop();
}

void TProcessTimer::SetEnabled(bool AValue) {
    // Returning early keeps a running timer from being restarted, which would reset its one-second
    // phase.
    if (AValue == FEnabled)
        return;
    if (AValue) {
        // Without an event loop on this thread the tick would never come and the time limits
        // would silently never fire.
        if (!QAbstractEventDispatcher::instance())
            throw EProcessTimer(QStringLiteral("could not start timer"));
        if (!FTimer) {
            // Created lazily, the QTimer belongs to the thread that first enables it, and its
            // ticks come from that thread's event loop.
            FTimer = std::make_unique<QTimer>();
            FTimer->setInterval(1000);
            QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
        }
        FEnabled = true;
        FTimer->start();
    } else {
        FEnabled = false;
        // Reached only when FEnabled was true, so FTimer already exists.
        FTimer->stop();
    }
}

void TProcessTimer::Beginning() {
    FSinceBeginning.store(0);
    FSinceLastOutput.store(0);
    // If the timer is already enabled, it keeps its phase, so the first tick after Beginning may
    // come in under a second.
    SetEnabled(true);
}

void TProcessTimer::Tick() {
    FSinceBeginning.fetch_add(1);
    FSinceLastOutput.fetch_add(1);
    // Signalled after both counters have advanced, so a woken waiter reads the new counts.
    FEvent.SetEvent();
}
