// Download throughput and interface responsiveness: one large model file from the local HTTPS
// repository (tests/support/model_server.py), fetched by the main window's downloader with its real
// progress bar on a running interface thread, and by the curl command line, side by side.
// Usage: bench_download [MiB] [rounds]   (1024 MiB and 3 rounds unless given; the two clients
// take turns, and the medians are compared so that one disturbed round does not decide; then
// what writing such a file out to the disk costs on its own (fsync, and a close after a
// truncation, which ext4 turns into the same), then one download is cut at half by the user and
// resumed, and the bytes the resume carried are shown)
// Each download also shows the processor time this program spent on it (all its threads: the
// transfer, the hashing, the window) and how much of the machine stood idle meanwhile: the
// hashing thread only makes the check free where a processor is left over for it.

#include "ModelServer.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/platform/Curl.h"
#include "core/platform/Paths.h"
#include "gui/app/AppForm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Ticks every millisecond on the interface thread and keeps the longest gap between two ticks:
// the longest time the interface could not react.
class StallMeter {
public:
    StallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FWorst = std::max(FWorst, now - FLast);
            FLast = now;
            if (FOnTick)
                FOnTick();
        });
    }
    void start(std::function<void()> onTick) {
        FOnTick = std::move(onTick);
        FClock.start();
        FLast = 0;
        FWorst = 0;
        FTimer.start();
    }
    double stop() {
        FTimer.stop();
        FOnTick = nullptr;
        return double(FWorst) / 1e6;
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FWorst = 0;
    std::function<void()> FOnTick;
};

// Processor time of this program and the machine's busy and total time, taken before and after a
// download.
struct CpuSample {
    double processSeconds = -1;
    qint64 machineIdle = 0;
    qint64 machineAll = 0;

    static CpuSample now() {
        CpuSample sample;
#ifdef Q_OS_UNIX
        rusage usage{};
        if (getrusage(RUSAGE_SELF, &usage) == 0)
            sample.processSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
        // Linux: "cpu  user nice system idle iowait irq softirq steal ..." in clock ticks.
        QFile stat(QStringLiteral("/proc/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
            for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
                const qint64 ticks = fields[i].toLongLong();
                sample.machineAll += ticks;
                if (i == 4 || i == 5)
                    sample.machineIdle += ticks;
            }
        }
        return sample;
    }
};

struct Result {
    double seconds = 0;
    double worstStallMs = 0;
    double cpuSeconds = -1;  // this program's, during the download
    double idlePercent = -1; // the whole machine's
    bool ok = false;

    void measureCpu(const CpuSample& before) {
        const CpuSample after = CpuSample::now();
        if (before.processSeconds >= 0)
            cpuSeconds = after.processSeconds - before.processSeconds;
        if (after.machineAll > before.machineAll)
            idlePercent = 100.0 * double(after.machineIdle - before.machineIdle) /
                          double(after.machineAll - before.machineAll);
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mibPerSecond(qint64 bytes, double seconds) {
    return double(bytes) / 1048576.0 / seconds;
}

Result ours(TAppForm& form, StallMeter& meter, qint64 size, int& barUpdates) {
    const QString model = form.DataFolder() + QStringLiteral("ggml-medium.bin");
    QFile::remove(model);
    barUpdates = 0;
    const QMetaObject::Connection counting = QObject::connect(
        form.ProgressBar1, &QProgressBar::valueChanged, [&barUpdates] { ++barUpdates; });
    QEventLoop loop;
    const CpuSample cpu = CpuSample::now();
    QElapsedTimer clock;
    clock.start();
    meter.start([&] {
        if (form.RunningDownloads() == 0)
            loop.quit();
    });
    form.DownloadModelFile(model);
    loop.exec();
    Result r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.measureCpu(cpu);
    r.worstStallMs = meter.stop();
    QObject::disconnect(counting);
    r.ok = QFileInfo(model).size() == size &&
           form.StatusText().startsWith(QStringLiteral("Successfully downloaded"));
    if (!r.ok)
        std::fprintf(stderr, "our download failed: %s\n", qPrintable(form.StatusText()));
    QFile::remove(model);
    return r;
}

Result curlCommand(const ModelServer& server, StallMeter& meter, const QString& url,
                   const QString& folder, qint64 size) {
    const QString out = folder + QStringLiteral("/curl.bin");
    QFile::remove(out);
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    const CpuSample cpu = CpuSample::now();
    QElapsedTimer clock;
    clock.start();
    meter.start({});
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"),
                                        server.caFile(), QStringLiteral("-o"), out, url});
    loop.exec();
    Result r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.measureCpu(cpu);
    r.cpuSeconds = -1; // curl is another program: only the machine's idle share counts
    r.worstStallMs = meter.stop();
    r.ok = curl.exitCode() == 0 && QFileInfo(out).size() == size;
    if (!r.ok)
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
    QFile::remove(out);
    return r;
}

// The SHA-1 of the server's body of that size, computed in pieces: the downloads check it as they
// would a published sum, so the hashing is part of what is measured.
QString bodySha1(qint64 size) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    constexpr qint64 Piece = 251 * 4096; // a whole number of the body's 251-byte periods
    QByteArray piece(Piece, Qt::Uninitialized);
    for (qint64 i = 0; i < Piece; ++i)
        piece[i] = char(i % 251);
    for (qint64 offset = 0; offset < size; offset += Piece) {
        QByteArray bytes = piece.left(std::min(Piece, size - offset));
        if (offset == 0)
            bytes.replace(0, std::min<qsizetype>(4, bytes.size()),
                          QByteArray("lmgg").left(bytes.size()));
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// A download cut by the user at half its length, then resumed: what the second request asked for
// and how many bytes it carried.
bool resumeAfterCut(TAppForm& form, ModelServer& server, qint64 size) {
    const QString model = form.DataFolder() + QStringLiteral("ggml-medium.bin");
    QFile::remove(model);
    server.clear();
    setModelBaseUrlForTests(server.baseUrl(QStringLiteral("hold"), size));
    QEventLoop loop;
    QTimer watch;
    bool cut = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!cut && form.ProgressBar1->value() >= 50 && form.CancelDownload1->isVisible()) {
            cut = true;
            form.CancelDownload1->click();
        }
        if (form.RunningDownloads() == 0)
            loop.quit();
    });
    watch.start(5);
    form.DownloadModelFile(model);
    loop.exec();
    server.release(QStringLiteral("ggml-medium.bin"));
    const qint64 kept = QFileInfo(model + QStringLiteral(".part")).size();
    setModelBaseUrlForTests(server.baseUrl(QStringLiteral("fixed"), size));
    QElapsedTimer clock;
    clock.start();
    form.DownloadModelFile(model);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const QList<QJsonObject> requests = server.requests();
    const QString range =
        requests.isEmpty() ? QString() : requests.last()[QStringLiteral("range")].toString();
    const qint64 start =
        range.startsWith(QStringLiteral("bytes=")) ? range.mid(6).chopped(1).toLongLong() : 0;
    const bool ok = QFileInfo(model).size() == size;
    std::printf("resume after a cut: kept %.1f MiB, asked for \"%s\", %.1f MiB on the wire "
                "(%.1f %% of the file) in %.2f s; file complete: %s\n",
                double(kept) / 1048576.0,
                qPrintable(range.isEmpty() ? QStringLiteral("all") : range),
                double(size - start) / 1048576.0, 100.0 * double(size - start) / double(size),
                seconds, ok ? "yes" : "NO");
    QFile::remove(model);
    return ok && start == kept && kept > 0;
}

// What writing a file of that size out to the disk at its end costs, apart from any download: an
// fsync, and a close after the file was emptied by truncation (ext4 then writes it all out at
// the close, as fsync would), beside the close of a new file. The downloader waits for none of
// them: it makes an emptied part anew and leaves the writing-out to the system.
void diskFigures(const QString& folder, qint64 size) {
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/disk.bin"));
    const QByteArray block(1 << 20, 'x');
    enum class End { Close, Fsync, TruncatedClose };
    const auto timeEnd = [&](End end) {
        ::unlink(name.constData());
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1.0;
        if (end == End::TruncatedClose && ::ftruncate(fd, 0) != 0)
            return -1.0;
        for (qint64 written = 0; written < size; written += block.size())
            if (::write(fd, block.constData(), size_t(block.size())) != block.size())
                return -1.0;
        QElapsedTimer clock;
        clock.start();
        if (end == End::Fsync)
            ::fsync(fd);
        ::close(fd);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ::unlink(name.constData());
        return ms;
    };
    const double closed = timeEnd(End::Close);
    const double synced = timeEnd(End::Fsync);
    const double truncated = timeEnd(End::TruncatedClose);
    std::printf("writing a %.0f MiB file out at its end (no download): fsync %.0f ms; close after "
                "a truncation to zero %.0f ms; close of a new file %.0f ms\n",
                double(size) / 1048576.0, synced, truncated, closed);
}

} // namespace

int main(int argc, char** argv) {
    // Everything the window writes goes to a private folder: settings, work folder, data folder.
    QTemporaryDir root;
    const QString home = root.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("TMPDIR", QFile::encodeName(home));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 mib = argc > 1 ? std::max(1, atoi(argv[1])) : 1024;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const qint64 size = mib * 1024 * 1024;

    ModelServer server;
    if (!server.start(QStringLiteral(VELTRINO_SOURCE_DIR "/tests/support/model_server.py"))) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    platform::setExtraCaFile(server.caFile());
    setModelBaseUrlForTests(server.baseUrl(QStringLiteral("fixed"), size));
    QDir().mkpath(home + QStringLiteral("/program"));
    platform::setProgramFolderForTests(home + QStringLiteral("/program"));
    const QString url = ModelDownloadUrl(QStringLiteral("ggml-medium.bin"));

    TAppForm form;
    form.show();
    StallMeter meter;
    std::printf("%lld MiB from %s, %d rounds\n", mib, qPrintable(url), rounds);
    std::printf("%-7s %-10s %10s %12s %16s %10s %14s\n", "round", "client", "seconds", "MiB/s",
                "worst stall ms", "our cpu s", "machine idle %");
    std::vector<double> oursRate, uncheckedRate, curlRate, oursStall, oursCpu, uncheckedCpu,
        oursIdle;
    int barUpdates = 0;
    const QHash<QString, QString> sums{{QStringLiteral("ggml-medium.bin"), bodySha1(size)}};
    const auto print = [size](int round, const char* client, const Result& r) {
        const QByteArray cpu =
            r.cpuSeconds < 0 ? QByteArray("-") : QByteArray::number(r.cpuSeconds, 'f', 2);
        std::printf("%-7d %-10s %10.2f %12.1f %16.1f %10s %14.0f\n", round, client, r.seconds,
                    mibPerSecond(size, r.seconds), r.worstStallMs, cpu.constData(), r.idlePercent);
    };
    for (int round = 1; round <= rounds; ++round) {
        // Our download with its SHA-1 check and without a published sum (no check), in turns
        // first, so that neither always follows curl; then curl.
        const auto checked = [&] {
            setPublishedSha1Overrides(sums);
            return ours(form, meter, size, barUpdates);
        };
        const auto unchecked = [&] {
            setPublishedSha1Overrides(QHash<QString, QString>{});
            int ignored = 0;
            return ours(form, meter, size, ignored);
        };
        Result a, u;
        if (round % 2 == 1) {
            a = checked();
            u = unchecked();
        } else {
            u = unchecked();
            a = checked();
        }
        const Result b = curlCommand(server, meter, url, home, size);
        if (!a.ok || !u.ok || !b.ok)
            return 1;
        print(round, "Veltrino", a);
        print(round, "no check", u);
        print(round, "curl", b);
        oursRate.push_back(mibPerSecond(size, a.seconds));
        uncheckedRate.push_back(mibPerSecond(size, u.seconds));
        curlRate.push_back(mibPerSecond(size, b.seconds));
        oursStall.push_back(a.worstStallMs);
        oursCpu.push_back(a.cpuSeconds);
        uncheckedCpu.push_back(u.cpuSeconds);
        oursIdle.push_back(a.idlePercent);
    }
    setPublishedSha1Overrides(sums);
    const double medianOurs = median(oursRate);
    const double medianUnchecked = median(uncheckedRate);
    const double medianCurl = median(curlRate);
    std::printf("median: Veltrino %.1f MiB/s (without the SHA-1 check %.1f, %.1f %%), curl %.1f "
                "MiB/s, ratio %.1f %%\n",
                medianOurs, medianUnchecked, 100.0 * medianOurs / medianUnchecked, medianCurl,
                100.0 * medianOurs / medianCurl);
    std::printf("worst interface stall during our downloads: %.1f ms; progress bar updates per "
                "download: %d\n",
                *std::max_element(oursStall.begin(), oursStall.end()), barUpdates);
    const double gib = double(size) / 1073741824.0;
    std::printf("our processor time per GiB (median): %.2f s with the check, %.2f s without; the "
                "machine stood %.0f %% idle during the checked downloads\n",
                median(oursCpu) / gib, median(uncheckedCpu) / gib, median(oursIdle));
    diskFigures(home, size);
    return resumeAfterCut(form, server, size) ? 0 : 1;
}
