// The speaker step of a job: veltrino-diarize, run by the same runner as the recognizer once the
// recognizer has run to its end. Its failure of any kind (a missing model, a crash, a garbled
// answer, STOP) costs only the labels: the transcript is written without them and the row, the
// console lines and veltrino-cli's report say why.
//
// Runs on the thread that owns the engine.

#include "core/app/engine/ConversionEngine.h"

#include "core/app/engine/JobFiles.h"
#include "core/app/speakers/SpeakerStep.h"
#include "core/process/DosCommand.h"

void TConversionEngine::PrepareSpeakerStep() {
    if (!FSettings.SpeakerLabels)
        return;
    const QString problem = SpeakerStepProblem(FSpeakerHelper, FDataFolder);
    if (problem.isEmpty())
        FSpeakersWanted = true;
    else
        SpeakersLeftOut(problem);
}

void TConversionEngine::SpeakersLeftOut(const QString& problem) {
    FSpeakerNote = QStringLiteral("Speaker labels were left out: ") + problem + QLatin1Char('.');
    Note(FSpeakerNote);
}

bool TConversionEngine::RecognizerRanToEnd() const {
    if (FSpeakerStepRan)
        return true;
    return FRecognizerStarted && FRunner && FRunner->EndStatus() == esProcess &&
           FRunner->ExitCode() == 0;
}

bool TConversionEngine::StartSpeakerStep() {
    if (!FSpeakersWanted || FSpeakerStepRan || FStep != TStep::Recognize || !RecognizerRanToEnd())
        return false;
    FSpeakerStepRan = true;
    FStep = TStep::Speakers;
    FMarquee = true;
    emit marquee(true);
    FRunner->setCommandLine(SpeakerHelperCommandLine(FSpeakerHelper, FDataFolder,
                                                     FSettings.SpeakerCount, FJob->DecodedPath()));
    FRunner->setCurrentDir(FWorkFolder);
    try {
        FRunner->Execute();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        FSpeakerStartError = own ? own->message() : QString::fromLocal8Bit(e.what());
        QMetaObject::invokeMethod(this, &TConversionEngine::JobTerminated, Qt::QueuedConnection);
        return true;
    }
    if (FStopRequested)
        FRunner->Stop();
    return true;
}

void TConversionEngine::HandleSpeakerLine(const QString& line) {
    if (const std::optional<int> percent = SpeakerProgress(line)) {
        if (FMarquee) {
            FMarquee = false;
            emit marquee(false);
        }
        emit progress(*percent);
        return;
    }
    FSpeakerLines.append(line);
}

namespace {
// The helper's last message (not a turn), for a failure's note.
QString lastMessage(const QStringList& lines) {
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->trimmed().isEmpty() && !it->trimmed().startsWith(QLatin1Char('{')))
            return it->trimmed();
    return {};
}
} // namespace

void TConversionEngine::EndSpeakerStep() {
    FStep = TStep::Recognize;
    const bool exited = FRunner->EndStatus() == esProcess;
    const int signal = exited ? FRunner->TermSignal() : 0;
    QString problem;
    if (FStopRequested) {
        problem = QStringLiteral("the search for speakers was stopped");
    } else if (!FSpeakerStartError.isEmpty()) {
        problem =
            QStringLiteral("the speaker helper could not be started (%1)").arg(FSpeakerStartError);
    } else if (signal != 0) {
        problem = QStringLiteral("the speaker helper ended with %1").arg(SignalText(signal));
    } else if (!exited || FRunner->ExitCode() != 0) {
        const QString message = lastMessage(FSpeakerLines);
        problem = QStringLiteral("the speaker helper failed (exit status %1%2)")
                      .arg(exited ? FRunner->ExitCode() : -1)
                      .arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    } else {
        const TSpeakerReading reading =
            ReadSpeakerTurns(FSpeakerLines, qint64(FAudioDuration * 1000.0 + 0.5));
        if (!reading.Ok)
            problem = QStringLiteral("the speaker helper's answer cannot be used (%1)")
                          .arg(reading.Problem);
        else if (reading.Turns.isEmpty())
            problem = QStringLiteral("no speaker was found");
        else {
            FSpeakerTurns = reading.Turns;
            FSpeakersFound = reading.Speakers;
        }
    }
    // Its lines are kept with the job's, for the report, after the recognizer's.
    for (const QString& line : FSpeakerLines)
        if (!line.trimmed().startsWith(QLatin1Char('{')))
            FConsoleLines.append(line);
    if (!problem.isEmpty())
        SpeakersLeftOut(problem);
}
