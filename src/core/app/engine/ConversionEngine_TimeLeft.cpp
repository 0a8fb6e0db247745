// The rows still to come while a run goes on, and the time left that their lengths give: rows
// added or removed during the run change the estimate, and removing the running job's row ends
// the run.
#include "core/app/engine/ConversionEngine.h"

#include "core/app/engine/JobListModel.h"
#include "core/app/media/MediaDuration.h"
#include "core/process/DosCommand.h"

#include <algorithm>

void TConversionEngine::RowsRemoved() {
    // The running job's row is gone: its result has nowhere to go, so the run ends.
    if (FRunning && FStep == TStep::Embed && FJobs.rowOf(FCurrentRowId) < 0) {
        // Its source stays as it was.
        *FEmbedStop = true;
        return;
    }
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
    // figure (at the average length until the probe has read them). Rows are only ever added at
    // the end, after every row asked for so far.
    Q_UNUSED(first);
    Q_UNUSED(last);
    if (const int current = CurrentIndex(); current >= 0)
        ProbeAhead(current);
    RemainingRowsChanged();
}

void TConversionEngine::ProbeAhead(int index) {
    // Only the next rows are measured (ffprobe for most formats): a list of 100,000 files would
    // otherwise keep a process busy for an hour beside the recognizer. The rows further on count
    // at the average length (the run figure says it is approximate).
    QList<TDurationProbe::TItem> items;
    const int end = std::min(FJobs.count(), index + 1 + ProbeRowsAhead);
    for (int row = index + 1; row < end; ++row) {
        const quint64 id = FJobs.rowId(row);
        if (id <= FProbedUpToId)
            continue;
        items.append({id, FJobs.caption(row)});
        FProbedUpToId = id;
    }
    if (!items.isEmpty())
        FProbe->Probe(items);
}

void TConversionEngine::RemainingRowsChanged() {
    const int current = CurrentIndex();
    if (current < 0)
        return;
    FToCome = WorkAfter(current);
    FToComeAfterId = FCurrentRowId;
    FTimeLeft.SetRemainingWork(FToCome);
    UpdateTimeLeft();
}

void TConversionEngine::StartedRowLeavesWorkToCome(int index) {
    // The sums were of the rows after the row before this one (id 0: of every row): only this
    // row leaves them.
    const int countedAfter = FJobs.rowOf(FToComeAfterId);
    const bool inStep =
        FToComeAfterId == 0 ? index == 0 : countedAfter >= 0 && countedAfter == index - 1;
    if (FToCome.Files > 0 && inStep) {
        const double started = FToCome.FirstSeconds;
        --FToCome.Files;
        if (started > 0) {
            --FToCome.Known;
            FToCome.KnownSeconds -= started;
        }
        FToCome.FirstSeconds =
            index + 1 < FJobs.count() ? FDurations.value(FJobs.rowId(index + 1), 0.0) : 0.0;
        if (FToCome.Known == 0)
            FToCome.KnownSeconds = 0; // no rounding left over
    } else {
        FToCome = WorkAfter(index);
    }
    FToComeAfterId = FCurrentRowId;
}

std::optional<qint64> TConversionEngine::FileTimeLeftMs() const {
    return FRunning ? FTimeLeft.FileLeftMs(WorkingMs()) : std::nullopt;
}

std::optional<qint64> TConversionEngine::RunTimeLeftMs() const {
    return FRunning ? FTimeLeft.RunLeftMs(WorkingMs()) : std::nullopt;
}

void TConversionEngine::UpdateTimeLeft() {
    emit timeLeft(FileTimeLeftMs().value_or(-1), RunTimeLeftMs().value_or(-1));
}

TWorkToCome TConversionEngine::WorkAfter(int index) const {
    TWorkToCome work;
    for (int row = index + 1; row < FJobs.count(); ++row)
        work.Add(FDurations.value(FJobs.rowId(row), 0.0));
    return work;
}
