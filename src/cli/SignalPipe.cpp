/*
 * Turns POSIX signals into a Qt signal. A process-wide table maps each signal number to the pipe
 * that owns it, and the handler writes the number there as one byte. A QSocketNotifier on the read
 * end runs Drain in the event loop, which emits all the bytes read. Construction fills the table
 * and installs the handler; destruction undoes both before it closes the pipe.
 */
#include "cli/SignalPipe.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe each signal is written to, read by the handler without locks.
std::array<volatile sig_atomic_t, NSIG> writeEnds = [] {
    // Every slot starts at -1, the mark for a signal with no pipe; zero could not mean none, since
    // descriptor 0 is valid.
    std::array<volatile sig_atomic_t, NSIG> ends{};
    for (auto& end : ends)
        end = -1;
    return ends;
}();

extern "C" void OnSignal(int signal) {
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const char byte = char(signal);
    if (signal > 0 && signal < NSIG && writeEnds[signal] >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnds[signal], &byte, 1);
    errno = saved;
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read in another thread must not fail because we were interrupted.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TSignalPipe::TSignalPipe(std::initializer_list<int> ASignals, QObject* parent)
    : QObject(parent), FSignals(ASignals) {
    int fds[2];
    // Close-on-exec: the recognizer must not inherit the pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Reached only when pipe2 succeeded; on failure no handler is installed and arrived never
    // fires.
    FReadEnd = fds[0];
    FWriteEnd = fds[1];
    FNotifier = std::make_unique<QSocketNotifier>(FReadEnd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TSignalPipe::Drain);
    for (const int signal : FSignals) {
        writeEnds[signal] = FWriteEnd;
        Install(signal, OnSignal);
    }
}

TSignalPipe::~TSignalPipe() {
    // The default action and the -1 mark go back before the descriptors close, so a late signal
    // cannot write to a closed or reused descriptor.
    for (const int signal : FSignals) {
        Install(signal, SIG_DFL);
        writeEnds[signal] = -1;
    }
    FNotifier.reset();
    if (FWriteEnd >= 0)
        ::close(FWriteEnd);
    if (FReadEnd >= 0)
        ::close(FReadEnd);
}

void TSignalPipe::Drain() {
    QByteArray arrivedSignals;
    char bytes[16];
    ssize_t n = 0;
    // The read end is non-blocking, so the loop ends once the pipe is empty; the bytes keep their
    // arrival order.
    while ((n = ::read(FReadEnd, bytes, sizeof bytes)) > 0)
        arrivedSignals.append(bytes, n);
    if (!arrivedSignals.isEmpty())
        emit arrived(arrivedSignals);
}
