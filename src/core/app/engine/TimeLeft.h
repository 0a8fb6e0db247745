#pragma once
// The time left of a conversion run: for the file being recognised and for the whole run. The
// estimator keeps no clock of its own; every call carries the caller's time in milliseconds, so
// the window, veltrino-cli and the tests drive it alike. All of it runs on the caller's thread.
//
// The file estimate comes from the file's own progress: a least-squares line of audio done over
// wall time, recent reports weighing more (SpeedMemoryMs), gives the speed; the time left is the
// audio still to do at that speed, counted from the last report. Fitting the slope rather than
// dividing audio by time keeps the start-up cost of each recognizer (loading the model) out of
// the speed, so the figure is right from the first reports on.
//
// The run estimate adds, for each file still to come, the run's per-file start-up cost plus its
// audio at the run's speed (both measured over the finished files and the current one). A file
// of unknown duration is counted at the average known duration, and RunIsApproximate() says so;
// the window can then mark the figure (for example with "~").
//
// Both figures count down between reports. A report may lower a figure at once, and raise it
// by up to SmallRiseMs. A larger rise is made only when the reports have asked for it for
// RiseIntervalMs, and then by MaxRiseMs at most: whisper-cli reports a window's segments
// together when the window is done, and the first of them look slower than the last, which
// comes milliseconds later. While a figure is held below what the reports say, it counts down at
// HeldCountdownRate, so it catches up without a jump. A file's figure first appears no higher
// than the run's figure at that moment, for the same reason. Only a change of the work itself
// (another list of files to come, a duration learnt) moves a figure past these limits.

#include <QList>
#include <QString>

#include <optional>

namespace timeleft {

// The file estimate is shown once this share of the file's audio is done ...
inline constexpr double MinShareDone = 0.05;
// ... after at least this many progress reports ...
inline constexpr int MinReports = 2;
// ... at least this long after the file started ...
inline constexpr qint64 MinElapsedMs = 1500;
// ... and once the reports span this much time: whisper-cli reports the segments of a 30-second
// window all at once, and one such burst says nothing about the speed.
inline constexpr qint64 MinSpanMs = 1000;
// Reports this much older than the newest weigh 1/e as much in the speed.
inline constexpr double SpeedMemoryMs = 60000.0;
// Reports closer together than this are one burst (a window's segments), as long as the burst
// has not lasted BurstMaxMs.
inline constexpr qint64 BurstGapMs = 200;
inline constexpr qint64 BurstMaxMs = 1000;
// A rise up to this is shown at once: it is rounding, not news.
inline constexpr qint64 SmallRiseMs = 500;
// The most a figure may rise at one report ...
inline constexpr qint64 MaxRiseMs = 3000;
// ... once the reports have asked for a rise for this long (it is also the least time between
// two rises).
inline constexpr qint64 RiseIntervalMs = 1000;
// How fast a figure held back by these limits counts down (milliseconds per millisecond).
inline constexpr double HeldCountdownRate = 0.25;

} // namespace timeleft

// The files after the current one, as the run figure counts them: how many, and the audio of
// those whose duration is known. A run of 100,000 files keeps these sums up to date as files
// start and durations arrive instead of walking the list.
struct TWorkToCome {
    int Files = 0;
    int Known = 0;           // files of known duration
    double KnownSeconds = 0; // their audio
    double FirstSeconds = 0; // the next file's duration, <= 0 when unknown

    void Add(double seconds);
    static TWorkToCome Of(const QList<double>& seconds);
    // The same files, or the same without the next one (it has started): the same work.
    bool SameWorkAs(const TWorkToCome& before) const;
};

class TTimeLeft {
public:
    // Forgets everything: a new run starts.
    void StartRun(qint64 nowMs);
    // The audio durations of the files after the current one, in the order they will run; a
    // value <= 0 is unknown. Call it after each StartFile, and when the list changes. A list
    // that only lost its first file (the one that just started) is the same work: the run
    // figure then keeps its limits; any other list moves the figure at once.
    void SetRemainingDurations(const QList<double>& secondsOfFilesToCome);
    // The same, from the sums of the files to come.
    void SetRemainingWork(const TWorkToCome& work);
    // The recognizer starts on a file; durationSec <= 0 when not known yet. A file still running
    // counts as finished with the audio it has done. The run figure waits for the new list.
    void StartFile(double durationSec, qint64 nowMs);
    // The current file's duration became known (the recognizer's duration line); both figures
    // move at once.
    void SetFileDuration(double durationSec);
    // The recognizer has done audioSecDone seconds of the current file (a segment's end).
    void FileProgress(double audioSecDone, qint64 nowMs);
    // The current file is finished; its audio and time join the run's measurements.
    void FileDone(qint64 nowMs);

    // The current file's time left; nothing until its progress is steady (see timeleft::).
    std::optional<qint64> FileLeftMs(qint64 nowMs) const;
    // The run's time left, never less than the file's; nothing until a speed is known (the
    // current file is steady, or a file has finished).
    std::optional<qint64> RunLeftMs(qint64 nowMs) const;
    // True when the run figure counts a file of unknown duration at the average duration.
    bool RunIsApproximate() const;

    // "m:ss" below an hour, "h:mm:ss" from there; partial seconds round up, so "0:00" means done.
    static QString Format(qint64 ms);

private:
    // A least-squares line through (time, audio done), older points fading out. A burst of
    // reports (one window's segments) is one point: its last report, the audio the window
    // really reached; its first reports alone would make the speed look lower than it is.
    class TSpeedFit {
    public:
        void Add(qint64 timeMs, double audioSec);
        // Audio seconds per wall millisecond; nothing while the points cannot tell.
        std::optional<double> Slope() const;
        qint64 SpanMs() const { return FPendingMs - FFirstMs; }

    private:
        struct TSums {
            int Count = 0;
            qint64 LastMs = 0;
            double Weight = 0, T = 0, A = 0, TT = 0, TA = 0;
            void Add(double t, qint64 timeMs, double audioSec);
        };
        TSums FSums; // the points before the newest burst
        bool FPending = false;
        qint64 FFirstMs = 0;
        qint64 FBurstStartMs = 0;
        qint64 FPendingMs = 0; // the newest burst's last report
        double FPendingSec = 0;
    };

    // A shown figure: a value at a moment, counting down from there.
    class TCountdown {
    public:
        std::optional<qint64> At(qint64 nowMs) const;
        bool Shown() const { return FShown; }
        // Shows rawMs at nowMs; with limitRise, a rise follows the rules above.
        void Show(double rawMs, qint64 nowMs, bool limitRise);
        // Stands for a figure shown before, so that the first Show is limited against it.
        void Seed(double valueMs, qint64 nowMs);
        void Hide() { *this = TCountdown(); }

    private:
        double ValueAt(qint64 nowMs) const;
        void Hold(double valueMs, qint64 nowMs);
        bool FShown = false;
        double FValueMs = 0;
        qint64 FAtMs = 0;
        double FRate = 1.0;
        std::optional<qint64> FRiseSinceMs; // reports have asked for a rise since
    };

    struct TFinishedFile {
        double AudioSec;
        qint64 WallMs;
        std::optional<double> StartupMs; // known when the file's speed was measured
    };

    // The run's measurements: speed in audio seconds per wall millisecond, start-up per file.
    struct TRunModel {
        double Speed;
        double StartupMs;
    };

    bool FileSteady() const;
    // The moment the current file is expected to end, from its own speed.
    std::optional<double> FileEndMs() const;
    std::optional<double> CurrentStartupMs() const;
    std::optional<TRunModel> RunModel() const;
    std::optional<double> AverageKnownDuration() const;
    std::optional<double> RunRawLeftMs(qint64 nowMs) const;
    void FinishCurrent(qint64 nowMs, double audioSec);
    void AddFinished(const TFinishedFile& file);
    void ShowFile(qint64 nowMs, bool limitRise);
    void ShowRun(qint64 nowMs, bool limitRise);
    void Touch(qint64 nowMs);

    // The finished files, kept in sums so that a run of 100,000 files keeps a record of bounded
    // size. A file whose start-up was measured adds fixed amounts. The others' work is their wall
    // time beyond the average start-up, which moves as files finish: the latest
    // UnmeasuredKept of them are kept one by one, older ones are folded into sums whose work is
    // reckoned with the start-up of the moment.
    struct TFinishedSums {
        int Startups = 0; // files whose start-up was measured
        double StartupMs = 0;
        double MeasuredAudioSec = 0; // of the measured files with audio and work
        double MeasuredWorkMs = 0;
        int AudioFiles = 0; // every file with audio, for the average duration
        double AudioSec = 0;
        int FoldedFiles = 0; // unmeasured files folded, with audio
        double FoldedAudioSec = 0;
        double FoldedWallMs = 0;
    };
    static constexpr qsizetype UnmeasuredKept = 256;

    // The run.
    TWorkToCome FToCome;
    TFinishedSums FFinished;
    QList<TFinishedFile> FUnmeasured; // the latest finished files without a measured start-up
    TCountdown FRunShown;
    qint64 FLastEventMs = 0;

    // The current file.
    bool FActive = false;
    double FDurationSec = 0;
    qint64 FFileStartMs = 0;
    double FDoneSec = 0;
    int FReports = 0;
    qint64 FLastReportMs = 0;
    TSpeedFit FFit;
    TCountdown FFileShown;
};
