#include "cli/PauseSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, so a plain int the handler can read without locks.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void OnPauseSignal(int signal) {
    const int saved = errno;
    const char byte = signal == SIGTSTP ? 'T' : 'C';
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

void Install(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTSTP, SIGCONT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TPauseSignals::TPauseSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    // Close-on-exec: the recognizer must not inherit the pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    FNotifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TPauseSignals::Drain);
    Install(OnPauseSignal);
}

TPauseSignals::~TPauseSignals() {
    Install(SIG_DFL);
    FNotifier.reset();
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (readEnd >= 0)
        ::close(readEnd);
    writeEnd = -1;
    readEnd = -1;
}

void TPauseSignals::StopSelf() {
    ::kill(::getpid(), SIGSTOP);
}

void TPauseSignals::Drain() {
    // Only the last signal of a batch counts: a stop already followed by its continue must not
    // stop this process with nobody left to continue it.
    char last = 0;
    char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(readEnd, bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 'T')
        emit pauseRequested();
    else if (last == 'C')
        emit resumeRequested();
}
