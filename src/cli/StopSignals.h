#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE as a Qt signal (through a TSignalPipe): in the event loop the
// engine can be stopped like the window's STOP button does.

#include "cli/SignalPipe.h"

#include <QObject>

class TStopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time. The destructor restores the defaults.
    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Whether a stop signal has arrived.
    bool Received() const { return FReceived; }

Q_SIGNALS:
    void stopRequested();

private:
    TSignalPipe FPipe;
    bool FReceived = false;
};
