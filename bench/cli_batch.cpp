// Converts a batch of generated audio files twice, side by side: with `veltrino-cli convert` over
// the whole batch, and with a plain shell loop that runs the same whisper-cli with the same
// arguments once per file. Rounds alternate between the two so that a change in the machine's
// load hits both alike; prints each round, the medians and veltrino-cli's overhead, in wall time
// and in processor time of the whole process tree (the recognizers included), which a busy
// machine disturbs far less. Then whisper-cli alone on the same files with this model and with the
// tensor-less test model: its own encode and total times and its peak memory.
//
// Usage: bench_cli_batch [--cli PATH] [--tool PATH] [--model KIND|PATH] [--files N] [--seconds S]
//                        [--rounds R]
// Defaults: veltrino-cli and whisper-cli of this build, the base benchmark model
// (bench/bench-common.sh: it encodes like base, its decoder is rigged, so its totals are not a real
// model's time), 4 files of 3 s, 3 rounds. Meaningful figures need a Release tree on an otherwise
// idle machine.

#include "BenchRecognizer.h"
#include "GeneratedAudio.h"

#include "core/app/recognizer/RecognizerCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

QString Option(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TTimes {
    double Wall = -1;
    double Cpu = -1; // user + system of the program and every descendant it waited for
};

double ChildrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; its output is dropped.
TTimes Timed(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = ChildrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s exited with %d\n", qPrintable(program), process.exitCode());
        return {};
    }
    return {wall, ChildrenCpuSeconds() - cpuBefore};
}

// The loop a person would write: the same arguments the engine gives whisper-cli, -t included
// where the engine passes it.
const char* const PlainLoop = R"(tool=$1; model=$2; out=$3; threads=$4; shift 4
for f in "$@"; do
    if [ -n "$threads" ]; then
        "$tool" -m "$model" -f "$f" -l auto -t "$threads" -ml 40 -sow -olrc -of "$out/temp"
    else
        "$tool" -m "$model" -f "$f" -l auto -ml 40 -sow -olrc -of "$out/temp"
    fi || exit 1
done
)";

void RemoveOutputs(const QString& folder) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.lrc")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString bin = QStringLiteral(VELTRINO_BIN_DIR);
    const QString cli =
        Option(args, QStringLiteral("--cli"), bin + QStringLiteral("/veltrino-cli"));
    const QString tool =
        Option(args, QStringLiteral("--tool"), bin + QStringLiteral("/whisper/whisper-cli"));
    const TBenchModel benchModel =
        FindBenchModel(Option(args, QStringLiteral("--model"), {}), QStringLiteral("bench-base"));
    const QString model = benchModel.Path;
    const int files = Option(args, QStringLiteral("--files"), QStringLiteral("4")).toInt();
    const int seconds = Option(args, QStringLiteral("--seconds"), QStringLiteral("3")).toInt();
    const int rounds = Option(args, QStringLiteral("--rounds"), QStringLiteral("3")).toInt();
    if (model.isEmpty())
        return 2;
    for (const QString& needed : {cli, tool, model})
        if (!QFile::exists(needed)) {
            std::fprintf(stderr, "missing: %s\n", qPrintable(needed));
            return 2;
        }

    // A program folder of its own: veltrino-cli finds whisper-cli and the model beside itself.
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    const QString clips = root.filePath(QStringLiteral("clips"));
    const QString plainOut = root.filePath(QStringLiteral("plain"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    for (const QString& folder : {program + QStringLiteral("/whisper"), clips, plainOut, runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ownCli = program + QStringLiteral("/veltrino-cli");
    const QString ownTool = program + QStringLiteral("/whisper/whisper-cli");
    const QString ownModel = program + QStringLiteral("/whisper/ggml-base.bin");
    if (!QFile::copy(cli, ownCli) || !QFile::copy(tool, ownTool) || !QFile::copy(model, ownModel)) {
        std::fprintf(stderr, "cannot set up the program folder in %s\n", qPrintable(root.path()));
        return 2;
    }
    QFile::setPermissions(ownCli, QFile::permissions(cli));
    QFile::setPermissions(ownTool, QFile::permissions(tool));

    QStringList inputs;
    for (int i = 0; i < files; ++i) {
        const QString path = clips + QStringLiteral("/clip%1.wav").arg(i + 1);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(GeneratedWav(seconds, 3000, 1000u + quint32(i))) < 0)
            return 2;
        inputs.append(path);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const int threads = ThreadsArgumentFor(UsableProcessorCount());
    const QStringList plainArgs = QStringList{QStringLiteral("-c"),
                                              QString::fromUtf8(PlainLoop),
                                              QStringLiteral("loop"),
                                              ownTool,
                                              ownModel,
                                              plainOut,
                                              threads > 0 ? QString::number(threads) : QString()} +
                                  inputs;
    const QStringList cliArgs =
        QStringList{QStringLiteral("convert"), QStringLiteral("--quiet")} + inputs;

    std::printf("batch: %d files of %d s, model %s, %d rounds\n", files, seconds,
                qPrintable(QFileInfo(model).fileName()), rounds);
    std::printf("       %s\n", qPrintable(benchModel.Label));
    std::vector<double> plainWall, cliWall, plainCpu, cliCpu;
    for (int round = 0; round < rounds; ++round) {
        // The order alternates, so neither side always runs on a warmer cache.
        const bool cliFirst = round % 2 == 1;
        TTimes plain;
        TTimes viaCli;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == cliFirst) {
                RemoveOutputs(clips);
                viaCli = Timed(ownCli, cliArgs, env);
            } else {
                plain = Timed(QStringLiteral("/bin/sh"), plainArgs, env);
            }
        }
        if (plain.Wall < 0 || viaCli.Wall < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        plainWall.push_back(plain.Wall);
        cliWall.push_back(viaCli.Wall);
        plainCpu.push_back(plain.Cpu);
        cliCpu.push_back(viaCli.Cpu);
        std::printf("round %d: shell loop %.3f s (cpu %.3f s), veltrino-cli %.3f s (cpu %.3f s)\n",
                    round + 1, plain.Wall, plain.Cpu, viaCli.Wall, viaCli.Cpu);
    }
    const auto overhead = [](double reference, double measured) {
        return (measured - reference) / reference * 100.0;
    };
    const double pw = Median(plainWall), cw = Median(cliWall);
    const double pc = Median(plainCpu), cc = Median(cliCpu);
    std::printf("median wall: shell loop %.3f s, veltrino-cli %.3f s, overhead %+.2f %%\n", pw, cw,
                overhead(pw, cw));
    std::printf("median cpu:  shell loop %.3f s, veltrino-cli %.3f s, overhead %+.2f %%\n", pc, cc,
                overhead(pc, cc));
    std::printf("target: overhead under 2 %%\n");

    // The recognizer alone with this model and with the tensor-less test model, side by side.
    std::vector<TBenchModel> models{benchModel};
    const TBenchModel testModel = FindBenchModel(QStringLiteral("test"), QStringLiteral("test"));
    if (!testModel.Path.isEmpty() && QFileInfo(testModel.Path) != QFileInfo(model))
        models.push_back(testModel);
    const QStringList arguments{QStringLiteral("-l"),   QStringLiteral("auto"),
                                QStringLiteral("-ml"),  QStringLiteral("40"),
                                QStringLiteral("-sow"), QStringLiteral("-olrc"),
                                QStringLiteral("-of"),  plainOut + QStringLiteral("/temp")};
    PrintRecognizerFigures(ownTool, models, inputs, arguments, root.path());
    return 0;
}
