#include "cli/ConvertCommand.h"

#include "cli/PauseSignals.h"
#include "cli/StopSignals.h"
#include "cli/TerminalProgress.h"
#include "core/app/align/AlignmentText.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/engine/TimeLeftText.h"
#include "core/app/media/FolderScan.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/settings/Folders.h"
#include "core/models/ModelCatalogue.h"
#include "core/platform/PathBytes.h"
#include "core/platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

#include <unistd.h>

TJobSettings JobSettingsFor(const TConvertOptions& options) {
    TJobSettings settings = options.Job;
    // An explicit count is passed as given; the default follows the window's rule.
    if (settings.Threads <= 0)
        settings.Threads = ThreadsArgumentFor(UsableProcessorCount());
    return settings;
}

namespace {

QString AbsolutePath(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
}

// The jobs of the paths: a folder gives its audio files (as "Add Folders..." does), anything
// else is a job of its own, so a missing or unreadable file is reported as that job's failure.
QStringList JobsOf(const QStringList& paths, bool allMedia, TTerminalProgress& progress) {
    QStringList jobs;
    for (const QString& given : paths) {
        const QString path = AbsolutePath(given);
        if (!IsFolderPath(path)) {
            jobs.append(path);
            continue;
        }
        QStringList found;
        ScanFolder(path, found, allMedia);
        if (found.isEmpty())
            progress.Message((allMedia ? QStringLiteral("no audio or video files in %1")
                                       : QStringLiteral("no audio files in %1"))
                                 .arg(DisplayPathText(path)));
        jobs.append(found);
    }
    return jobs;
}

TProgressStyle StyleFor(const TConvertOptions& options) {
    if (options.Quiet)
        return TProgressStyle::Quiet;
    return ::isatty(STDERR_FILENO) ? TProgressStyle::Terminal : TProgressStyle::Lines;
}

// One run of the engine over the job list, with the console as its face.
class TConsoleRun {
public:
    TConsoleRun(const TConvertOptions& options, const TProgramPlace& place)
        : FOptions(options), FSettings(JobSettingsFor(options)), FEngine(FJobs),
          FProgress(StyleFor(options), stderr) {
        FEngine.setWhisperFolder(place.WhisperFolder);
        FEngine.setDataFolder(place.DataFolder);
        FEngine.setWorkFolder(PrepareWorkFolder(platform::privateTempFolder()));
        // Someone else holds the usual work folder (a cron job or a batch system without a
        // runtime folder shares the temporary folder with every other user): say which, and
        // where the work goes instead.
        if (const QString note = platform::privateTempFolderNote(); !note.isEmpty())
            FProgress.Message(note);
        // The engine asks for the settings at the start of every job: the moment a job begins.
        FEngine.JobSettings = [this] {
            JobStarted();
            return FSettings;
        };
        Connect();
    }
    ~TConsoleRun() { RemoveWorkFolder(FEngine.workFolder()); }
    TConsoleRun(const TConsoleRun&) = delete;
    TConsoleRun& operator=(const TConsoleRun&) = delete;

    int Exec() {
        const QStringList jobs = JobsOf(FOptions.Paths, FSettings.IncludeMedia, FProgress);
        if (jobs.isEmpty()) {
            std::fputs("veltrino-cli: nothing to convert\n", stderr);
            return 1;
        }
        FJobs.appendAll(jobs);
        if (!AttachTexts())
            return 2;
        QEventLoop loop;
        QObject::connect(&FEngine, &TConversionEngine::runFinished, &loop, &QEventLoop::quit);
        QObject::connect(&FStop, &TStopSignals::stopRequested, &FEngine, &TConversionEngine::Stop);
        QObject::connect(&FPause, &TPauseSignals::pauseRequested, &FProgress, [this] { Pause(); });
        QObject::connect(&FPause, &TPauseSignals::resumeRequested, &FProgress, [this] {
            if (!FEngine.IsPaused())
                return;
            FEngine.Resume();
            FProgress.Message(QStringLiteral("resumed"));
        });
        // The run may end inside Start (a stop during its first repaint): the loop is entered
        // only while it goes on.
        FEngine.Start();
        if (FEngine.IsRunning())
            loop.exec();
        if (FStop.Received())
            return 130;
        return FFailed ? 1 : 0;
    }

private:
    // --text for the single job, or --text-dir's text of each job that has one.
    bool AttachTexts() {
        if (!FOptions.TextFile.isEmpty()) {
            if (FJobs.count() != 1) {
                std::fputs("veltrino-cli: --text is for a single source; give --text-dir for "
                           "several\n",
                           stderr);
                return false;
            }
            FJobs.setTextFile(0, FOptions.TextFile);
        }
        if (FOptions.TextFolder.isEmpty())
            return true;
        if (!QFileInfo(FOptions.TextFolder).isDir()) {
            std::fprintf(stderr, "veltrino-cli: the text folder does not exist: %s\n",
                         TerminalText(FOptions.TextFolder).toLocal8Bit().constData());
            return false;
        }
        for (int row = 0; row < FJobs.count(); ++row)
            FJobs.setTextFile(
                row, TextFileFor(FOptions.TextFolder, DisplayPathText(FJobs.caption(row))));
        return true;
    }

    void Connect() {
        QObject::connect(&FEngine, &TConversionEngine::progress, &FProgress,
                         [this](int percent) { FProgress.Progress(percent); });
        QObject::connect(&FEngine, &TConversionEngine::jobResult, &FProgress,
                         [this](int row, const QString& result) { JobFinished(row, result); });
        QObject::connect(&FEngine, &TConversionEngine::failureReport, &FProgress,
                         [](int, const QString& report) {
                             QString text = report;
                             // The window's report breaks lines with CR (and CR LF
                             // in the console part); a terminal wants LF.
                             text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                 .replace(QLatin1Char('\r'), QLatin1Char('\n'));
                             std::fprintf(stderr, "%s\n",
                                          TerminalText(text).toLocal8Bit().constData());
                             std::fflush(stderr);
                         });
        QObject::connect(&FEngine, &TConversionEngine::modelFellBack, &FProgress, [this] {
            if (FToldFallBack)
                return;
            FToldFallBack = true;
            const QString wanted = FEngine.ModelFileOf(FSettings.ModelIndex);
            FProgress.Message(QStringLiteral("model %1 is not present (%2); using base")
                                  .arg(ModelKeys().value(FSettings.ModelIndex), wanted));
        });
        QObject::connect(&FEngine, &TConversionEngine::timeLeft, &FProgress,
                         [this](qint64 fileMs, qint64 runMs) {
                             FProgress.TimeLeft(TimeLeftText(fileMs, runMs,
                                                             FEngine.RunTimeLeftIsApproximate(),
                                                             FJobs.count() > 1));
                         });
        QObject::connect(&FEngine, &TConversionEngine::jobNote, &FProgress,
                         [this](int, const QString& text) { FProgress.Message(text); });
        QObject::connect(&FEngine, &TConversionEngine::languageDetected, &FProgress,
                         [this](int, const QString& name) {
                             // Said once, however many jobs follow.
                             if (FToldLanguages.contains(name))
                                 return;
                             FToldLanguages.insert(name);
                             FProgress.Message(
                                 QStringLiteral("the recognizer does not know %1; the language "
                                                "will be detected")
                                     .arg(name));
                         });
    }

    void Pause() {
        // Held before this process stops: the recognizer, in a session of its own, would go on.
        FEngine.Pause();
        FEngine.WaitUntilHeld(2000);
        FProgress.Message(QStringLiteral("paused; fg or kill -CONT %1 resumes")
                              .arg(QCoreApplication::applicationPid()));
        TPauseSignals::StopSelf();
    }

    void JobStarted() {
        // The engine asks before it moves its current row on; no row of this list is ever
        // removed, so the jobs simply start in order.
        const int index = FStarted++;
        FProgress.JobStarted(index + 1, FJobs.count(), FJobs.caption(index));
    }

    void JobFinished(int row, const QString& result) {
        TJobRecord record;
        record.Source = DisplayPathText(FJobs.caption(row));
        record.Result = result;
        record.Seconds = double(FProgress.JobElapsedMs()) / 1000.0;
        record.Device = FEngine.DeviceUsed();
        record.Aligned = FEngine.HeardShare();
        if (const std::optional<TEmbedOutcome>& embedded = FEngine.EmbedOutcome()) {
            record.LyricsEmbedded = embedded->Ok();
            record.LyricsNote = embedded->Note;
        }
        record.Speakers = FEngine.SpeakersFound();
        record.SpeakerNote = FEngine.SpeakerNote();
        // A skipped source names the outputs it has already.
        if (result == QStringLiteral("OK") || result == QStringLiteral("Skipped")) {
            for (const QString& output : FEngine.FinalOutputFiles())
                record.Outputs.append(DisplayPathText(output));
        } else {
            record.Error = JobErrorText(result, FJobs.caption(row), FEngine.ConsoleLines(),
                                        FEngine.RecognizerSignal(), FEngine.FailureReason());
        }
        if (result == QStringLiteral("Error"))
            FFailed = true;
        FProgress.JobFinished(record);
        if (FOptions.Json) {
            const QByteArray line = JobJsonLine(record);
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            // A script reading the lines sees each job as it ends.
            std::fflush(stdout);
        }
    }

    const TConvertOptions& FOptions;
    const TJobSettings FSettings;
    TJobListModel FJobs;
    TConversionEngine FEngine;
    TTerminalProgress FProgress;
    TStopSignals FStop;
    TPauseSignals FPause;
    bool FFailed = false;
    bool FToldFallBack = false;
    QSet<QString> FToldLanguages;
    int FStarted = 0;
};

// The output folder must exist or be creatable before minutes of recognition are spent.
bool PrepareOutputFolder(const QString& folder) {
    if (folder.isEmpty())
        return true;
    // Made with the bytes given: a name that is not UTF-8 names that folder, not another one.
    if (MakeFolderPathBytes(folder))
        return true;
    std::fprintf(stderr, "veltrino-cli: the output folder cannot be created: %s\n",
                 TerminalText(DisplayPathText(folder)).toLocal8Bit().constData());
    return false;
}

} // namespace

int RunConvert(const TConvertOptions& options, const TProgramPlace& place) {
    if (!options.Job.UseSourceFolder && !PrepareOutputFolder(options.Job.Destination))
        return 2;
    TConsoleRun run(options, place);
    return run.Exec();
}
