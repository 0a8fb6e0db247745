#include "cli/StopSignals.h"

#include <csignal>

// A closed terminal (SIGHUP) and a reader of the output that has gone (SIGPIPE, as in
// "veltrino-cli convert --json ... | head -1") would otherwise end the program on the spot, leaving
// the recognizer running until its next write and the work folder behind.
TStopSignals::TStopSignals(QObject* parent)
    : QObject(parent), FPipe({SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    connect(&FPipe, &TSignalPipe::arrived, this, [this] {
        // A second signal while stopping asks for nothing more.
        if (FReceived)
            return;
        FReceived = true;
        emit stopRequested();
    });
}

TStopSignals::~TStopSignals() = default;
