#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, so plain ints the handler can read without locks.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

void Install(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read in another thread must not fail because we were interrupted.
    action.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) and a reader of the output that has gone (SIGPIPE, as in
    // "veltrino-cli convert --json ... | head -1") would otherwise end the program on the spot,
    // leaving the recognizer running until its next write and the work folder behind.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    // Close-on-exec: the recognizer must not inherit the pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    FNotifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TStopSignals::Drain);
    Install(OnStopSignal);
}

TStopSignals::~TStopSignals() {
    Install(SIG_DFL);
    FNotifier.reset();
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (readEnd >= 0)
        ::close(readEnd);
    writeEnd = -1;
    readEnd = -1;
}

void TStopSignals::Drain() {
    char bytes[16];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    // A second signal while stopping asks for nothing more.
    if (FReceived)
        return;
    FReceived = true;
    emit stopRequested();
}
