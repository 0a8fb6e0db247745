#pragma once
// Ctrl-Z (SIGTSTP) and fg (SIGCONT) for a conversion run. The recognizer runs in a session of its
// own, so the terminal's stop never reaches it: on SIGTSTP the run is paused (its program held
// with SIGSTOP), and only then does veltrino-cli stop itself, so that the shell gets its prompt
// back as with any other program. SIGCONT (fg, bg, kill -CONT) lets the held program go on.
// The signals arrive through a TSignalPipe, in the event loop.

#include "cli/SignalPipe.h"

#include <QObject>

class TPauseSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time. The destructor restores the defaults.
    explicit TPauseSignals(QObject* parent = nullptr);
    ~TPauseSignals() override;
    TPauseSignals(const TPauseSignals&) = delete;
    TPauseSignals& operator=(const TPauseSignals&) = delete;

    // This process stops itself (SIGSTOP) as the default action of SIGTSTP would have; it
    // returns once it is continued.
    static void StopSelf();

Q_SIGNALS:
    // SIGTSTP arrived, with no SIGCONT after it in the same batch.
    void pauseRequested();
    // SIGCONT arrived after the last SIGTSTP.
    void resumeRequested();

private:
    TSignalPipe FPipe;
};
