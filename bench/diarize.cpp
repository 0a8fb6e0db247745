// Speaker labels: the speaker helper (veltrino-diarize) on a 10-minute recording of two voices
// taking turns, with the stand-in models, at 1 and 2 threads side by side: wall time, the share
// of real time and the helper's peak memory. Also what a user downloads for speaker labels (the
// two published models) and what the program ships for them (the helper and its libraries).
//
//   bench_diarize [--minutes M] [--rounds N]
//
// The stand-in models are tiny and hand-set, so the time measured is sherpa-onnx's own work
// around them (framing, feature extraction, clustering) and a lower bound: the published models
// (a pyannote network and a CAM++ embedding network) cost more per second of sound.

#include "TwoVoices.h"
#include "core/models/SpeakerModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

namespace {

struct TRun {
    double Ms = 0;
    long PeakKb = 0;
    bool Ok = false;
};

// The helper run to its end, its peak resident memory from the kernel's account of the child.
TRun runHelper(const QStringList& args) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {double(clock.nsecsElapsed()) / 1e6, usage.ru_maxrss,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double megabytes(qint64 bytes) {
    return double(bytes) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double minutes = 10;
    int rounds = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--minutes"))
            minutes = args[++i].toDouble();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[++i].toInt());
    }
    const QString helper = QStringLiteral(VELTRINO_BIN_DIR "/veltrino-diarize");
    if (!QFileInfo(helper).isExecutable()) {
        std::fprintf(stderr, "no helper at %s (build veltrino-diarize)\n", qPrintable(helper));
        return 1;
    }
    QTemporaryDir temp;
    QProcess models;
    models.start(
        QStringLiteral(VELTRINO_ONNX_PYTHON),
        {QStringLiteral(VELTRINO_SOURCE_DIR "/tools/diarize-stand-in-models.py"), temp.path()});
    if (!models.waitForFinished(120000) || models.exitCode() != 0) {
        std::fprintf(stderr, "the stand-in models could not be written: %s\n",
                     models.readAllStandardError().constData());
        return 1;
    }
    QString problem;
    // A turn lasts about 4.5 s.
    const std::optional<TTwoVoices> voices =
        MakeTwoVoices(temp.path(), int(minutes * 60 / 4.5) + 1, &problem);
    if (!voices) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    const QString wav = temp.filePath(QStringLiteral("two-voices.wav"));
    QFile out(wav);
    if (!out.open(QIODevice::WriteOnly) || out.write(voices->Wav) != voices->Wav.size())
        return 1;
    out.close();
    const double soundMs = double(voices->DurationMs);
    std::printf(
        "veltrino-diarize on %.1f min of two voices (%d turns), stand-in models, best of %d\n",
        soundMs / 60000.0, int(voices->TurnStartsMs.size()), rounds);
    for (const int threads : {1, 2}) {
        TRun best;
        for (int r = 0; r < rounds; ++r) {
            const TRun run =
                runHelper({helper, "--segmentation", temp.filePath("segmentation.onnx"),
                           "--embedding", temp.filePath("embedding.onnx"), "--speakers", "2",
                           "--threads", QString::number(threads), wav});
            if (!best.Ok || (run.Ok && run.Ms < best.Ms))
                best = run;
        }
        if (!best.Ok)
            std::printf("  %d thread(s): failed\n", threads);
        else
            std::printf("  %d thread(s): %8.0f ms  %6.0fx real time  peak memory %6.1f MB\n",
                        threads, best.Ms, soundMs / best.Ms, double(best.PeakKb) / 1024.0);
    }
    const qint64 download = SpeakerDownloadSize(SpeakerModelCatalogue());
    std::printf("download for speaker labels (published models, sizes as published): %.1f MB\n",
                megabytes(download));
    for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
        std::printf("  %-46s %6.1f MB\n", qPrintable(model.LocalName), megabytes(model.Size));
    qint64 shipped = 0;
    std::printf("shipped beside the program:\n");
    for (const char* file : {"veltrino-diarize", "libsherpa-onnx-c-api.so", "libonnxruntime.so"}) {
        const qint64 size =
            QFileInfo(QStringLiteral(VELTRINO_BIN_DIR "/") + QLatin1String(file)).size();
        shipped += size;
        std::printf("  %-46s %6.1f MB\n", file, megabytes(size));
    }
    std::printf("  %-46s %6.1f MB (uncompressed)\n", "together", megabytes(shipped));
    return 0;
}
