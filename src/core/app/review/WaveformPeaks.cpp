/*
 * Turns a media file into per-bucket low and high sample values for drawing a waveform, and caches
 * them on disk. TPeakAccumulator folds interleaved 16-bit samples into buckets at
 * kBucketsPerSecond. ComputePeaks feeds it from a WAV file read directly when possible, otherwise
 * from ffmpeg decoding the first audio stream to mono at kDecodeRate. TPeakPyramid halves the
 * buckets level by level, so a time range is answered from a few entries. TPeaksLoader runs cache
 * lookup, computation and cache write on a worker thread and hands the result to its own thread by
 * queued calls.
 */
#include "core/app/review/WaveformPeaks.h"

#include "core/app/media/MediaDecoding.h"
#include "core/platform/TextLines.h"
#include "core/process/ChildProcess.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <unistd.h>

// ---- Buckets -----------------------------------------------------------------------------

TPeakAccumulator::TPeakAccumulator(int sampleRate, int channels)
    : FRate(std::max(1, sampleRate)), FChannels(std::max(1, channels)),
      FBucketEnd(qint64(FRate) / TWaveformPeaks::kBucketsPerSecond) {
    // FBucketEnd counts frames from the start, not within a bucket. It is at least 1, so rates
    // below kBucketsPerSecond still close buckets.
    FBucketEnd = std::max<qint64>(1, FBucketEnd);
}

void TPeakAccumulator::Add(const qint16* samples, qsizetype sampleCount) {
    // Samples are interleaved, and every channel of a frame folds into the same bucket. A trailing
    // partial frame is dropped.
    qsizetype frames = sampleCount / FChannels;
    while (frames > 0) {
        // The frames that still belong to the open bucket, taken in one pass.
        const qsizetype take = qsizetype(std::min<qint64>(frames, FBucketEnd - FFrames));
        const qint16* end = samples + take * FChannels;
        // A bucket left open by the previous call continues from its running low and high; a new
        // one starts from the extremes.
        qint16 low = FOpen ? FLow : std::numeric_limits<qint16>::max();
        qint16 high = FOpen ? FHigh : std::numeric_limits<qint16>::min();
        for (const qint16* s = samples; s < end; ++s) {
            low = std::min(low, *s);
            high = std::max(high, *s);
        }
        FLow = low;
        FHigh = high;
        FOpen = true;
        FFrames += take;
        frames -= take;
        samples = end;
        if (FFrames >= FBucketEnd)
            Close();
    }
}

void TPeakAccumulator::Close() {
    FPeaks.Low.append(FOpen ? FLow : qint16(0));
    FPeaks.High.append(FOpen ? FHigh : qint16(0));
    FOpen = false;
    ++FBucket;
    // Each end comes from the bucket index times the rate, so rounding does not drift. Example: a
    // rate of 1000 at 3 buckets per second gives ends 333, 666, 1000 rather than 333, 666, 999.
    // The +1 keeps every bucket at least one frame wide.
    FBucketEnd =
        std::max(FBucketEnd + 1, (FBucket + 1) * qint64(FRate) / TWaveformPeaks::kBucketsPerSecond);
}

TWaveformPeaks TPeakAccumulator::Finish() {
    // A partly filled last bucket still counts. No samples at all give no buckets. FPeaks is moved
    // out, so the accumulator is spent afterwards.
    if (FOpen)
        Close();
    return std::move(FPeaks);
}

TPeakPyramid::TPeakPyramid(const TWaveformPeaks& peaks) {
    FLevels.push_back(peaks);
    // Level 0 is the input. With an odd count, the last entry pairs with itself. Example: 5
    // buckets give levels of 5, 3, 2 and 1. An empty input keeps only level 0.
    while (FLevels.back().Low.size() > 1) {
        const TWaveformPeaks& below = FLevels.back();
        const qsizetype count = below.Low.size();
        const qint16* belowLow = below.Low.constData();
        const qint16* belowHigh = below.High.constData();
        TWaveformPeaks level;
        const qsizetype n = (count + 1) / 2;
        level.Low.resize(n);
        level.High.resize(n);
        qint16* low = level.Low.data();
        qint16* high = level.High.data();
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype a = 2 * i;
            const qsizetype b = std::min(a + 1, count - 1);
            low[i] = std::min(belowLow[a], belowLow[b]);
            high[i] = std::max(belowHigh[a], belowHigh[b]);
        }
        FLevels.push_back(std::move(level));
    }
}

std::pair<qint16, qint16> TPeakPyramid::Range(qint64 from, qint64 to) const {
    const qsizetype count = Buckets();
    if (count == 0)
        return {0, 0};
    // The range is clamped so that at least one bucket is always read.
    from = std::clamp<qint64>(from, 0, count - 1);
    to = std::clamp<qint64>(to, from + 1, count);
    // The coarsest level whose buckets are no wider than the stretch: a few buckets cover it.
    size_t level = 0;
    // The level rises while the next level's width (2 << level buckets) still fits the stretch.
    // Example: 10 buckets stop at level 3, with entries 8 wide, so at most 3 entries are read.
    // Those coarse entries may also cover buckets just outside the stretch.
    while (level + 1 < FLevels.size() && (qint64(2) << level) <= to - from)
        ++level;
    const TWaveformPeaks& peaks = FLevels[level];
    const qint64 first = from >> level;
    const qint64 last = std::min<qint64>(peaks.Low.size(), ((to - 1) >> level) + 1);
    qint16 low = std::numeric_limits<qint16>::max();
    qint16 high = std::numeric_limits<qint16>::min();
    for (qint64 i = first; i < last; ++i) {
        low = std::min(low, peaks.Low[i]);
        high = std::max(high, peaks.High[i]);
    }
    return {low, high};
}

// ---- Reading a WAV file directly ---------------------------------------------------------

namespace {

quint16 le16(const char* p) {
    // Bytes are assembled explicitly, so the result is little-endian on any host.
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
quint32 le32(const char* p) {
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}

struct TWavLayout {
    int Coding = 0; // 1 integer PCM, 3 floating point
    int Channels = 0;
    int Rate = 0;
    int Bits = 0;
    qint64 DataOffset = 0;
    qint64 DataBytes = 0;
};

std::optional<TWavLayout> wavLayout(QFile& file) {
    char head[12];
    if (file.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    TWavLayout layout;
    bool format = false;
    // At most 64 chunks are looked at. A "data" chunk before any "fmt " chunk is refused.
    for (int chunks = 0; chunks < 64; ++chunks) {
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return std::nullopt;
        const quint32 size = le32(chunk + 4);
        const qint64 body = file.pos();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[40] = {};
            const qint64 got = file.read(fmt, std::min<qint64>(size, 40));
            if (got < 16)
                return std::nullopt;
            layout.Coding = le16(fmt);
            // With the extensible tag, the real coding is the first two bytes of the sub-format at
            // offset 24.
            if (layout.Coding == 0xFFFE && got >= 26)
                layout.Coding = le16(fmt + 24); // the extensible format's sub-format
            layout.Channels = le16(fmt + 2);
            layout.Rate = int(le32(fmt + 4));
            layout.Bits = le16(fmt + 14);
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            layout.DataOffset = body;
            // A size of "to the end" (a stream written to a pipe) or beyond it: what is there.
            layout.DataBytes = std::min<qint64>(size, file.size() - body);
            return layout;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one more byte.
        if (!file.seek(body + size + (size & 1)))
            return std::nullopt;
    }
    return std::nullopt;
}

bool readable(const TWavLayout& w) {
    const bool integer =
        w.Coding == 1 && (w.Bits == 8 || w.Bits == 16 || w.Bits == 24 || w.Bits == 32);
    const bool floating = w.Coding == 3 && w.Bits == 32;
    return (integer || floating) && w.Channels > 0 && w.Channels <= 64 && w.Rate > 0;
}

// Samples of any of the readable codings as 16-bit values.
void toSixteenBits(const TWavLayout& w, const char* bytes, qsizetype count, qint16* out) {
    const int width = w.Bits / 8;
    for (qsizetype i = 0; i < count; ++i) {
        const char* p = bytes + i * width;
        if (w.Coding == 3) {
            float f;
            std::memcpy(&f, p, 4);
            // Floats are clamped to [-1, 1] before scaling. 8-bit samples are unsigned around 128:
            // 0 becomes -32768 and 255 becomes 32512.
            out[i] = qint16(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        } else if (width == 1) {
            out[i] = qint16((int(quint8(p[0])) - 128) << 8);
        } else if (width == 2) {
            // Casting the unsigned value to qint16 reads it as two's complement.
            out[i] = qint16(le16(p));
        } else {
            // The high 16 bits of 24- and 32-bit samples.
            out[i] = qint16(le16(p + width - 2));
        }
    }
}

} // namespace

std::optional<TWaveformPeaks> ReadWavPeaks(const QString& path, const TStopQuery& stopped,
                                           const TProgressReport& progress, QString* problem) {
    QFile file(path);
    // Only an open failure sets problem. A file that is not a readable WAV returns nothing with
    // problem untouched, which ComputePeaks takes as a cue to try ffmpeg.
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    const std::optional<TWavLayout> layout = wavLayout(file);
    if (!layout || !readable(*layout) || !file.seek(layout->DataOffset))
        return std::nullopt;
    TPeakAccumulator peaks(layout->Rate, layout->Channels);
    const qint64 frameBytes = qint64(layout->Channels) * (layout->Bits / 8);
    // Blocks are about 1 MiB, rounded down to whole frames and never less than one frame, so a
    // full block never splits a frame.
    const qint64 blockBytes = std::max<qint64>(1, (1 << 20) / frameBytes) * frameBytes;
    QByteArray block(blockBytes, Qt::Uninitialized);
    QList<qint16> samples;
    const bool direct = layout->Coding == 1 && layout->Bits == 16;
    qint64 done = 0;
    int shown = -1;
    while (done < layout->DataBytes) {
        if (stopped && stopped())
            return std::nullopt;
        const qint64 want = std::min(blockBytes, layout->DataBytes - done);
        const qint64 got = file.read(block.data(), want);
        // A read that ends early stops the loop, and the buckets gathered so far are still
        // returned.
        if (got <= 0)
            break;
        const qsizetype count = qsizetype((got / frameBytes) * layout->Channels);
        if (direct) {
            // Little-endian 16-bit PCM is already what the buckets take.
            samples.resize(count);
            std::memcpy(samples.data(), block.constData(), size_t(count) * 2);
        } else {
            samples.resize(count);
            toSixteenBits(*layout, block.constData(), count, samples.data());
        }
        peaks.Add(samples.constData(), count);
        done += got;
        // Progress is reported only when the whole percentage changes.
        const int percent = int(done * 100 / std::max<qint64>(1, layout->DataBytes));
        if (progress && percent != shown)
            progress(shown = percent);
    }
    return peaks.Finish();
}

// ---- Decoding with ffmpeg ----------------------------------------------------------------

namespace {

// ffmpeg is asked for this rate, and the accumulator and progress use the same one.
constexpr int kDecodeRate = 8000;

std::optional<TWaveformPeaks> ffmpegPeaks(const QString& media, const QString& ffmpeg,
                                          const TStopQuery& stopped,
                                          const TProgressReport& progress, QString* problem) {
    QProcess decoder;
    decoder.setProgram(ffmpeg);
    // The "file:" prefix makes ffmpeg read the path as a local file. Only the first audio stream
    // is kept, and it is written to stdout as raw little-endian 16-bit mono.
    decoder.setArguments(
        {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
         QStringLiteral("-i"), QStringLiteral("file:") + media, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-vn"), QStringLiteral("-sn"),
         QStringLiteral("-dn"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
         QString::number(kDecodeRate), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("pipe:1")});
    EndWithParent(decoder);
    decoder.start(QIODevice::ReadOnly);
    if (!decoder.waitForStarted()) {
        *problem = QStringLiteral("ffmpeg could not be started: ") + decoder.errorString();
        return std::nullopt;
    }
    TPeakAccumulator peaks(kDecodeRate, 1);
    QByteArray pending;
    QByteArray errors;
    double seconds = 0;
    int shown = -1;
    // An odd trailing byte stays in pending until its partner arrives, so samples stay aligned.
    // stderr accumulates throughout, both for the duration and for the failure reason.
    const auto take = [&] {
        pending += decoder.readAllStandardOutput();
        const qsizetype whole = pending.size() / 2 * 2;
        peaks.Add(reinterpret_cast<const qint16*>(pending.constData()), whole / 2);
        pending.remove(0, whole);
        errors += decoder.readAllStandardError();
        if (seconds <= 0) {
            for (const QString& line : SplitTextLines(QString::fromLocal8Bit(errors)))
                if (const std::optional<double> duration = ParseFfmpegDuration(line))
                    seconds = *duration;
        }
        // Progress is capped at 99 while decoding; 100 is reported only after a clean exit.
        if (progress && seconds > 0) {
            const int percent =
                std::min(99, int(double(peaks.FramesSeen()) * 100 / (seconds * kDecodeRate)));
            if (percent != shown)
                progress(shown = percent);
        }
    };
    // Each wait is bounded at 100 ms, so a stop request is seen within about that long and the
    // decoder is killed.
    while (decoder.state() != QProcess::NotRunning) {
        if (stopped && stopped()) {
            decoder.kill();
            decoder.waitForFinished();
            return std::nullopt;
        }
        decoder.waitForReadyRead(100);
        take();
    }
    // A final pass drains whatever output arrived before the process ended.
    take();
    if (decoder.exitStatus() != QProcess::NormalExit || decoder.exitCode() != 0) {
        *problem = FfmpegFailureReason(SplitTextLines(QString::fromLocal8Bit(errors)));
        return std::nullopt;
    }
    if (progress)
        progress(100);
    return peaks.Finish();
}

} // namespace

std::optional<TWaveformPeaks> ComputePeaks(const QString& media, const QString& ffmpeg,
                                           const TStopQuery& stopped,
                                           const TProgressReport& progress, QString* problem) {
    if (!QFileInfo(media).isFile()) {
        *problem = QStringLiteral("the file is missing");
        return std::nullopt;
    }
    // problem is cleared so that a non-empty value after ReadWavPeaks means the file could not be
    // opened, not just that it is not a readable WAV.
    problem->clear();
    if (std::optional<TWaveformPeaks> wav = ReadWavPeaks(media, stopped, progress, problem))
        return wav;
    if (!problem->isEmpty())
        return std::nullopt;
    if (ffmpeg.isEmpty()) {
        *problem = QStringLiteral("showing it needs the ffmpeg program, which was not found");
        return std::nullopt;
    }
    return ffmpegPeaks(media, ffmpeg, stopped, progress, problem);
}

// ---- The cache ---------------------------------------------------------------------------

namespace {
constexpr char kCacheMagic[4] = {'V', 'W', 'P', 'K'};
constexpr quint32 kCacheVersion = 1;
} // namespace

QString PeaksCachePath(const QString& cacheFolder, const QString& media) {
    const QFileInfo info(media);
    // The name hashes the absolute path, size and modification time. A changed file gets a new
    // name, so an old entry is never read, only pruned.
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' +
                           QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return QDir(cacheFolder)
        .filePath(
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
            QStringLiteral(".peaks"));
}

std::optional<TWaveformPeaks> ReadPeaksCache(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    char magic[4];
    quint32 version = 0;
    quint32 rate = 0;
    quint64 count = 0;
    // The header is 4 magic bytes, version, buckets per second and a 64-bit count, 20 bytes in
    // all, followed by count lows and then count highs.
    if (in.readRawData(magic, 4) != 4 || std::memcmp(magic, kCacheMagic, 4) != 0)
        return std::nullopt;
    in >> version >> rate >> count;
    // A file from another version or bucket rate, or whose size does not match its count exactly,
    // is rejected.
    if (in.status() != QDataStream::Ok || version != kCacheVersion ||
        rate != quint32(TWaveformPeaks::kBucketsPerSecond) || file.size() != qint64(20 + count * 4))
        return std::nullopt;
    TWaveformPeaks peaks;
    peaks.Low.resize(qsizetype(count));
    peaks.High.resize(qsizetype(count));
    // The file was written on a machine of this byte order; 16-bit values as they lie.
    const qint64 bytes = qint64(count) * 2;
    if (file.read(reinterpret_cast<char*>(peaks.Low.data()), bytes) != bytes ||
        file.read(reinterpret_cast<char*>(peaks.High.data()), bytes) != bytes)
        return std::nullopt;
    return peaks;
}

bool WritePeaksCache(const QString& path, const TWaveformPeaks& peaks) {
    // QSaveFile writes to a temporary file and commit replaces the target in one step, so a reader
    // never sees a half-written cache.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(kCacheMagic, 4);
    out << kCacheVersion << quint32(TWaveformPeaks::kBucketsPerSecond) << quint64(peaks.Low.size());
    out.writeRawData(reinterpret_cast<const char*>(peaks.Low.constData()),
                     int(peaks.Low.size() * 2));
    out.writeRawData(reinterpret_cast<const char*>(peaks.High.constData()),
                     int(peaks.High.size() * 2));
    return out.status() == QDataStream::Ok && file.commit();
}

void PrunePeaksCache(const QString& cacheFolder, int keep) {
    const QFileInfoList files =
        QDir(cacheFolder).entryInfoList({QStringLiteral("*.peaks")}, QDir::Files, QDir::Time);
    for (qsizetype i = keep; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

// ---- The loader --------------------------------------------------------------------------

TPeaksLoader::TPeaksLoader(QObject* parent) : QObject(parent) {}

TPeaksLoader::~TPeaksLoader() {
    // Stop joins the worker, so the thread never outlives the loader.
    Stop();
}

void TPeaksLoader::Stop() {
    // Stop blocks until the worker returns, which happens once ComputePeaks sees the flag. The
    // flag is then cleared for the next Start.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    FStop = false;
}

void TPeaksLoader::Start(const QString& media, const QString& cacheFolder, const QString& ffmpeg) {
    // Any earlier worker is stopped and joined first, so only one runs and its result cannot
    // arrive after the reset.
    Stop();
    FDone = false;
    FPeaks.reset();
    FPyramid.reset();
    // Runs on the worker thread; reports reach the loader's thread as queued calls, which die
    // with the loader.
    FThread = std::thread([this, media, cacheFolder, ffmpeg] {
        const QString cache =
            cacheFolder.isEmpty() ? QString() : PeaksCachePath(cacheFolder, media);
        std::optional<TWaveformPeaks> peaks;
        if (!cache.isEmpty())
            peaks = ReadPeaksCache(cache);
        const bool fromCache = peaks.has_value();
        QString problem;
        if (!peaks) {
            peaks = ComputePeaks(
                media, ffmpeg, [this] { return FStop.load(); },
                [this](int percent) {
                    // Called on the worker thread; the signal itself is emitted on the loader's
                    // thread.
                    QMetaObject::invokeMethod(
                        this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
                },
                &problem);
            // Only freshly computed peaks are written, after which the cache is pruned to the 64
            // newest files.
            if (peaks && !cache.isEmpty()) {
                WritePeaksCache(cache, *peaks);
                PrunePeaksCache(cacheFolder, 64);
            }
        }
        // Stop is checked before and after building the pyramid, which may take a while, so a
        // stopped worker delivers nothing.
        if (FStop)
            return;
        auto shared = peaks ? std::make_shared<const TWaveformPeaks>(std::move(*peaks))
                            : std::shared_ptr<const TWaveformPeaks>();
        auto pyramid = shared ? std::make_shared<const TPeakPyramid>(*shared)
                              : std::shared_ptr<const TPeakPyramid>();
        if (FStop)
            return;
        // FDone, FPeaks and FPyramid are written only on the loader's thread. The const shared
        // pointers let that thread share the data without copying it.
        QMetaObject::invokeMethod(
            this,
            [this, shared, pyramid, fromCache, problem] {
                FDone = true;
                FPeaks = shared;
                FPyramid = pyramid;
                if (shared)
                    emit finished(fromCache);
                else
                    emit failed(problem);
            },
            Qt::QueuedConnection);
    });
}
