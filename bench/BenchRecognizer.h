#pragma once
// The speech model of a benchmark program and the recognizer's own figures.
//
// The model is found by bench/bench-common.sh, the one place the benchmark scripts use too: a kind
// (bench-base, bench-tiny: a benchmark model written on first use; test: the tensor-less test
// model; base: the tree's real ggml-base.bin) or a file. Its label says what the figures mean:
// a benchmark model's encode times are a real model's, its totals are not.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

struct TBenchModel {
    QString Path;
    QString Label;
};

// `choice` is a kind or a file (empty: the benchmark's default kind). Runs bash on
// bench-common.sh from the source folder; the model is written into <tree>/bench-models when it
// is a benchmark model not yet there. An empty Path means there is none (the reason went to
// standard error).
inline TBenchModel FindBenchModel(const QString& choice, const QString& defaultKind) {
    QProcess shell;
    shell.setWorkingDirectory(QStringLiteral(VELTRINO_SOURCE_DIR));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A file named relative to where the benchmark was started; anything else is a kind.
    if (!choice.isEmpty())
        env.insert(QStringLiteral("WHISPER_BENCH_MODEL"),
                   QFile::exists(choice) ? QFileInfo(choice).absoluteFilePath() : choice);
    shell.setProcessEnvironment(env);
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral(". bench/bench-common.sh && model=$(bench_model \"$1\" \"$2\") && "
                                "printf '%s\\n' \"$model\" && bench_model_label \"$model\""),
                 QStringLiteral("bench"), QStringLiteral(VELTRINO_BUILD_DIR), defaultKind});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit ||
        shell.exitCode() != 0)
        return {};
    const QStringList lines =
        QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines.at(0).isEmpty())
        return {};
    return {lines.at(0), lines.at(1)};
}

// One whisper-cli run as a plain loop would make it, with what the system measured of it.
struct TRecognizerRun {
    bool Ok = false;
    double Wall = 0;       // seconds
    double Cpu = 0;        // user + system seconds of the process
    double PeakMiB = 0;    // largest resident set
    QByteArray Console;    // standard output and error together
};

// Runs the program to its end, its output into `consoleFile` (read back into Console). Spawned and
// waited for directly, so the resource figures are this process's alone.
inline TRecognizerRun RunRecognizer(const QString& program, const QStringList& arguments,
                                    const QString& consoleFile) {
    std::vector<QByteArray> strings{QFile::encodeName(program)};
    for (const QString& a : arguments)
        strings.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray console = QFile::encodeName(consoleFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    TRecognizerRun run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Wall = double(clock.nsecsElapsed()) / 1e9;
    run.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.PeakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile file(consoleFile);
    if (file.open(QIODevice::ReadOnly))
        run.Console = file.readAll();
    return run;
}

// One figure of whisper-cli's closing timings, in seconds: "encode", "decode", "total"...
// ("whisper_print_timings:   encode time =  1234.56 ms / 1 runs ..."); -1 when absent.
inline double WhisperTiming(const QByteArray& console, const QString& name) {
    const QRegularExpression line(QStringLiteral(R"(whisper_print_timings:\s+%1 time =\s+([0-9.]+) ms)")
                                      .arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(console));
    return m.hasMatch() ? m.captured(1).toDouble() / 1000.0 : -1;
}

// Prints, per model, one recognizer run per input summed: wall time, whisper-cli's own encode and
// total time, processor time and the largest resident set of a run; the figures of each model side
// by side, so a benchmark model's figures stand beside the test model's.
inline void PrintRecognizerFigures(const QString& tool, const std::vector<TBenchModel>& models,
                                   const QStringList& inputs, const QStringList& arguments,
                                   const QString& workFolder) {
    std::printf("whisper-cli alone, %lld file(s) per model, sums (peak: the largest run):\n",
                static_cast<long long>(inputs.size()));
    std::printf("  %-24s %10s %10s %10s %10s %12s\n", "model", "wall (s)", "encode (s)",
                "total (s)", "cpu (s)", "peak memory");
    for (const TBenchModel& model : models) {
        double wall = 0, encode = 0, total = 0, cpu = 0, peak = 0;
        bool ok = true;
        for (const QString& input : inputs) {
            const TRecognizerRun run = RunRecognizer(
                tool,
                QStringList{QStringLiteral("-m"), model.Path, QStringLiteral("-f"), input} +
                    arguments,
                workFolder + QStringLiteral("/figures.log"));
            ok = ok && run.Ok;
            wall += run.Wall;
            encode += WhisperTiming(run.Console, QStringLiteral("encode"));
            total += WhisperTiming(run.Console, QStringLiteral("total"));
            cpu += run.Cpu;
            peak = std::max(peak, run.PeakMiB);
        }
        std::printf("  %-24s %10.3f %10.3f %10.3f %10.3f %9.0f MiB%s\n",
                    qPrintable(QFileInfo(model.Path).fileName()), wall, encode, total,
                    cpu, peak, ok ? "" : "  (a run failed)");
    }
    for (const TBenchModel& model : models)
        std::printf("  %s: %s\n", qPrintable(QFileInfo(model.Path).fileName()),
                    qPrintable(model.Label));
}
