#include "core/app/media/MediaDuration.h"

#include "core/app/media/ProgramPath.h"
#include "core/platform/PathBytes.h"
#include "core/process/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace mediaduration;

namespace {

// A header with more chunks than this before its data is not worth reading further.
constexpr int MaxChunks = 4096;
// How long a killed ffprobe may take to go.
constexpr int KillWaitMs = 5000;
// The data chunk size meaning "to the end" (files written to a pipe; RF64 files name the real
// size in their "ds64" chunk).
constexpr quint32 UnknownSize = 0xFFFFFFFFu;

// WAVE format codes whose byte rate is exact.
constexpr quint16 CodingPcm = 1;
constexpr quint16 CodingFloat = 3;
constexpr quint16 CodingALaw = 6;
constexpr quint16 CodingMuLaw = 7;
constexpr quint16 CodingExtensible = 0xFFFE;

quint16 le16(const char* p) {
    const auto byte = [p](int i) {
        return static_cast<unsigned>(static_cast<unsigned char>(p[i]));
    };
    return static_cast<quint16>(byte(0) | byte(1) << 8);
}
quint32 le32(const char* p) {
    return static_cast<quint32>(le16(p)) | static_cast<quint32>(le16(p + 2)) << 16;
}
quint64 le64(const char* p) {
    return static_cast<quint64>(le32(p)) | static_cast<quint64>(le32(p + 4)) << 32;
}

struct TWaveFormat {
    quint16 Coding;
    double BytesPerSecond;
};

// What a file's header tells.
struct TWaveAnswer {
    enum { NotWave, OtherCoding, Measured } Kind;
    double Seconds = 0;
};

// The "fmt " chunk: nothing when it is too short to read.
std::optional<TWaveFormat> readFormat(QFile& file, quint32 length) {
    if (length < 16)
        return std::nullopt;
    char fmt[40] = {};
    const qint64 want = std::min<qint64>(length, sizeof fmt);
    if (file.read(fmt, want) != want)
        return std::nullopt;
    quint16 coding = le16(fmt);
    if (coding == CodingExtensible)
        // The sub-format GUID begins with the plain format code; a chunk too short to hold it
        // leaves the coding unknown, and ffprobe is asked.
        coding = length >= 40 ? le16(fmt + 24) : 0;
    const quint32 sampleRate = le32(fmt + 4);
    const quint32 byteRate = le32(fmt + 8);
    const quint16 blockAlign = le16(fmt + 12);
    const double bytesPerSecond =
        byteRate > 0 ? byteRate : static_cast<double>(sampleRate) * blockAlign;
    return TWaveFormat{coding, bytesPerSecond};
}

TWaveAnswer readWaveHeader(QFile& file) {
    const qint64 size = file.size();
    char head[12];
    if (file.read(head, sizeof head) != sizeof head ||
        (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0) ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return {TWaveAnswer::NotWave};

    std::optional<TWaveFormat> format;
    std::optional<qint64> dataBytes;
    std::optional<quint64> ds64DataBytes;
    qint64 pos = sizeof head;
    for (int i = 0; i < MaxChunks && pos + 8 <= size && !(format && dataBytes); ++i) {
        char chunk[8];
        if (!file.seek(pos) || file.read(chunk, sizeof chunk) != sizeof chunk)
            break;
        const quint32 length = le32(chunk + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            format = readFormat(file, length);
            if (!format)
                return {TWaveAnswer::Measured, 0};
        } else if (std::memcmp(chunk, "ds64", 4) == 0 && length >= 16) {
            char ds64[16];
            if (file.read(ds64, sizeof ds64) == sizeof ds64)
                ds64DataBytes = le64(ds64 + 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // "To the end": an RF64 file's "ds64" chunk holds the size, a file written to a
            // pipe has none. Either way, a file cut short holds only the bytes that are there.
            qint64 bytes = length;
            if (length == UnknownSize)
                bytes = ds64DataBytes
                            ? static_cast<qint64>(std::min<quint64>(*ds64DataBytes, INT64_MAX))
                            : size - body;
            dataBytes = std::min(bytes, size - body);
        }
        // Chunks are padded to an even length.
        pos = body + length + (length & 1u);
    }
    if (!format || !dataBytes)
        return {TWaveAnswer::Measured, 0};
    if (format->Coding != CodingPcm && format->Coding != CodingFloat &&
        format->Coding != CodingALaw && format->Coding != CodingMuLaw)
        return {TWaveAnswer::OtherCoding};
    if (!(format->BytesPerSecond > 0))
        return {TWaveAnswer::Measured, 0};
    return {TWaveAnswer::Measured, static_cast<double>(*dataBytes) / format->BytesPerSecond};
}

double askProber(const QString& path, const TDurationQuery& query) {
    const QString program = query.Prober.isEmpty()
                                ? QStandardPaths::findExecutable(QStringLiteral("ffprobe"))
                                : query.Prober;
    if (program.isEmpty())
        return 0;
    // An absolute path begins with "/", so a name beginning with "-" is not read as an option;
    // the name is one argument, no shell splits or expands it.
    const TProgramPath target(QFileInfo(path).absoluteFilePath());
    if (target.Path().isEmpty())
        return 0;
    QProcess process;
    EndWithParent(process);
    process.setProgram(program);
    process.setArguments({QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                          QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"),
                          target.Path()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(query.TimeoutMs);
    process.start();
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return 0;
    while (!process.waitForFinished(StopPollMs) && process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || (query.Stopped && query.Stopped())) {
            process.kill();
            process.waitForFinished(KillWaitMs);
            return 0;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 0;
    // "12.345000", or "N/A" when the container does not say.
    const QByteArray answer = process.readAllStandardOutput().trimmed().split('\n').value(0);
    bool ok = false;
    const double seconds = answer.trimmed().toDouble(&ok);
    return ok && std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

} // namespace

double MediaDurationSeconds(const QString& path) {
    return MediaDurationSeconds(path, TDurationQuery());
}

double MediaDurationSeconds(const QString& path, const TDurationQuery& query) {
    if (path.isEmpty())
        return 0;
    // Opened without waiting, so that a pipe or device in the list cannot block; only regular
    // files are measured.
    const int fd = ::open(EncodePathText(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const TWaveAnswer wave = readWaveHeader(file);
    file.close();
    if (wave.Kind == TWaveAnswer::Measured)
        return wave.Seconds;
    return askProber(path, query);
}

// --- TDurationProbe ----------------------------------------------------------------------------

TDurationProbe::TDurationProbe(QObject* parent, const QString& prober)
    : QObject(parent), FProber(prober) {}

TDurationProbe::~TDurationProbe() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
        FQueue.clear();
    }
    FWake.notify_all();
    if (FThread)
        FThread->wait();
    // Results the worker posted before it stopped are still queued for this object; QObject's
    // destructor removes them, so none is delivered.
}

void TDurationProbe::Probe(const QList<TItem>& items) {
    if (items.isEmpty())
        return;
    {
        const std::lock_guard lock(FMutex);
        for (const TItem& item : items)
            FQueue.push_back({FGeneration.load(), item});
    }
    FPending += static_cast<int>(items.size());
    if (!FThread) {
        FThread.reset(QThread::create([this] { Work(); }));
        FThread->setObjectName(QStringLiteral("DurationProbe"));
        FThread->start();
    }
    FWake.notify_one();
}

void TDurationProbe::Cancel() {
    {
        const std::lock_guard lock(FMutex);
        FQueue.clear();
        ++FGeneration;
    }
    FPending = 0;
}

void TDurationProbe::ForgetThrough(quint64 id) {
    std::size_t forgotten = 0;
    {
        const std::lock_guard lock(FMutex);
        forgotten = std::erase_if(FQueue, [id](const TJob& job) { return job.Item.Id <= id; });
    }
    FPending -= static_cast<int>(forgotten);
    if (forgotten > 0 && FPending == 0)
        Q_EMIT allKnown();
}

void TDurationProbe::Work() {
    // Worker thread.
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FStopping)
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        TDurationQuery query;
        query.Prober = FProber;
        query.Stopped = [this, generation = job.Generation] {
            return FStopping.load() || FGeneration.load() != generation;
        };
        const double seconds = MediaDurationSeconds(job.Item.Path, query);
        if (query.Stopped())
            continue;
        // Queued to this object, so it runs on the owner's thread, and never once the object
        // is gone (its destructor drops the events still queued for it).
        QMetaObject::invokeMethod(
            this,
            [this, generation = job.Generation, id = job.Item.Id, seconds] {
                Deliver(generation, id, seconds);
            },
            Qt::QueuedConnection);
    }
}

void TDurationProbe::Deliver(quint64 generation, quint64 id, double seconds) {
    // Owner's thread.
    if (generation != FGeneration.load())
        return;
    Q_EMIT durationKnown(id, seconds);
    if (FPending > 0 && --FPending == 0)
        Q_EMIT allKnown();
}
