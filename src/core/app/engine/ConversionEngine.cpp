#include "core/app/engine/ConversionEngine.h"

#include "core/app/engine/FailureReport.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/media/MediaDuration.h"
#include "core/app/media/MediaFormats.h"
#include "core/app/output/CueLayout.h"
#include "core/app/recognizer/ConsoleParsing.h"
#include "core/app/recognizer/RecognitionOptions.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/recognizer/RecognizerDevices.h"
#include "core/app/recognizer/RecognizerJson.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/Folders.h"
#include "core/models/ModelCatalogue.h"
#include "core/platform/PathBytes.h"
#include "core/platform/Paths.h"
#include "core/platform/TickCount.h"
#include "core/process/DosCommand.h"
#include "core/services/translation/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

TConversionEngine::TConversionEngine(TJobListModel& jobs, QObject* parent)
    : QObject(parent), FJobs(jobs) {
    JobSettings = [] { return TJobSettings{}; };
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
        FDurations.insert(id, seconds);
        if (FRunning)
            RemainingRowsChanged();
    });
}

TConversionEngine::~TConversionEngine() = default;

void TConversionEngine::EnsureRunner() {
    if (FRunner)
        return;
    FRunner = new TDosCommand(this);
    FRunner->setObjectName(QStringLiteral("DosCommand1"));
    FRunner->setInputToOutput(false);
    FRunner->setMaxTimeAfterBeginning(0);
    FRunner->setMaxTimeAfterLastOutput(0);
    FRunner->setOnNewLine([this](TDosCommand*, const QString& ANewLine, TOutputType) {
        if (FStep == TStep::Decode)
            HandleDecodeLine(ANewLine);
        else
            HandleLine(ANewLine);
    });
    FRunner->setOnTerminated([this](TDosCommand*) { JobTerminated(); });
}

namespace {
// The job's output types in order, the first one first, each once.
QList<TOutputKind> OutputKindsOf(const TJobSettings& settings) {
    QList<TOutputKind> kinds{OutputTypeAt(settings.OutputType)};
    for (const int type : settings.MoreOutputTypes) {
        const TOutputKind kind = OutputTypeAt(type);
        if (std::none_of(kinds.cbegin(), kinds.cend(), [&](const TOutputKind& known) {
                return known.Extension == kind.Extension;
            }))
            kinds.append(kind);
    }
    return kinds;
}
// The lines of an output laid out from the word times, by the output's extension.
QStringList WordOutputLines(const QString& extension, const QList<TTimedWord>& words,
                            int lineLength) {
    if (extension == QStringLiteral(".lrc"))
        return KaraokeLrcLines(words, lineLength);
    if (extension == QStringLiteral(".srt"))
        return TwoLineSrtLines(words, lineLength);
    if (extension == QStringLiteral(".vtt"))
        return TwoLineVttLines(words, lineLength);
    return SentenceTextLines(words);
}
} // namespace

const QString& TConversionEngine::TempOutputFile() const {
    static const QString none;
    return FOutputs.isEmpty() ? none : FOutputs.first().TempFile;
}

const QString& TConversionEngine::FinalOutputFile() const {
    static const QString none;
    return FOutputs.isEmpty() ? none : FOutputs.first().FinalFile;
}

QStringList TConversionEngine::FinalOutputFiles() const {
    QStringList files;
    for (const TJobOutput& output : FOutputs)
        if (output.Written)
            files.append(ShownPath(output.FinalFile));
    return files;
}

int TConversionEngine::CurrentIndex() const {
    return FJobs.rowOf(FCurrentRowId);
}

QString TConversionEngine::ModelFileOf(int modelIndex) const {
    const QList<TModelInfo>& models = ModelCatalogue();
    if (modelIndex >= 1 && modelIndex < models.size())
        return FDataFolder + models.at(modelIndex).LocalName;
    return FWhisperFolder + models.at(0).LocalName;
}

QString TConversionEngine::VadModelFile() const {
    return FWhisperFolder + QStringLiteral("ggml-silero-vad.bin");
}

QString TConversionEngine::LanguageCode(const TJobSettings& settings) {
    if (settings.AutoDetect)
        return QStringLiteral("auto");
    // A language the recognizer does not know would make it write nothing: it is detected.
    const QString code = RecognizerLanguageCode(settings.LanguageItem);
    return code.isEmpty() ? QStringLiteral("auto") : code;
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
    FRunClock.start();
    FTimeLeft.StartRun(0);
    FDurations.clear();
    FProbe->Cancel();
    QList<TDurationProbe::TItem> items;
    for (int row = 1; row < FJobs.count(); ++row)
        items.append({FJobs.rowId(row), FJobs.caption(row)});
    FProbe->Probe(items);
    FTimeLeftTick.start();
    FCurrentRowId = FJobs.rowId(0);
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
    if (FRunner)
        FRunner->Stop();
}

void TConversionEngine::ProcessJob(int index) {
    FSettings = JobSettings();
    // Shown, and named after, as the user sees it: undecodable bytes of a name are marked.
    const QString caption = FJobs.caption(index);
    const QString source = DisplayPathText(caption);
    FCurrentRowId = FJobs.rowId(index);
    const QString sourceFolder = FolderOf(source);
    const int count = FJobs.count();
    if (count == 1)
        emit statusText(QStringLiteral("Processing ") + source + QStringLiteral("..."));
    else
        emit statusText(QStringLiteral("Processing %1 / %2 (%3)...")
                            .arg(QString::number(index + 1), QString::number(count), source));
    if (!FSettings.AutoDetect && RecognizerLanguageCode(FSettings.LanguageItem).isEmpty() &&
        FLanguageToldFor != FSettings.LanguageItem) {
        FLanguageToldFor = FSettings.LanguageItem;
        const QString& item = FSettings.LanguageItem;
        emit languageDetected(item.left(item.indexOf(QLatin1Char('['))).trimmed());
    }
    FTimeLeft.StartFile(FDurations.value(FCurrentRowId, 0.0), FRunClock.elapsed());
    FTimeLeft.SetRemainingDurations(DurationsAfter(index));
    UpdateTimeLeft();
    QString base;
    RemoveOutputFolderLink();
    if (const QString bytesFolder = FolderOf(caption);
        FSettings.UseSourceFolder && HasUndecodableBytes(bytesFolder)) {
        base = OutputBase(OutputFolderLink(bytesFolder), source);
    } else if (FSettings.UseSourceFolder) {
        if (!QFileInfo::exists(sourceFolder) && !HasUndecodableBytes(caption))
            QDir().mkpath(sourceFolder);
        base = OutputBase(sourceFolder, source);
    } else {
        base = OutputBase(FSettings.Destination, source);
    }
    ConvertFile(caption, base);
}

QString TConversionEngine::OutputFolderLink(const QString& folder) {
    // Qt's file classes cannot name a folder whose name is not UTF-8; a link in the work folder
    // that holds the folder's own bytes can be named, and the outputs go through it.
    const QString shown = DisplayPathText(folder);
    if (!EnsureWorkFolder())
        return shown;
    const QString link = FWorkFolder + QStringLiteral("output");
    if (!LinkToPathBytes(folder, link))
        return shown;
    FOutputFolderLink = link;
    FOutputFolderShown = shown;
    return link;
}

void TConversionEngine::RemoveOutputFolderLink() {
    if (!FOutputFolderLink.isEmpty())
        QFile::remove(FOutputFolderLink);
    FOutputFolderLink.clear();
    FOutputFolderShown.clear();
}

QString TConversionEngine::ShownPath(const QString& path) const {
    if (FOutputFolderLink.isEmpty() || !path.startsWith(FOutputFolderLink + QLatin1Char('/')))
        return path;
    return FOutputFolderShown + path.mid(FOutputFolderLink.size());
}

bool TConversionEngine::EnsureWorkFolder() {
    // Made at start; made again when that failed or when the folder has gone since (another
    // copy ending at the same moment may have taken the shared parent with it).
    if (FWorkFolder.isEmpty() || !QFileInfo(FWorkFolder).isDir())
        FWorkFolder = PrepareWorkFolder(platform::privateTempFolder());
    return !FWorkFolder.isEmpty();
}

bool TConversionEngine::DestinationTakesFiles() {
    QString error;
    // Every output goes to the same folder: one check answers for all.
    if (CanCreateFileBeside(FinalOutputFile(), &error))
        return true;
    FConsoleLines.append(QStringLiteral("The output file could not be written: ") +
                         FolderOf(ShownPath(FinalOutputFile())) + QStringLiteral(": ") + error);
    return false;
}

QString TConversionEngine::PrepareInput(const QString& input) {
    FCopiedInputFile.clear();
    if (input.startsWith(QStringLiteral("\\\\"))) {
        // A network path separates its parts with backslashes; a slash may follow them.
        const QString name = input.mid(
            std::max(input.lastIndexOf(QLatin1Char('/')), input.lastIndexOf(QLatin1Char('\\'))) +
            1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        QString copy =
            FDataFolder + QStringLiteral("temp") + (dot < 0 ? QString() : name.mid(dot).toLower());
        QFile::remove(copy);
        copy = UniqueFileName(copy);
        QFile::copy(input, copy);
        FCopiedInputFile = copy;
        return copy;
    }
    return ShortPath(input);
}

void TConversionEngine::EndWithoutRecognizer() {
    // Nothing was started, so no termination will come. The job ends as one that produced nothing
    // and the run goes on; queued, so a list of such jobs does not nest ever deeper.
    for (TJobOutput& output : FOutputs)
        output.TempFile.clear();
    QMetaObject::invokeMethod(this, &TConversionEngine::JobTerminated, Qt::QueuedConnection);
}

void TConversionEngine::ConvertFile(const QString& Infile, const QString& Outfile) {
    FConsoleLines.clear();
    FModelFile = ModelFileOf(FSettings.ModelIndex);
    if (!QFileInfo::exists(FModelFile)) {
        // From code: neither the model setting nor the download question is touched.
        FSettings.ModelIndex = 0;
        FModelFile = ModelFileOf(0);
        emit modelFellBack();
        QCoreApplication::processEvents();
    }

    QString input = PrepareInput(Infile);
    FOutputs.clear();
    for (const TOutputKind& kind : OutputKindsOf(FSettings)) {
        const QString wanted = Outfile + kind.Extension;
        FOutputs.append({kind, QString(), wanted, UniqueFileName(wanted), false});
    }
    // A destination that cannot take the file is found now, before minutes of recognition.
    if (!DestinationTakesFiles()) {
        EndWithoutRecognizer();
        return;
    }
    if (!EnsureWorkFolder()) {
        // Without its private folder the recognizer's output would land in whatever folder is
        // current.
        // The folder and the reason, so that whoever took it can be found.
        const QString why = platform::privateTempFolderNote();
        FConsoleLines.append(QStringLiteral("No private work folder could be made for the "
                                            "recognizer's output.") +
                             (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        EndWithoutRecognizer();
        return;
    }
    if (HasUndecodableBytes(Infile)) {
        // The recognizer takes its file name as UTF-8 text; a name that is not UTF-8 reaches it
        // as a link in the work folder that names the file's own bytes.
        const QString shown = DisplayPathText(Infile);
        const qsizetype dot = shown.lastIndexOf(QLatin1Char('.'));
        const QString link =
            FWorkFolder + QStringLiteral("input") +
            (dot < 0 || shown.indexOf(QLatin1Char('/'), dot) >= 0 ? QString()
                                                                  : shown.mid(dot).toLower());
        if (LinkToPathBytes(Infile, link)) {
            FCopiedInputFile = link;
            input = link;
        }
    }
    FArgs = TRecognizerArguments{};
    FRunLinesFrom = 0;
    // Checked before a long decoding, not after it.
    if (FSettings.SkipSilence && !QFileInfo::exists(VadModelFile())) {
        FConsoleLines.append(QStringLiteral("Skipping silence needs the voice-activity model, "
                                            "which is missing: ") +
                             VadModelFile());
        EndWithoutRecognizer();
        return;
    }
    if (NeedsDecoding(DisplayPathText(Infile))) {
        StartDecoding(input);
        return;
    }
    StartRecognizer(input);
}

bool TConversionEngine::RunCommand(const QString& commandLine) {
    FRunner->setCommandLine(commandLine);
    try {
        FRunner->Execute();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        const QString message = own ? own->message() : QString::fromLocal8Bit(e.what());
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
        FConsoleLines.append(FfmpegMissingMessage());
        EndWithoutRecognizer();
        return;
    }
    FStep = TStep::Decode;
    FDecodeDuration = 0;
    FDecodedFile = FWorkFolder + QStringLiteral("decoded.wav");
    QFile::remove(FDecodedFile);
    RunCommand(FfmpegCommandLine(ffmpeg, input, FDecodedFile));
}

void TConversionEngine::HandleDecodeLine(const QString& line) {
    // Progress lines are many and say nothing after the fact: only the others are kept.
    const std::optional<double> done = ParseFfmpegProgress(line);
    if (!done) {
        if (!line.contains(QLatin1Char('=')) || line.contains(QLatin1Char(' ')))
            FConsoleLines.append(line);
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
    if (ended && FileSizeOf(FDecodedFile) > 44)
        return true;
    FConsoleLines.append(FfmpegFailureReason(FConsoleLines));
    return false;
}

bool TConversionEngine::WantsWords(const TOutputKind& kind) const {
    if (kind.Extension == QStringLiteral(".lrc"))
        return FSettings.WordTimedLyrics;
    if (kind.Extension == QStringLiteral(".txt"))
        return FSettings.WordTimedLyrics || FSettings.TwoLineSubtitles;
    return FSettings.TwoLineSubtitles;
}

void TConversionEngine::StartRecognizer(const QString& input) {
    FStep = TStep::Recognize;
    QString formatFlags;
    bool words = false;
    for (TJobOutput& output : FOutputs) {
        output.TempFile = FWorkFolder + QStringLiteral("temp") + output.Kind.Extension;
        if (QFileInfo::exists(output.TempFile))
            QFile::remove(output.TempFile);
        formatFlags += output.Kind.Flag;
        words = words || WantsWords(output.Kind);
    }
    FWordsFile = words ? FWorkFolder + QStringLiteral("temp.json") : QString();
    if (words)
        QFile::remove(FWordsFile);

    FArgs = TRecognizerArguments{};
    FArgs.Tool = FWhisperFolder + QStringLiteral("whisper-cli");
    FArgs.Model = ShortPath(FModelFile);
    FArgs.Input = input;
    FArgs.Language = LanguageCode(FSettings);
    FArgs.LineLengthText = QString::number(FSettings.LineLength);
    FArgs.FormatFlag = formatFlags;
    FArgs.OutputBase = FWorkFolder + QStringLiteral("temp");
    FArgs.Threads = FSettings.Threads;
    FArgs.Translate = FSettings.TranslateToEnglish;
    // One line, as the options window keeps it; a prompt of blanks only is no prompt.
    const QString prompt = OneLinePrompt(FSettings.Prompt);
    FArgs.Prompt = prompt.trimmed().isEmpty() ? QString() : prompt;
    FArgs.VadModel = FSettings.SkipSilence ? VadModelFile() : QString();
    FArgs.NoGpu = !FSettings.UseGpu;
    FArgs.WordJson = words;
    FAudioDuration = 0.0;
    FRunLinesFrom = FConsoleLines.size();
    RunCommand(BuildRecognizerCommandLine(FArgs));
}

bool TConversionEngine::RetryOnProcessor() {
    // A recognizer that died from a signal with the graphics card in use may have met a driver
    // fault: the job runs once more on the processor rather than being lost.
    if (!FSettings.UseGpu || FArgs.NoGpu || FArgs.Tool.isEmpty() ||
        FRunner->EndStatus() != esProcess || FRunner->ExitCode() <= 128)
        return false;
    // A recognizer that said it stayed on the processor gains nothing from a second run.
    if (DeviceUsedFrom(FConsoleLines.mid(FRunLinesFrom)) == QStringLiteral("processor"))
        return false;
    Note(QStringLiteral("The recognizer ended with signal %1 while using the graphics card; the "
                        "file was recognised again on the processor (-ng).")
             .arg(FRunner->ExitCode() - 128));
    RemoveTempOutputs();
    if (!FWordsFile.isEmpty())
        QFile::remove(FWordsFile);
    FArgs.NoGpu = true;
    FRunLinesFrom = FConsoleLines.size();
    // The file starts over: its progress so far says nothing about the processor's speed.
    FTimeLeft.StartFile(FAudioDuration, FRunClock.elapsed());
    FAudioDuration = 0.0;
    FMarquee = true;
    emit marquee(true);
    RunCommand(BuildRecognizerCommandLine(FArgs));
    return true;
}

void TConversionEngine::Note(const QString& text) {
    FConsoleLines.append(text);
    emit jobNote(FJobs.rowOf(FCurrentRowId), text);
}

void TConversionEngine::HandleLine(const QString& ANewLine) {
    FConsoleLines.append(ANewLine);
    const double duration = ParseDurationLine(ANewLine);
    if (duration > 0) {
        FAudioDuration = duration;
        FTimeLeft.SetFileDuration(duration);
    }
    const double end = ParseSegmentEnd(ANewLine);
    if (!(end > 0))
        return;
    FTimeLeft.FileProgress(std::min(end, FAudioDuration > 0 ? FAudioDuration : end),
                           FRunClock.elapsed());
    UpdateTimeLeft();
    if (FMarquee) {
        FMarquee = false;
        emit marquee(false);
    }
    if (const std::optional<int> position = ProgressPosition(end, FAudioDuration))
        emit progress(*position);
}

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

QString TConversionEngine::KeepUnsaved(const QByteArray& bytes, const QString& rawFile,
                                       const QString& finalBase) const {
    // Minutes of recognition are not thrown away because the destination failed: the output goes
    // to a folder of our own, under the name it was meant to have, never over another file.
    const QString folder = FDataFolder + QStringLiteral("Unsaved");
    const QString wanted =
        folder + QLatin1Char('/') + finalBase.mid(finalBase.lastIndexOf(QLatin1Char('/')) + 1);
    QString kept;
    QString error;
    if (QDir().mkpath(folder)) {
        if (rawFile.isEmpty()) {
            kept = WriteNewFile(UniqueFileName(wanted), wanted, bytes, &error);
        } else {
            QFile raw(rawFile);
            if (raw.open(QIODevice::ReadOnly))
                kept = WriteNewFile(UniqueFileName(wanted), wanted, raw.readAll(), &error);
        }
    }
    if (kept.isEmpty())
        return QStringLiteral(" (the transcription could not be kept either: %1)")
            .arg(error.isEmpty() ? folder : error);
    return QStringLiteral(". The transcription was kept in ") + kept;
}

QString TConversionEngine::FinishOneOutput(TJobOutput& output, bool* ok,
                                           const QList<TTimedWord>* words) const {
    *ok = false;
    QString problem;
    std::optional<QByteArray> bytes;
    if (words && WantsWords(output.Kind)) {
        bytes =
            EncodeOutputLines(WordOutputLines(output.Kind.Extension, *words, FSettings.LineLength),
                              FSettings.Encoding);
    } else if (QFileInfo::exists(output.TempFile) && FileSizeOf(output.TempFile) != 0) {
        try {
            QStringList lines = LoadOutputLines(output.TempFile);
            CleanOutputLines(lines);
            bytes = EncodeOutputLines(lines, FSettings.Encoding);
        } catch (const ELoadLines& e) {
            problem = QStringLiteral("The recognizer's output could not be read: ") +
                      QString::fromLocal8Bit(e.what()) +
                      KeepUnsaved({}, output.TempFile, output.FinalBase);
        }
    }
    if (bytes) {
        QString error;
        const QString written = WriteNewFile(output.FinalFile, output.FinalBase, *bytes, &error);
        if (written.isEmpty()) {
            problem = QStringLiteral("The output file could not be written: ") + error +
                      KeepUnsaved(*bytes, {}, output.FinalBase);
        } else {
            output.FinalFile = written;
            *ok = true;
        }
    }
    if (!output.TempFile.isEmpty())
        QFile::remove(output.TempFile);
    return problem;
}

std::optional<QList<TTimedWord>> TConversionEngine::ReadWords() {
    if (FWordsFile.isEmpty())
        return std::nullopt;
    const TWordReading reading = ReadRecognizerWords(FWordsFile);
    QFile::remove(FWordsFile);
    const bool recognised = std::any_of(FOutputs.cbegin(), FOutputs.cend(),
                                        [](const auto& o) { return FileSizeOf(o.TempFile) > 0; });
    if (!reading.Ok) {
        // Only worth saying when the recognizer did write its own lines, which are used instead.
        if (recognised)
            Note(QStringLiteral("The recognizer's word times could not be read (") +
                 reading.Problem + QStringLiteral("); its own lines were written instead."));
        return std::nullopt;
    }
    // No words at all: the recognizer's own (empty) result ends the job as it always has.
    if (reading.Words.isEmpty())
        return std::nullopt;
    return reading.Words;
}

QStringList TConversionEngine::FinishJobOutput(bool* ok) {
    // The job is OK only when every output type it asked for was written.
    *ok = !FOutputs.isEmpty();
    const std::optional<QList<TTimedWord>> words = ReadWords();
    QStringList problems;
    for (TJobOutput& output : FOutputs) {
        const QString problem = FinishOneOutput(output, &output.Written, words ? &*words : nullptr);
        *ok = *ok && output.Written;
        if (!problem.isEmpty())
            problems.append(problem);
    }
    RemoveInputCopy();
    return problems;
}

void TConversionEngine::RemoveTempOutputs() {
    for (const TJobOutput& output : FOutputs)
        if (!output.TempFile.isEmpty())
            QFile::remove(output.TempFile);
    if (!FWordsFile.isEmpty())
        QFile::remove(FWordsFile);
}

void TConversionEngine::RemoveInputCopy() {
    if (!FCopiedInputFile.isEmpty())
        QFile::remove(FCopiedInputFile);
    FCopiedInputFile.clear();
    // The decoded WAV goes with the job, whatever its end.
    if (!FDecodedFile.isEmpty())
        QFile::remove(FDecodedFile);
    FDecodedFile.clear();
}

void TConversionEngine::JobTerminated() {
    if (!FRunning)
        return;
    if (!FStopRequested && FJobs.rowOf(FCurrentRowId) >= 0) {
        if (FStep == TStep::Decode) {
            if (DecodingSucceeded()) {
                // The bar runs without a position again while the recognizer loads its model.
                FMarquee = true;
                emit marquee(true);
                StartRecognizer(FDecodedFile);
                return;
            }
        } else if (RetryOnProcessor()) {
            return;
        }
    }
    FStep = TStep::Recognize;
    FTimeLeft.FileDone(FRunClock.elapsed());
    FMarquee = false;
    emit marquee(false);
    const int row = FJobs.rowOf(FCurrentRowId);
    if (FStopRequested) {
        if (row >= 0) {
            FJobs.setResult(row, QStringLiteral("Stopped"));
            emit jobResult(row, QStringLiteral("Stopped"));
        }
        // A stopped job leaves neither its output nor a copy of its input behind.
        RemoveTempOutputs();
        RemoveInputCopy();
        FinishRun();
        return;
    }
    if (row < 0) {
        // Its row was removed: nothing is written anywhere, and the job leaves no file behind.
        RemoveTempOutputs();
        RemoveInputCopy();
        FinishRun();
        return;
    }
    bool ok = false;
    FConsoleLines.append(FinishJobOutput(&ok));
    const QString result = ok ? QStringLiteral("OK") : QStringLiteral("Error");
    FJobs.setResult(row, result);
    emit jobResult(row, result);
    if (!ok && FSettings.ShowErrorDetails) {
        const TFailureFacts facts{DisplayPathText(FJobs.caption(row)),
                                  ShownPath(FinalOutputFile()),
                                  FModelFile,
                                  FreeMemoryText(),
                                  FreeDiskText(FolderOf(FinalOutputFile())),
                                  CpuName(),
                                  FConsoleLines,
                                  DeviceUsed()};
        emit failureReport(row, BuildFailureReport(facts));
    }
    // The report's handler may have stopped the run or emptied the list.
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

QString TConversionEngine::DeviceUsed() const {
    // The last run's lines: after a second run on the processor, that is where the job ended.
    return DeviceUsedFrom(FConsoleLines.mid(FRunLinesFrom));
}

void TConversionEngine::FinishRun() {
    FRunning = false;
    RemoveOutputFolderLink();
    FTimeLeftTick.stop();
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
    emit statusText(translate(QStringLiteral("Finished (Elapsed Time: %s sec)"))
                        .replace(QStringLiteral("%s"), seconds));
    emit runFinished(elapsed);
}
