// Long runs: holding the running child and letting it go on (the time it is held does not count
// as working time), and jobs whose outputs exist already, which end "Skipped" at once.
#include "core/app/engine/ConversionEngine.h"

#include "core/app/align/LyricsTag.h"
#include "core/app/align/WordAlignment.h"
#include "core/app/engine/ConsoleKeep.h"
#include "core/app/engine/FailureReport.h"
#include "core/app/engine/JobFiles.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/media/MediaDuration.h"
#include "core/app/media/MediaFormats.h"
#include "core/app/output/NewFiles.h"
#include "core/app/output/OutputNames.h"
#include "core/app/recognizer/ConsoleLines.h"
#include "core/app/recognizer/RecognizerDevices.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/Folders.h"
#include "core/models/BaseModel.h"
#include "core/models/ModelCatalogue.h"
#include "core/platform/PathBytes.h"
#include "core/platform/Paths.h"
#include "core/platform/TickCount.h"
#include "core/process/DosCommand.h"
#include "core/services/translation/Translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <utility>

void TConversionEngine::Pause() {
    if (!FRunning || FPaused)
        return;
    FPaused = true;
    FPauseStartMs = Clock();
    FTimeLeftTick.stop();
    // Held, not ended: the recognizer keeps everything it has done and goes on from there.
    FRunner->setSuspended(true);
    UpdateTimeLeft();
    emit pausedChanged(true);
}

void TConversionEngine::Resume() {
    if (!FPaused)
        return;
    FPaused = false;
    FPausedMs += Clock() - FPauseStartMs;
    if (FRunner)
        FRunner->setSuspended(false);
    if (FRunning) {
        FTimeLeftTick.start();
        UpdateTimeLeft();
    }
    emit pausedChanged(false);
}

bool TConversionEngine::WaitUntilHeld(int milliseconds) {
    return !FRunner || FRunner->WaitForSuspension(milliseconds);
}

qint64 TConversionEngine::WorkingMs() const {
    const qint64 now = Clock();
    return now - FRunStartMs - FPausedMs - (FPaused ? now - FPauseStartMs : 0);
}

qint64 TConversionEngine::ChildProcessId() const {
    if (!FRunner || !FRunner->IsRunning())
        return 0;
    return FRunner->ProcessInformation().dwProcessId;
}

void TConversionEngine::SkipJob(const QStringList& existing) {
    FConsoleLines.clear();
    FTranscript = {};
    FFailureReason.clear();
    FRecognizerStarted = false;
    FArgs = TRecognizerArguments{};
    FSkippedOutputs = existing;
    // Nothing runs, so no termination will come; queued, so that a long list of converted files
    // does not nest ever deeper.
    QMetaObject::invokeMethod(this, &TConversionEngine::JobTerminated, Qt::QueuedConnection);
}

void TConversionEngine::EndSkippedJob() {
    const int row = FJobs.rowOf(FCurrentRowId);
    // Its outputs are there whether STOP came meanwhile or not; a removed row has no result.
    if (row >= 0) {
        // Translation group: Main window: job list
        FJobs.setResult(row, TRANSLATABLE(QStringLiteral("Skipped")));
        emit jobResult(row, QStringLiteral("Skipped"));
    }
    if (row < 0 || FStopRequested) {
        FinishRun();
        return;
    }
    NextJob();
}
