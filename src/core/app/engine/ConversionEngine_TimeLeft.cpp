// The rows still to come while a run goes on, and the time left that their lengths give: rows
// added or removed during the run change the estimate, and removing the running job's row ends
// the run.
#include "core/app/engine/ConversionEngine.h"

#include "core/app/engine/JobListModel.h"
#include "core/app/media/MediaDuration.h"
#include "core/process/DosCommand.h"

void TConversionEngine::RowsRemoved() {
    // The running job's row is gone: its result has nowhere to go, so the run ends.
    if (FRunning && FRunner && FJobs.rowOf(FCurrentRowId) < 0) {
        FRunner->Stop();
        return;
    }
    if (FRunning)
        RemainingRowsChanged();
}

void TConversionEngine::RowsInserted(int first, int last) {
    if (!FRunning)
        return;
    // Files added while the run goes on are converted in it too: their lengths count in the run
    // figure (at the average length until the probe has read them).
    QList<TDurationProbe::TItem> items;
    for (int row = first; row <= last; ++row)
        items.append({FJobs.rowId(row), FJobs.caption(row)});
    FProbe->Probe(items);
    RemainingRowsChanged();
}

void TConversionEngine::RemainingRowsChanged() {
    const int current = CurrentIndex();
    if (current < 0)
        return;
    FTimeLeft.SetRemainingDurations(DurationsAfter(current));
    UpdateTimeLeft();
}

std::optional<qint64> TConversionEngine::FileTimeLeftMs() const {
    return FRunning ? FTimeLeft.FileLeftMs(FRunClock.elapsed()) : std::nullopt;
}

std::optional<qint64> TConversionEngine::RunTimeLeftMs() const {
    return FRunning ? FTimeLeft.RunLeftMs(FRunClock.elapsed()) : std::nullopt;
}

void TConversionEngine::UpdateTimeLeft() {
    emit timeLeft(FileTimeLeftMs().value_or(-1), RunTimeLeftMs().value_or(-1));
}

QList<double> TConversionEngine::DurationsAfter(int index) const {
    QList<double> durations;
    for (int row = index + 1; row < FJobs.count(); ++row)
        durations.append(FDurations.value(FJobs.rowId(row), 0.0));
    return durations;
}
