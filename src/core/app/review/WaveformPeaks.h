#pragma once
// A media file's waveform at a glance: for every 10 ms of sound the lowest and the highest sample
// (channels mixed by taking the extremes of all). A PCM WAV file is read directly; anything else
// is decoded by ffmpeg into a low-rate stream on its standard output. Computing takes a while for
// a long file, so it runs on a worker thread (TPeaksLoader) and the result is kept in a cache
// folder, keyed by the file's path, size and time, so a second opening is instant.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

struct TWaveformPeaks {
    static constexpr int kBucketsPerSecond = 100;
    QList<qint16> Low; // per bucket
    QList<qint16> High;

    qsizetype Buckets() const { return Low.size(); }
    qint64 DurationMs() const { return Low.size() * 1000 / kBucketsPerSecond; }
    friend bool operator==(const TWaveformPeaks&, const TWaveformPeaks&) = default;
};

// Turns frames of samples at any rate into buckets.
class TPeakAccumulator {
public:
    TPeakAccumulator(int sampleRate, int channels);
    // Interleaved frames of channels samples each.
    void Add(const qint16* samples, qsizetype sampleCount);
    qint64 FramesSeen() const { return FFrames; }
    TWaveformPeaks Finish();

private:
    void Close();
    int FRate;
    int FChannels;
    qint64 FFrames = 0;
    qint64 FBucketEnd; // the first frame of the next bucket
    qint64 FBucket = 0;
    qint16 FLow = 0;
    qint16 FHigh = 0;
    bool FOpen = false;
    TWaveformPeaks FPeaks;
};

// The lowest and highest sample of any stretch, from halved copies of the peaks, so a column of a
// wide view costs a few steps however many buckets it covers.
class TPeakPyramid {
public:
    TPeakPyramid() = default;
    explicit TPeakPyramid(const TWaveformPeaks& peaks);
    qsizetype Buckets() const { return FLevels.empty() ? 0 : FLevels.front().Low.size(); }
    qint64 DurationMs() const { return FLevels.empty() ? 0 : FLevels.front().DurationMs(); }
    // The extremes of buckets [from, to) (clamped; at least one bucket when to <= from).
    std::pair<qint16, qint16> Range(qint64 from, qint64 to) const;

private:
    std::vector<TWaveformPeaks> FLevels; // level k: a bucket holds 2^k of the first level's
};

// Asked now and then while peaks are computed: true stops the computation.
using TStopQuery = std::function<bool()>;
// Called with the share done, 0..100.
using TProgressReport = std::function<void(int)>;

// The peaks of a media file, on the calling thread. ffmpeg is the program for files that are not
// PCM WAV ("" when there is none). Nothing, and why, when the file cannot be read or decoded or
// the computation was stopped.
std::optional<TWaveformPeaks> ComputePeaks(const QString& media, const QString& ffmpeg,
                                           const TStopQuery& stopped,
                                           const TProgressReport& progress, QString* problem);
// A PCM WAV file's peaks; nothing (and no problem) when the file is no PCM WAV.
std::optional<TWaveformPeaks> ReadWavPeaks(const QString& path, const TStopQuery& stopped,
                                           const TProgressReport& progress, QString* problem);

// Where the cache keeps a media file's peaks (the file's path, size and time make the name).
QString PeaksCachePath(const QString& cacheFolder, const QString& media);
std::optional<TWaveformPeaks> ReadPeaksCache(const QString& path);
bool WritePeaksCache(const QString& path, const TWaveformPeaks& peaks);
// Keeps the newest files of the cache folder, removing the others.
void PrunePeaksCache(const QString& cacheFolder, int keep);

// Computes one file's peaks, and the pyramid a view draws them from, on a thread of its own (a
// long file's pyramid takes a while to build, which the interface thread must not wait for). The
// signals arrive on the thread that owns the loader; destroying it stops the computation and
// waits for the thread.
class TPeaksLoader : public QObject {
    Q_OBJECT
public:
    explicit TPeaksLoader(QObject* parent = nullptr);
    ~TPeaksLoader() override;

    // From the cache when it holds the file, else computed and then kept there ("" cacheFolder:
    // no cache).
    void Start(const QString& media, const QString& cacheFolder, const QString& ffmpeg);
    bool IsRunning() const { return FThread.joinable() && !FDone; }
    const std::shared_ptr<const TWaveformPeaks>& Peaks() const { return FPeaks; }
    const std::shared_ptr<const TPeakPyramid>& Pyramid() const { return FPyramid; }

Q_SIGNALS:
    void progress(int percent);
    void finished(bool fromCache);
    void failed(const QString& reason);

private:
    void Stop();
    std::thread FThread;
    std::atomic<bool> FStop{false};
    bool FDone = false;
    std::shared_ptr<const TWaveformPeaks> FPeaks;
    std::shared_ptr<const TPeakPyramid> FPyramid;
};
