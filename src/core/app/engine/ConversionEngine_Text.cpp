// A job with a text of its own: where the text comes from (attached to the row, or the
// recording's lyrics tag read by ffprobe as a step of the job) and the outputs written from it.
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
#include "core/app/speakers/SpeakerTurns.h"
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

bool TConversionEngine::PrepareText(const QString& caption, const QString& input) {
    const int row = FJobs.rowOf(FCurrentRowId);
    const QString attached = row >= 0 ? FJobs.textFile(row) : QString();
    if (!attached.isEmpty()) {
        // Read before minutes of recognition: a text that cannot be used ends the job now.
        TTextReading reading = ReadAlignmentTextFile(attached);
        if (!reading.Text) {
            EndWithoutRecognizer(QStringLiteral("The text could not be used: ") + reading.Problem);
            return false;
        }
        FText = std::move(reading.Text);
        if (FText->NarrowEncoding)
            Note(QStringLiteral("The text %1 is not UTF-8; it was read in the system's encoding.")
                     .arg(FText->Name));
        return true;
    }
    if (!FSettings.TextFromTags)
        return true;
    const QString ffprobe = FFfprobeProgram.isEmpty() ? FindFfprobe() : FFfprobeProgram;
    if (ffprobe.isEmpty() || !QFileInfo(ffprobe).isExecutable()) {
        Note(QStringLiteral("The lyrics tag could not be read: ffprobe (part of ffmpeg) was not "
                            "found. The file was recognised without a text."));
        return true;
    }
    FStep = TStep::Tags;
    FTagAnswer.clear();
    FPendingCaption = caption;
    FPendingInput = input;
    // A lyrics tag is one line of ffprobe's answer, however long the song: the console's bound
    // for a line is lifted for it, up to a megabyte.
    FRunner->setMaxLineLength(LyricsTagLineLength);
    RunCommand(LyricsTagCommandLine(ffprobe, input));
    return false;
}

void TConversionEngine::ContinueAfterTags() {
    FStep = TStep::Recognize;
    FRunner->setMaxLineLength(ConsoleLineLength);
    if (const std::optional<QString> lyrics = LyricsOfProbeAnswer(std::exchange(FTagAnswer, {}))) {
        TTextReading reading = AlignmentTextOf(*lyrics, QStringLiteral("the lyrics tag"));
        if (reading.Text)
            FText = std::move(reading.Text);
        else
            Note(reading.Problem + QStringLiteral(" The file was recognised without a text."));
    }
    StartDecodingOrRecognizer(FPendingCaption, FPendingInput);
}

bool TConversionEngine::FinishAlignedOutput(const std::optional<TTranscript>& words,
                                            bool recognized) {
    // The recognizer's own outputs are not the text's: a run that failed writes nothing.
    if (!recognized) {
        FJob->RemoveTemporaries();
        return false;
    }
    TAlignmentOutcome outcome =
        AlignTextToWords(FText->Lines, words ? words->Words() : QList<TTimedWord>(),
                         FTranscript.DurationMs, FSettings.MinimumMatch);
    if (outcome.Words > 0)
        FHeardShare = outcome.HeardShare();
    if (!outcome.Ok) {
        Note(QStringLiteral("The text could not be aligned: ") + outcome.Problem);
        FJob->RemoveTemporaries();
        return false;
    }
    Note(QStringLiteral("%1 of the words of %2 were heard.")
             .arg(HeardPercentText(outcome.HeardShare()), FText->Name));
    // The text's lines are the user's: each takes one speaker and none is split.
    if (!FSpeakerTurns.isEmpty())
        AssignSpeakersByLine(outcome.Aligned.Transcript, FSpeakerTurns);
    else if (FSpeakersFound)
        FSpeakersFound.reset();
    TTranscript aligned = outcome.Aligned.Transcript;
    aligned.Source = FTranscript.Source;
    aligned.Language = FTranscript.Language;
    aligned.Model = FTranscript.Model;
    aligned.DurationMs = FTranscript.DurationMs;
    aligned.Title = FTranscript.Title;
    aligned.Artist = FTranscript.Artist;
    aligned.Album = FTranscript.Album;
    FTranscript = std::move(aligned);
    const TWriteOptions writing{FSettings.LineLength, FSettings.WordTimedLyrics,
                                FSettings.TwoLineSubtitles};
    bool ok = false;
    FConsoleLines.append(
        FJob->WriteAlignedOutputs(outcome.Aligned, writing, FSettings.Encoding, &ok));
    FJob->RemoveTemporaries();
    return ok;
}
