#pragma once
// The conversion run without a window: it walks the job list one file after another, runs the
// recognizer on each through the process runner, turns its output into the final file and
// reports what happens through signals. The main window and the command-line converter are two
// faces of it: each answers JobSettings() from its own controls or options and shows the reports.
//
// Everything here runs on the thread that owns the engine (the interface thread in the window);
// the recognizer's lines and its end arrive from the runner as calls queued to that thread.

#include "core/app/engine/TimeLeft.h"
#include "core/app/output/OutputFiles.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/recognizer/RecognizerJson.h"
#include "core/app/settings/SettingsKeys.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class TDosCommand;
class TDurationProbe;
class TJobListModel;

// What a job is converted with, asked for at the start of every job.
struct TJobSettings {
    int OutputType = 0;     // 0..3: LRC, SRT, VTT, TXT
    int LineLength = 40;    // 0 or less: no limit
    bool AutoDetect = true; // else LanguageItem
    QString LanguageItem;   // an item of the spoken-language list, "English [en]"
    int ModelIndex = 0;     // into the model catalogue
    bool UseSourceFolder = false;
    QString Destination; // the output folder when not UseSourceFolder
    TOutputEncoding Encoding = TOutputEncoding::Utf8Bom;
    bool ShowErrorDetails = true;
    // Further output types (0..3) written from the same recognition, each under its own free
    // name; the recognizer takes several format flags in one run.
    QList<int> MoreOutputTypes;
    int Threads = 0; // the recognizer's -t; 0 leaves the choice to the recognizer
    // Outputs laid out from the recognizer's word times (-ojf): karaoke LRC, and SRT/VTT cues
    // of at most two balanced lines (plain text then holds one sentence per line).
    bool WordTimedLyrics = false;
    bool TwoLineSubtitles = false;
    // Recognition options: voice-activity detection, translation to English, a prompt.
    bool SkipSilence = false;
    bool TranslateToEnglish = false;
    QString Prompt;
    bool UseGpu = true; // false passes -ng
};

class TConversionEngine : public QObject {
    Q_OBJECT
public:
    // jobs outlives the engine; its rows are followed by identity while a run goes on.
    explicit TConversionEngine(TJobListModel& jobs, QObject* parent = nullptr);
    ~TConversionEngine() override;

    // Where the recognizer and the base model live ("whisper" folder, ending with "/"), where the
    // larger models are downloaded to, and the private work folder (all ending with "/").
    void setWhisperFolder(const QString& folder) { FWhisperFolder = folder; }
    const QString& whisperFolder() const { return FWhisperFolder; }
    void setDataFolder(const QString& folder) { FDataFolder = folder; }
    const QString& dataFolder() const { return FDataFolder; }
    void setWorkFolder(const QString& folder) { FWorkFolder = folder; }
    const QString& workFolder() const { return FWorkFolder; }
    // The ffmpeg program that decodes the formats the recognizer cannot read; empty (the
    // default) looks it up on the search path at every such job.
    void setFfmpegProgram(const QString& program) { FFfmpegProgram = program; }
    // The voice-activity model "Skip silence" uses, in the whisper folder.
    QString VadModelFile() const;

    // Asked at the start of every job; the default answers the defaults.
    std::function<TJobSettings()> JobSettings;

    // Starts the run at the first row; false when the list is empty or a run is on.
    bool Start();
    // Stops the recognizer; the job ends as "Stopped" and the run ends.
    void Stop();
    bool IsRunning() const { return FRunning; }
    bool StopRequested() const { return FStopRequested; }

    // The steps of a run, in order; public so that a face can name them.
    void ProcessJob(int index);                                  // shows status, output base
    void ConvertFile(const QString& input, const QString& base); // runs the recognizer
    void HandleLine(const QString& line);                        // one console line
    void JobTerminated();                                        // the recognizer has ended
    void FinishRun();                                            // the run's end

    // The current job and its state.
    int CurrentIndex() const;
    double AudioDuration() const { return FAudioDuration; }
    const QStringList& ConsoleLines() const { return FConsoleLines; }
    // The first output type's files (the only ones unless MoreOutputTypes asks for more).
    const QString& TempOutputFile() const;
    const QString& FinalOutputFile() const;
    // Every output of the current job that has been written, in output type order.
    QStringList FinalOutputFiles() const;
    const QString& ModelFile() const { return FModelFile; }
    const TJobSettings& Settings() const { return FSettings; }
    // The device the current job's last recognizer run used, as its lines say ("" unknown).
    QString DeviceUsed() const;
    // The signal that ended the current job's last recognizer run; 0 when it exited by itself,
    // was stopped, or never started.
    int RecognizerSignal() const;
    // The estimates of the time left, for the current file and the whole run; nothing while
    // they are not known yet (see TTimeLeft).
    std::optional<qint64> FileTimeLeftMs() const;
    std::optional<qint64> RunTimeLeftMs() const;
    bool RunTimeLeftIsApproximate() const { return FTimeLeft.RunIsApproximate(); }

    // The model file of a catalogue index: the base model in the whisper folder, the others in
    // the data folder.
    QString ModelFileOf(int modelIndex) const;
    // "auto", or the recognizer's code for the settings' language.
    static QString LanguageCode(const TJobSettings& settings);

Q_SIGNALS:
    void statusText(const QString& text);
    // The bar runs without a position (between jobs, before the first segment) or shows one.
    void marquee(bool on);
    void progress(int percent);
    void jobResult(int row, const QString& result);
    // A failed job with "Show Error Details" on: the report's whole text.
    void failureReport(int row, const QString& report);
    // The chosen model's file is missing: the job runs with the base model.
    void modelFellBack();
    // A language the recognizer does not know is detected instead (once per language).
    void languageDetected(const QString& languageName);
    // The recognizer could not be started at all (the runner's exception text); the job ends as
    // "Error" and the run goes on.
    void startFailed(const QString& message);
    // Something the user should know about a job that went on (the word times could not be read,
    // the recognizer ran again on the processor); also kept in the console lines.
    void jobNote(int row, const QString& text);
    // The estimates have moved (after every report, and each second while a run goes on, as
    // they count down); -1 for a figure that is not known.
    void timeLeft(qint64 fileMs, qint64 runMs);
    void runFinished(std::uint32_t elapsedMs);

private:
    enum class TStep { Decode, Recognize };
    void EnsureRunner();
    bool RunCommand(const QString& commandLine);
    void StartDecoding(const QString& input);
    void HandleDecodeLine(const QString& line);
    bool DecodingSucceeded();
    void StartRecognizer(const QString& input);
    bool RetryOnProcessor();
    bool WantsWords(const TOutputKind& kind) const;
    void Note(const QString& text);
    void UpdateTimeLeft();
    QList<double> DurationsAfter(int index) const;
    bool EnsureWorkFolder();
    // A link in the work folder to a source folder whose name is not UTF-8, for the outputs
    // beside the source; the folder as shown when no link could be made.
    QString OutputFolderLink(const QString& folder);
    void RemoveOutputFolderLink();
    // An output's path as the user knows it: through the link, the source folder's name.
    QString ShownPath(const QString& path) const;
    bool DestinationTakesFiles();
    struct TJobOutput {
        TOutputKind Kind;
        QString TempFile;  // the recognizer's output in the work folder
        QString FinalBase; // the name before any " (n)", for a late collision
        QString FinalFile;
        bool Written = false;
    };
    QStringList FinishJobOutput(bool* ok);
    QString FinishOneOutput(TJobOutput& output, bool* ok, const QList<TTimedWord>* words) const;
    std::optional<QList<TTimedWord>> ReadWords();
    QString KeepUnsaved(const QByteArray& bytes, const QString& rawFile,
                        const QString& finalBase) const;
    void RemoveTempOutputs();
    QString PrepareInput(const QString& input);
    void RemoveInputCopy();
    void EndWithoutRecognizer();
    void RowsRemoved();
    void RowsInserted(int first, int last);
    // The rows after the running one changed: the run figure counts them anew.
    void RemainingRowsChanged();

    TJobListModel& FJobs;
    TDosCommand* FRunner = nullptr; // child of this engine
    QString FWhisperFolder;
    QString FDataFolder;
    QString FWorkFolder;
    QString FLanguageToldFor;

    // The run state.
    bool FRunning = false;
    bool FStopRequested = false;
    quint64 FCurrentRowId = 0;
    std::uint32_t FStartTick = 0;
    TJobSettings FSettings;
    QStringList FConsoleLines;
    double FAudioDuration = 0.0;
    bool FMarquee = false;
    QList<TJobOutput> FOutputs; // one per output type of the current job
    QString FModelFile;
    QString FCopiedInputFile;   // a copy or link the recognizer reads instead of the source
    QString FOutputFolderLink;  // see OutputFolderLink
    QString FOutputFolderShown; // the linked folder's name as shown
    QString FFfmpegProgram;
    TStep FStep = TStep::Recognize;
    QString FDecodedFile;        // the WAV ffmpeg made of the source, in the work folder
    double FDecodeDuration = 0;  // the source's length as ffmpeg reports it
    TRecognizerArguments FArgs;  // the recognizer's run, kept for a second run on the processor
    qsizetype FRunLinesFrom = 0; // where the last recognizer run's console lines start
    QString FWordsFile;          // the recognizer's -ojf output, when word times are wanted
    TTimeLeft FTimeLeft;
    QElapsedTimer FRunClock;
    QTimer FTimeLeftTick;
    QHash<quint64, double> FDurations; // row identity -> seconds, from the files' headers
    TDurationProbe* FProbe = nullptr;  // child of this engine; reads them on its own thread
};
