#pragma once
// The audio length of media files, for the time-left figures before the recognizer names it. A
// WAV file's header answers directly; anything else is asked of ffprobe, with a bounded wait.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace mediaduration {

// The longest ffprobe may take for one file; it is killed after that.
inline constexpr int ProbeTimeoutMs = 10000;
// How often a running ffprobe's caller looks whether it should stop.
inline constexpr int StopPollMs = 50;

} // namespace mediaduration

// How MediaDurationSeconds asks ffprobe.
struct TDurationQuery {
    // The program; empty: "ffprobe" found on the search path.
    QString Prober;
    int TimeoutMs = mediaduration::ProbeTimeoutMs;
    // Asked while ffprobe runs; true kills it and gives 0. Called on the calling thread.
    std::function<bool()> Stopped;
};

// The audio length in seconds; 0 when unknown (no such regular file, no header, no ffprobe, an
// answer that is not a positive number, the time limit). Any thread; it blocks until known.
// RIFF/RF64 WAVE files with PCM, floating-point, A-law or mu-law samples (plain or extensible
// format) are measured from their header: data bytes over bytes per second, the bytes actually
// present when the data chunk claims more. Everything else, WAVE files of other codings too, is
// measured by ffprobe's "format=duration".
double MediaDurationSeconds(const QString& path);
double MediaDurationSeconds(const QString& path, const TDurationQuery& query);

// Measures files one after another on a thread of its own and reports each length on the thread
// that owns the object. Create, use and destroy it on that thread (it needs an event loop).
class TDurationProbe : public QObject {
    Q_OBJECT
public:
    struct TItem {
        quint64 Id;
        QString Path;
    };

    // prober: as TDurationQuery::Prober.
    explicit TDurationProbe(QObject* parent = nullptr, const QString& prober = QString());
    // Stops the work (killing a running ffprobe) and waits for the thread; nothing is reported
    // after this, not even what was measured and not yet delivered.
    ~TDurationProbe() override;

    // Owner's thread: measures these files after any asked for before.
    void Probe(const QList<TItem>& items);
    // Owner's thread: forgets every file asked for; none of them is reported after this call.
    void Cancel();
    // Owner's thread: the files with ids up to this one that still wait are not measured (nor
    // reported); one being measured now may still be reported. A caller that moves through its
    // list faster than the files are measured keeps the waiting files within what is ahead.
    void ForgetThrough(quint64 id);
    // Owner's thread: files asked for and not reported yet.
    int Pending() const { return FPending; }

Q_SIGNALS:
    // Owner's thread: a file's length in seconds, 0 when unknown; once per file asked for, in
    // the order asked.
    void durationKnown(quint64 id, double seconds);
    // Owner's thread: every file asked for is reported.
    void allKnown();

private:
    struct TJob {
        quint64 Generation;
        TItem Item;
    };

    // Worker thread: the loop that takes jobs until the object goes.
    void Work();
    // Owner's thread: hands a result on unless it was cancelled meanwhile.
    void Deliver(quint64 generation, quint64 id, double seconds);

    const QString FProber;
    // Shared by both threads, under FMutex.
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;
    // Read by the worker while ffprobe runs, hence atomic.
    std::atomic<bool> FStopping{false};
    std::atomic<quint64> FGeneration{0};
    // Owner's thread only.
    int FPending = 0;
    std::unique_ptr<QThread> FThread;
};
