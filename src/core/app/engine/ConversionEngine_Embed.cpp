// "Write Lyrics Into Audio Files": after a job's outputs are written, its lyrics go into the
// source's own tags. The copy, the hashing and the tagging take seconds for a long file, so they
// run on a thread of their own and the job ends when they are done.
#include "core/app/engine/ConversionEngine.h"

#include "core/app/engine/JobListModel.h"
#include "core/app/media/LyricsEmbedding.h"
#include "core/platform/PathBytes.h"

#include <QThread>

bool TConversionEngine::StartEmbedding() {
    if (FTranscript.Segments.isEmpty()) {
        FEmbedOutcome = TEmbedOutcome{TEmbedOutcome::NotAttempted,
                                      QStringLiteral("No lyrics were written into the file: "
                                                     "nothing was recognised.")};
        Note(FEmbedOutcome->Note);
        return false;
    }
    TEmbedRequest request;
    request.Path = FJobs.caption(FJobs.rowOf(FCurrentRowId));
    request.Lyrics = EmbeddedLyricsOf(
        FTranscript, {FSettings.LineLength, FSettings.WordTimedLyrics, FSettings.TwoLineSubtitles});
    request.Ffmpeg = FFfmpegProgram;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    request.Stopped = [stop] { return stop->load(); };
    FEmbedStop = stop;
    FStep = TStep::Embed;
    emit statusText(
        QStringLiteral("Writing the lyrics into %1...").arg(DisplayPathText(request.Path)));
    FEmbedThread.reset(QThread::create([this, request = std::move(request)] {
        // The embedding's own thread.
        const TEmbedOutcome outcome = EmbedLyricsInFile(request);
        // Queued to the engine's thread; dropped if the engine is gone by then (its destructor
        // waits for this thread first).
        QMetaObject::invokeMethod(
            this, [this, outcome] { EmbeddingDone(outcome); }, Qt::QueuedConnection);
    }));
    FEmbedThread->setObjectName(QStringLiteral("LyricsEmbedding"));
    FEmbedThread->start();
    return true;
}

void TConversionEngine::EmbeddingDone(const TEmbedOutcome& outcome) {
    if (FEmbedThread)
        FEmbedThread->wait();
    FEmbedThread.reset();
    FEmbedStop.reset();
    FStep = TStep::Recognize;
    FEmbedOutcome = outcome;
    FConsoleLines.append(outcome.Note);
    if (const int row = FJobs.rowOf(FCurrentRowId); row >= 0)
        emit jobNote(row, outcome.Note);
    // The outputs are written either way: the job's result is theirs.
    EndFinishedJob(true);
}

void TConversionEngine::StopEmbedding() {
    if (!FEmbedThread)
        return;
    if (FEmbedStop)
        *FEmbedStop = true;
    FEmbedThread->wait();
    FEmbedThread.reset();
}
