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
#include "core/app/media/SourceTags.h"
#include "core/app/output/NewFiles.h"
#include "core/app/output/OutputNames.h"
#include "core/app/recognizer/ConsoleLines.h"
#include "core/app/recognizer/RecognizerDevices.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/Folders.h"
#include "core/app/speakers/SpeakerStep.h"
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
#include <QThread>

#include <algorithm>
#include <utility>

TConversionEngine::TConversionEngine(TJobListModel& jobs, QObject* parent)
    : QObject(parent), FJobs(jobs) {
    JobSettings = [] { return TJobSettings{}; };
    Clock = [] {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference();
    };
    FSpeakerHelper = SpeakerHelperIn(QCoreApplication::applicationDirPath());
    connect(&FJobs, &QAbstractItemModel::rowsRemoved, this, &TConversionEngine::RowsRemoved);
    connect(&FJobs, &QAbstractItemModel::modelReset, this, &TConversionEngine::RowsRemoved);
    connect(&FJobs, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
    // The estimates count down between the recognizer's reports.
    FTimeLeftTick.setInterval(1000);
    connect(&FTimeLeftTick, &QTimer::timeout, this, &TConversionEngine::UpdateTimeLeft);
    // The lengths of the files still to come, read off the interface thread while the first
    // files are recognised.
    FProbe = new TDurationProbe(this);
    connect(FProbe, &TDurationProbe::durationKnown, this, [this](quint64 id, double seconds) {
        if (!(seconds > 0))
            return;
        // A row still to come has its length counted in the sums at once; rows that have
        // started are not kept (a list of 100,000 would keep them all).
        if (FRunning && id > FCurrentRowId && !FDurations.contains(id) && FJobs.rowOf(id) >= 0) {
            FDurations.insert(id, seconds);
            if (id > FToComeAfterId) {
                ++FToCome.Known;
                FToCome.KnownSeconds += seconds;
                if (FJobs.rowOf(id) == FJobs.rowOf(FToComeAfterId) + 1)
                    FToCome.FirstSeconds = seconds;
            }
        }
        // Counting the rows to come costs as much as there are rows: with a long list, the
        // lengths that arrive together are counted once.
        if (FRunning && !FRemainingRowsTimer.isActive())
            FRemainingRowsTimer.start();
    });
    FRemainingRowsTimer.setSingleShot(true);
    FRemainingRowsTimer.setInterval(100);
    connect(&FRemainingRowsTimer, &QTimer::timeout, this, [this] {
        if (FRunning) {
            FTimeLeft.SetRemainingWork(FToCome);
            UpdateTimeLeft();
        }
    });
}

TConversionEngine::~TConversionEngine() {
    StopEmbedding();
}

void TConversionEngine::EnsureRunner() {
    if (FRunner)
        return;
    FRunner = new TDosCommand(this);
    FRunner->setObjectName(QStringLiteral("DosCommand1"));
    FRunner->setInputToOutput(false);
    FRunner->setMaxTimeAfterBeginning(0);
    FRunner->setMaxTimeAfterLastOutput(0);
    // A child's console is kept within bounds (see ConsoleKeep.h), its lines too.
    FRunner->setMaxLineLength(ConsoleLineLength);
    FRunner->setMaxLines(ConsoleTailLines);
    FRunner->setOnNewLine([this](TDosCommand*, const QString& ANewLine, TOutputType AType) {
        // A line still waiting for its end arrives again once it is complete.
        if (AType != otEntireLine)
            return;
        if (FStep == TStep::Tags)
            FTagAnswer += ANewLine.toUtf8() + '\n';
        else if (FStep == TStep::Decode)
            HandleDecodeLine(ANewLine);
        else if (FStep == TStep::Speakers)
            HandleSpeakerLine(ANewLine);
        else
            HandleLine(ANewLine);
    });
    // A program that cannot be started (gone, not executable) fails its job with the reason in
    // the row; the run goes on and never waits on a box.
    FRunner->setOnExecuteError([this](TDosCommand*, const Exception& AE, bool& AHandled) {
        AHandled = true;
        // The speaker helper's failure costs only the labels (EndSpeakerStep says so).
        if (FStep == TStep::Speakers) {
            FSpeakerStartError = AE.message();
            return;
        }
        FFailureReason = AE.message();
        FConsoleLines.append(FFailureReason);
        emit startFailed(FFailureReason);
    });
    FRunner->setOnTerminated([this](TDosCommand*) { JobTerminated(); });
}

const QString& TConversionEngine::TempOutputFile() const {
    static const QString none;
    return FJob ? FJob->FirstTempFile() : none;
}

const QString& TConversionEngine::FinalOutputFile() const {
    static const QString none;
    return FJob ? FJob->FirstFinalFile() : none;
}

QStringList TConversionEngine::FinalOutputFiles() const {
    if (!FSkippedOutputs.isEmpty())
        return FSkippedOutputs;
    return FJob ? FJob->WrittenFiles() : QStringList();
}

int TConversionEngine::CurrentIndex() const {
    return FJobs.rowOf(FCurrentRowId);
}

QString TConversionEngine::ModelFileOf(int modelIndex) const {
    const QList<TModelInfo>& models = ModelCatalogue();
    if (modelIndex >= 1 && modelIndex < models.size())
        return FDataFolder + models.at(modelIndex).LocalName;
    return BaseModelFile(FWhisperFolder, FDataFolder);
}

QString TConversionEngine::VadModelFile() const {
    return FWhisperFolder + QStringLiteral("ggml-silero-vad.bin");
}

bool TConversionEngine::Start() {
    if (FRunning || FJobs.count() == 0)
        return false;
    EnsureRunner();
    FRunning = true;
    FStopRequested = false;
    FMarquee = true;
    emit marquee(true);
    FJobs.clearResults();
    FStartTick = platform::GetTickCount();
    FRunStartMs = Clock();
    FPausedMs = 0;
    FTimeLeft.StartRun(0);
    FDurations.clear();
    FProbe->Cancel();
    FProbedUpToId = FJobs.rowId(0);
    ProbeAhead(0);
    FTimeLeftTick.start();
    FCurrentRowId = FJobs.rowId(0);
    FToCome = WorkAfter(-1);
    FToComeAfterId = 0;
    // The user may press STOP or empty the list while the cleared list is painted.
    QCoreApplication::processEvents();
    if (FStopRequested || FJobs.count() == 0) {
        FinishRun();
        return true;
    }
    ProcessJob(0);
    return true;
}

void TConversionEngine::Stop() {
    if (!FRunning)
        return;
    FStopRequested = true;
    // Writing the lyrics into the source gives up; the source stays as it was.
    if (FStep == TStep::Embed && FEmbedStop)
        *FEmbedStop = true;
    // A held program is ended all the same (SIGKILL ends it where it stands).
    if (FRunner)
        FRunner->Stop();
}

void TConversionEngine::ProcessJob(int index) {
    FSettings = JobSettings();
    // Shown as the user sees it: undecodable bytes of a name are marked.
    const QString caption = FJobs.caption(index);
    const QString source = DisplayPathText(caption);
    FCurrentRowId = FJobs.rowId(index);
    // Lengths of rows that start before the probe reached them are not wanted any more: with
    // jobs quicker than the probe (a list of converted files skipped), they would pile up.
    FProbe->ForgetThrough(FCurrentRowId);
    const int count = FJobs.count();
    if (count == 1)
        // Translation group: Main window: status line
        emit statusText(translate(QStringLiteral("Processing %1...")).arg(source));
    else
        emit statusText(translate(QStringLiteral("Processing %1 / %2 (%3)..."))
                            .arg(QString::number(index + 1), QString::number(count), source));
    // The last job's files go, its link to an output folder with them; this job's come.
    FJob.reset();
    FSkippedOutputs.clear();
    EnsureWorkFolder();
    FJob = std::make_unique<TJobFiles>(FWorkFolder, FDataFolder);
    const QString base = FJob->OutputBaseFor(caption, FSettings);
    if (FSettings.SkipConverted) {
        if (std::optional<QStringList> existing =
                FJob->ExistingOutputs(base, OutputFormatsOf(FSettings.Formats))) {
            SkipJob(*existing);
            return;
        }
    }
    ProbeAhead(index);
    FTimeLeft.StartFile(FDurations.take(FCurrentRowId), WorkingMs());
    StartedRowLeavesWorkToCome(index);
    FTimeLeft.SetRemainingWork(FToCome);
    UpdateTimeLeft();
    ConvertFile(caption, base);
}

bool TConversionEngine::EnsureWorkFolder() {
    // Made at start; made again when that failed or when the folder has gone since (another
    // copy ending at the same moment may have taken the shared parent with it).
    if (FWorkFolder.isEmpty() || !QFileInfo(FWorkFolder).isDir())
        FWorkFolder = PrepareWorkFolder(platform::privateTempFolder());
    return !FWorkFolder.isEmpty();
}

void TConversionEngine::EndWithoutRecognizer(const QString& reason) {
    FConsoleLines.append(reason);
    FFailureReason = reason;
    // Nothing was started, so no termination will come. The job ends as one that produced nothing
    // and the run goes on; queued, so a list of such jobs does not nest ever deeper.
    QMetaObject::invokeMethod(this, &TConversionEngine::JobTerminated, Qt::QueuedConnection);
}

void TConversionEngine::ConvertFile(const QString& Infile, const QString& Outfile) {
    FConsoleLines.clear();
    FTranscript = {};
    FFailureReason.clear();
    FText.reset();
    FHeardShare.reset();
    FEmbedOutcome.reset();
    FRecognizerStarted = false;
    FSpeakersWanted = false;
    FSpeakerStepRan = false;
    FSpeakerLines.clear();
    FSpeakerStartError.clear();
    FSpeakerTurns.clear();
    FSpeakersFound.reset();
    FSpeakerNote.clear();
    if (!FSettings.AutoDetect && RecognizerLanguageCode(FSettings.LanguageItem).isEmpty()) {
        const QString& item = FSettings.LanguageItem;
        const QString name = item.left(item.indexOf(QLatin1Char('['))).trimmed();
        FConsoleLines.append(QStringLiteral("The speech recognizer does not know %1; the spoken "
                                            "language was detected.")
                                 .arg(name));
        emit languageDetected(FJobs.rowOf(FCurrentRowId), name);
    }
    FModelFile = ModelFileOf(FSettings.ModelIndex);
    // A missing base model has nothing to fall back to: the job ends below with what to do.
    if (!QFileInfo::exists(FModelFile) && FModelFile != ModelFileOf(0)) {
        // From code: neither the model setting nor the download question is touched.
        FSettings.ModelIndex = 0;
        FModelFile = ModelFileOf(0);
        emit modelFellBack();
        QCoreApplication::processEvents();
    }
    if (!FJob) // called on its own, not through ProcessJob
        FJob = std::make_unique<TJobFiles>(FWorkFolder, FDataFolder);

    FJob->PlanOutputs(Outfile, OutputFormatsOf(FSettings.Formats));
    // A destination that cannot take the file is found now, before minutes of recognition.
    if (QString problem; !FJob->DestinationTakesFiles(&problem)) {
        EndWithoutRecognizer(problem);
        return;
    }
    if (!EnsureWorkFolder()) {
        // Without its private folder the recognizer's output would land in whatever folder is
        // current.
        // The folder and the reason, so that whoever took it can be found.
        const QString why = platform::privateTempFolderNote();
        EndWithoutRecognizer(QStringLiteral("No private work folder could be made for the "
                                            "recognizer's output.") +
                             (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        return;
    }
    const QString input = FJob->PrepareInput(Infile);
    FArgs = TRecognizerArguments{};
    FRunLinesFrom = 0;
    // Checked before a long decoding, not after it. A package ships without the base model.
    if (!QFileInfo::exists(FModelFile)) {
        EndWithoutRecognizer(BaseModelMissingText(BaseModelDownloadTarget(FDataFolder)));
        return;
    }
    if (FSettings.SkipSilence && !QFileInfo::exists(VadModelFile())) {
        EndWithoutRecognizer(QStringLiteral("Skipping silence needs the voice-activity model, "
                                            "which is missing: ") +
                             VadModelFile());
        return;
    }
    PrepareSpeakerStep();
    if (PrepareText(Infile, input))
        StartDecodingOrRecognizer(Infile, input);
}

void TConversionEngine::StartDecodingOrRecognizer(const QString& caption, const QString& input) {
    // The speaker helper reads the decoded 16 kHz WAV, whatever the recognizer could read.
    if (NeedsDecoding(DisplayPathText(caption)) || FSpeakersWanted) {
        StartDecoding(input);
        return;
    }
    StartRecognizer(input);
}

bool TConversionEngine::RunCommand(const QString& commandLine) {
    FRunner->setCommandLine(commandLine);
    // Every path on the command line is absolute. A recognizer built with loadable backends
    // also loads libraries from the folder it is started in, so it starts in our private work
    // folder, never in a folder of the user's that anyone may have put a library into.
    FRunner->setCurrentDir(FWorkFolder);
    try {
        FRunner->Execute();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        const QString message = own ? own->message() : QString::fromLocal8Bit(e.what());
        FFailureReason = message;
        FConsoleLines.append(message);
        emit startFailed(message);
        QMetaObject::invokeMethod(this, &TConversionEngine::JobTerminated, Qt::QueuedConnection);
        return false;
    }
    // STOP pressed while the model list was repainted: the fresh job is stopped at once.
    if (FStopRequested)
        FRunner->Stop();
    return true;
}

void TConversionEngine::StartDecoding(const QString& input) {
    // The recognizer reads four formats; anything else becomes a WAV of its first audio stream.
    const QString ffmpeg = FFfmpegProgram.isEmpty() ? FindFfmpeg() : FFfmpegProgram;
    if (ffmpeg.isEmpty() || !QFileInfo(ffmpeg).isExecutable()) {
        EndWithoutRecognizer(FfmpegMissingMessage());
        return;
    }
    FStep = TStep::Decode;
    FDecodeDuration = 0;
    RunCommand(FfmpegCommandLine(ffmpeg, input, FJob->DecodedFile()));
}

void TConversionEngine::HandleDecodeLine(const QString& line) {
    // Progress lines are many and say nothing after the fact: only the others are kept.
    const std::optional<double> done = ParseFfmpegProgress(line);
    if (!done) {
        if (!IsFfmpegProgressLine(line))
            KeepConsoleLine(FConsoleLines, FRunLinesFrom, line);
        if (const std::optional<double> duration = ParseFfmpegDuration(line))
            FDecodeDuration = *duration;
        return;
    }
    if (!(FDecodeDuration > 0))
        return;
    if (FMarquee) {
        FMarquee = false;
        emit marquee(false);
    }
    if (const std::optional<int> position = ProgressPosition(*done, FDecodeDuration))
        emit progress(*position);
}

bool TConversionEngine::DecodingSucceeded() {
    FStep = TStep::Recognize;
    const bool ended = FRunner->EndStatus() == esProcess && FRunner->ExitCode() == 0;
    if (ended && FileSizeOf(FJob->DecodedPath()) > 44)
        return true;
    // A killed or crashed ffmpeg says nothing useful before it goes: its signal is the reason.
    const int signal = FRunner->EndStatus() == esProcess ? FRunner->TermSignal() : 0;
    FFailureReason = signal != 0 ? QStringLiteral("ffmpeg ended with %1.").arg(SignalText(signal))
                                 : FfmpegFailureReason(FConsoleLines);
    FConsoleLines.append(FFailureReason);
    return false;
}

void TConversionEngine::StartRecognizer(const QString& input) {
    FStep = TStep::Recognize;
    const QList<const TOutputFormat*> formats = OutputFormatsOf(FSettings.Formats);
    const TWriteOptions writing{FSettings.LineLength, FSettings.WordTimedLyrics,
                                FSettings.TwoLineSubtitles};
    // A text is timed by the recognized words, whatever the formats are.
    // Speakers are given word by word: a cue or line starts where the speaker changes.
    const bool words = FText.has_value() || FSpeakersWanted ||
                       std::any_of(formats.cbegin(), formats.cend(),
                                   [&](const TOutputFormat* f) { return f->WantsWords(writing); });
    const TRecognizerFiles files{FWhisperFolder + QStringLiteral("whisper-cli"),
                                 ShortPath(FModelFile), input, FJob->RecognizerOutputBase(words),
                                 VadModelFile()};
    FArgs = RecognizerArgumentsFor(FSettings, formats, files);
    if (FSpeakersWanted)
        FArgs.WordJson = true;
    if (FText) {
        FArgs.WordJson = true;
        if (FSettings.TextAsPrompt)
            FArgs.Prompt = PromptOfText(*FText);
    }
    FAudioDuration = 0.0;
    FRunLinesFrom = FConsoleLines.size();
    FRecognizerStarted = true;
    RunCommand(BuildRecognizerCommandLine(FArgs));
}

bool TConversionEngine::RetryOnProcessor() {
    // Only a signal is a crash: an exit status above 128 is the recognizer's own answer.
    const int signal = RecognizerSignal();
    if (signal == 0)
        return false;
    // A recognizer that died from a signal with the graphics card in use may have met a driver
    // fault: the job runs once more on the processor rather than being lost. One that said it
    // stayed on the processor gains nothing from a second run.
    if (!FSettings.UseGpu || FArgs.NoGpu ||
        DeviceUsedFrom(FConsoleLines.mid(FRunLinesFrom)) == QStringLiteral("processor")) {
        // The job's reason, after everything the recognizer printed.
        FFailureReason = QStringLiteral("The recognizer ended with %1.").arg(SignalText(signal));
        FConsoleLines.append(FFailureReason);
        return false;
    }
    Note(QStringLiteral("The recognizer ended with signal %1 while using the graphics card; the "
                        "file was recognised again on the processor (-ng).")
             .arg(signal));
    FJob->RemoveRecognizerOutputs();
    FArgs.NoGpu = true;
    FRunLinesFrom = FConsoleLines.size();
    // The file starts over: its progress so far says nothing about the processor's speed.
    FTimeLeft.StartFile(FAudioDuration, WorkingMs());
    FAudioDuration = 0.0;
    FMarquee = true;
    emit marquee(true);
    RunCommand(BuildRecognizerCommandLine(FArgs));
    return true;
}

int TConversionEngine::RecognizerSignal() const {
    // FArgs names a tool only once the job has started the recognizer. The speaker helper runs
    // only after a recognizer that exited by itself.
    if (!FRunner || FArgs.Tool.isEmpty() || FSpeakerStepRan || FRunner->EndStatus() != esProcess)
        return 0;
    return FRunner->TermSignal();
}

void TConversionEngine::Note(const QString& text) {
    FConsoleLines.append(text);
    emit jobNote(FJobs.rowOf(FCurrentRowId), text);
}

void TConversionEngine::HandleLine(const QString& ANewLine) {
    KeepConsoleLine(FConsoleLines, FRunLinesFrom, ANewLine);
    const double duration = ParseDurationLine(ANewLine);
    if (duration > 0) {
        FAudioDuration = duration;
        FTimeLeft.SetFileDuration(duration);
    }
    const double end = ParseSegmentEnd(ANewLine);
    if (!(end > 0))
        return;
    FTimeLeft.FileProgress(std::min(end, FAudioDuration > 0 ? FAudioDuration : end), WorkingMs());
    UpdateTimeLeft();
    if (FMarquee) {
        FMarquee = false;
        emit marquee(false);
    }
    if (const std::optional<int> position = ProgressPosition(end, FAudioDuration))
        emit progress(*position);
}

bool TConversionEngine::FinishJobOutput() {
    QString note;
    const std::optional<TTranscript> words = FJob->ReadWords(&note);
    if (!note.isEmpty())
        Note(note);
    FTranscript = words ? *words : TranscriptOfConsoleLines(FConsoleLines.mid(FRunLinesFrom));
    FTranscript.Source = DisplayPathText(FJobs.caption(FJobs.rowOf(FCurrentRowId)));
    if (FTranscript.Language.isEmpty() && FArgs.Language != QStringLiteral("auto"))
        FTranscript.Language = FArgs.Language;
    FTranscript.Model = QFileInfo(FModelFile).fileName();
    FTranscript.DurationMs = qint64(FAudioDuration * 1000.0 + 0.5);
    // Word-timed lyrics and JSON name the song as its own tags do.
    const TSourceTags tags = ReadSourceTags(FJobs.caption(FJobs.rowOf(FCurrentRowId)));
    FTranscript.Title = tags.Title;
    FTranscript.Artist = tags.Artist;
    FTranscript.Album = tags.Album;
    // A format only Veltrino writes is written from what the recognizer found, once it has run
    // to its end.
    const bool recognized = RecognizerRanToEnd();
    if (FText)
        return FinishAlignedOutput(words, recognized);
    const TWriteOptions writing{FSettings.LineLength, FSettings.WordTimedLyrics,
                                FSettings.TwoLineSubtitles};
    bool ok = false;
    // With speaker labels every output is written from the labelled transcript.
    const bool labelled = !FSpeakerTurns.isEmpty() && !FTranscript.Segments.isEmpty();
    if (labelled)
        AssignSpeakers(FTranscript, FSpeakerTurns);
    else if (FSpeakersFound)
        FSpeakersFound.reset();
    // With word times the transcript is theirs, its length included.
    const QStringList problems =
        FJob->WriteOutputs(words || labelled ? &FTranscript : nullptr,
                           recognized ? &FTranscript : nullptr, writing, FSettings.Encoding, &ok);
    FConsoleLines.append(problems);
    if (!ok && !problems.isEmpty())
        FFailureReason = problems.first();
    FJob->RemoveTemporaries();
    return ok;
}

void TConversionEngine::JobTerminated() {
    if (!FRunning)
        return;
    if (!FSkippedOutputs.isEmpty()) {
        EndSkippedJob();
        return;
    }
    if (!FStopRequested && FJobs.rowOf(FCurrentRowId) >= 0) {
        if (FStep == TStep::Tags) {
            ContinueAfterTags();
            return;
        }
        if (FStep == TStep::Decode) {
            if (DecodingSucceeded()) {
                // The bar runs without a position again while the recognizer loads its model.
                FMarquee = true;
                emit marquee(true);
                StartRecognizer(FJob->DecodedPath());
                return;
            }
        } else if (FStep == TStep::Speakers) {
            EndSpeakerStep();
        } else if (RetryOnProcessor() || StartSpeakerStep()) {
            return;
        }
    }
    // Stopped while the speakers were sought: the recognition is complete, and is written.
    if (FStep == TStep::Speakers)
        EndSpeakerStep();
    FStep = TStep::Recognize;
    FTimeLeft.FileDone(WorkingMs());
    FMarquee = false;
    emit marquee(false);
    const int row = FJobs.rowOf(FCurrentRowId);
    if (FStopRequested && !FSpeakerStepRan) {
        if (row >= 0) {
            // Translation group: Main window: job list
            FJobs.setResult(row, TRANSLATABLE(QStringLiteral("Stopped")));
            emit jobResult(row, QStringLiteral("Stopped"));
        }
        // A stopped job leaves neither its output nor a copy of its input behind.
        FJob->RemoveTemporaries();
        FinishRun();
        return;
    }
    if (row < 0) {
        // Its row was removed: nothing is written anywhere, and the job leaves no file behind.
        FJob->RemoveTemporaries();
        FinishRun();
        return;
    }
    const bool ok = FinishJobOutput();
    // The source's tags change only once every output is safely written.
    if (ok && FSettings.EmbedLyrics && StartEmbedding())
        return;
    EndFinishedJob(ok);
}

void TConversionEngine::EndFinishedJob(bool ok) {
    const int row = FJobs.rowOf(FCurrentRowId);
    if (row < 0) {
        // Its row was removed meanwhile: the result has nowhere to go.
        FinishRun();
        return;
    }
    // State words, shown translated by the job list.
    // Translation group: Main window: job list
    const QString result =
        ok ? TRANSLATABLE(QStringLiteral("OK")) : TRANSLATABLE(QStringLiteral("Error"));
    FJobs.setResult(row, result);
    emit jobResult(row, result);
    if (!ok && FSettings.ShowErrorDetails) {
        const TFailureFacts facts{DisplayPathText(FJobs.caption(row)),
                                  FJob->ShownPath(FinalOutputFile()),
                                  FModelFile,
                                  FreeMemoryText(),
                                  FreeDiskText(FolderOf(FinalOutputFile())),
                                  CpuName(),
                                  FConsoleLines,
                                  DeviceUsed()};
        emit failureReport(row, BuildFailureReport(facts));
    }
    NextJob();
}

void TConversionEngine::NextJob() {
    // A result's handler may have stopped the run or emptied the list.
    const int next = FJobs.rowOf(FCurrentRowId) + 1;
    if (!FRunning || FStopRequested || next <= 0 || next >= FJobs.count()) {
        if (FRunning)
            FinishRun();
        return;
    }
    FMarquee = true;
    emit marquee(true);
    ProcessJob(next);
}

QString TConversionEngine::DeviceUsed() const {
    // The last run's lines: after a second run on the processor, that is where the job ended.
    return DeviceUsedFrom(FConsoleLines.mid(FRunLinesFrom));
}

void TConversionEngine::FinishRun() {
    FRunning = false;
    // The next run starts unheld.
    Resume();
    if (FJob)
        FJob->RemoveOutputFolderLink();
    FTimeLeftTick.stop();
    FRemainingRowsTimer.stop();
    // The files still to come will not come: their lengths are no longer wanted.
    FProbe->Cancel();
    UpdateTimeLeft();
    FMarquee = false;
    emit marquee(false);
    // Unsigned 32-bit arithmetic: a wrap of the tick counter during the run still gives the span.
    const std::uint32_t elapsed = platform::GetTickCount() - FStartTick;
    // ASCII digits with the user's decimal separator, whatever digits the locale writes.
    const QString seconds = QString::number(elapsed / 1000.0, 'f', 3)
                                .replace(QLatin1Char('.'), QLocale().decimalPoint());
    // Translation group: Main window: status line
    emit statusText(translate(QStringLiteral("Finished (Elapsed Time: %s sec)"))
                        .replace(QStringLiteral("%s"), seconds));
    emit runFinished(elapsed);
}
