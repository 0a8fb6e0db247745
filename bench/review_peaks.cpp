// The review window's waveform peaks of a long file: the time to compute them from a 3-hour WAV
// (read directly) and from the same sound as MP3 (decoded by ffmpeg), as a multiple of real time
// (the target is at least 50x), beside ffmpeg decoding the MP3 to nothing (what decoding alone
// costs), and the time to read them back from the cache, as a second opening does.
//
//   bench_review_peaks [--hours H] [--file MEDIA] [--rounds N] [--keep DIR]
// --file measures a file of your own instead of the generated ones; --keep keeps (and reuses) the
// generated files in DIR, since writing and encoding three hours of sound takes a few minutes.

#include "core/app/media/MediaDecoding.h"
#include "core/app/review/WaveformPeaks.h"

#include "LongAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

struct TRun {
    double Ms = 0;
    qint64 SoundMs = 0;
    bool Ok = false;
};

TRun peaksOf(const QString& media, const QString& ffmpeg) {
    QElapsedTimer clock;
    clock.start();
    QString problem;
    const std::optional<TWaveformPeaks> peaks =
        ComputePeaks(media, ffmpeg, [] { return false; }, {}, &problem);
    TRun run{double(clock.nsecsElapsed()) / 1e6, peaks ? peaks->DurationMs() : 0, peaks.has_value()};
    if (!peaks)
        std::fprintf(stderr, "%s: %s\n", qPrintable(media), qPrintable(problem));
    return run;
}

TRun ffmpegAlone(const QString& ffmpeg, const QString& media, qint64 soundMs) {
    QElapsedTimer clock;
    clock.start();
    QProcess decode;
    decode.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-i"), media, QStringLiteral("-f"), QStringLiteral("null"),
                          QStringLiteral("-")});
    const bool ok = decode.waitForFinished(-1) && decode.exitCode() == 0;
    return {double(clock.nsecsElapsed()) / 1e6, soundMs, ok};
}

void row(const char* what, const TRun& best) {
    if (!best.Ok) {
        std::printf("  %-44s %12s\n", what, "failed");
        return;
    }
    std::printf("  %-44s %10.0f ms %10.0fx real time\n", what, best.Ms,
                best.Ms > 0 ? double(best.SoundMs) / best.Ms : 0.0);
}

TRun bestOf(int rounds, const std::function<TRun()>& once) {
    TRun best;
    for (int i = 0; i < rounds; ++i) {
        const TRun run = once();
        if (!best.Ok || (run.Ok && run.Ms < best.Ms))
            best = run;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double hours = 3;
    int rounds = 1;
    QString own;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--hours"))
            hours = args[++i].toDouble();
        else if (args[i] == QLatin1String("--file"))
            own = args[++i];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[++i];
    }
    const QString ffmpeg = FindFfmpeg();
    QTemporaryDir temp;
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(folder);

    QStringList media;
    if (!own.isEmpty()) {
        media.append(own);
    } else {
        const qint64 seconds = qint64(hours * 3600);
        const QString wav = QDir(folder).filePath(QStringLiteral("long-%1s.wav").arg(seconds));
        const QString mp3 = QDir(folder).filePath(QStringLiteral("long-%1s.mp3").arg(seconds));
        QElapsedTimer made;
        made.start();
        if (!QFileInfo::exists(wav) && !WriteLongWav(wav, seconds)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
            return 1;
        }
        media.append(wav);
        if (!QFileInfo::exists(mp3))
            EncodeWithFfmpeg(ffmpeg, wav, mp3,
                             {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-b:a"),
                              QStringLiteral("64k")});
        if (QFileInfo::exists(mp3))
            media.append(mp3);
        std::printf("files ready in %.1f s (%s)\n", made.elapsed() / 1000.0, qPrintable(folder));
    }

    std::printf("waveform peaks, best of %d; target: at least 50x real time\n", rounds);
    for (const QString& file : media) {
        const QString name = QFileInfo(file).fileName();
        std::printf("%s (%.1f MB)\n", qPrintable(name), QFileInfo(file).size() / 1e6);
        const TRun computed = bestOf(rounds, [&] { return peaksOf(file, ffmpeg); });
        row("computed (worker-thread code, no cache)", computed);
        if (!ffmpeg.isEmpty() && !file.endsWith(QLatin1String(".wav")))
            row("reference: ffmpeg decoding alone (-f null)",
                bestOf(rounds, [&] { return ffmpegAlone(ffmpeg, file, computed.SoundMs); }));
        // The second opening: the cache.
        if (computed.Ok) {
            QString problem;
            const std::optional<TWaveformPeaks> peaks =
                ComputePeaks(file, ffmpeg, [] { return false; }, {}, &problem);
            const QString cache = PeaksCachePath(folder, file);
            WritePeaksCache(cache, *peaks);
            const TRun cached = bestOf(rounds, [&] {
                QElapsedTimer clock;
                clock.start();
                const std::optional<TWaveformPeaks> read = ReadPeaksCache(cache);
                return TRun{double(clock.nsecsElapsed()) / 1e6, read ? read->DurationMs() : 0,
                            read.has_value()};
            });
            row("from the cache (a second opening)", cached);
            QFile::remove(cache);
        }
    }
    return 0;
}
