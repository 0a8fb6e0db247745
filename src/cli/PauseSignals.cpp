#include "cli/PauseSignals.h"

#include <csignal>

#include <unistd.h>

TPauseSignals::TPauseSignals(QObject* parent) : QObject(parent), FPipe({SIGTSTP, SIGCONT}) {
    connect(&FPipe, &TSignalPipe::arrived, this, [this](const QByteArray& ASignals) {
        // Only the last signal of a batch counts: a stop already followed by its continue must
        // not stop this process with nobody left to continue it.
        if (ASignals.back() == char(SIGTSTP))
            emit pauseRequested();
        else if (ASignals.back() == char(SIGCONT))
            emit resumeRequested();
    });
}

TPauseSignals::~TPauseSignals() = default;

void TPauseSignals::StopSelf() {
    ::kill(::getpid(), SIGSTOP);
}
