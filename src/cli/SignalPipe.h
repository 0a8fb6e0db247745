#pragma once
// Signals as a Qt signal: the handler only writes the signal's number to a pipe (the one thing a
// signal handler may safely do), and a socket notifier on the pipe's other end brings it into the
// event loop. Each signal belongs to one pipe at a time; the destructor restores the defaults.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>
#include <vector>

class TSignalPipe : public QObject {
    Q_OBJECT
public:
    explicit TSignalPipe(std::initializer_list<int> ASignals, QObject* parent = nullptr);
    ~TSignalPipe() override;
    TSignalPipe(const TSignalPipe&) = delete;
    TSignalPipe& operator=(const TSignalPipe&) = delete;

Q_SIGNALS:
    // The signals that arrived since the last time, in order, one byte each.
    void arrived(const QByteArray& ASignals);

private:
    void Drain();

    std::vector<int> FSignals;
    int FReadEnd = -1;
    int FWriteEnd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
