#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE as a Qt signal: the handler only writes a byte to a pipe (the
// one thing a signal handler may safely do), and a socket notifier on the pipe's other end brings
// the request into the event loop, where the engine can be stopped like the window's STOP button
// does.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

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
    void Drain();

    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FReceived = false;
};
