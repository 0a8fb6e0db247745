#pragma once
// The conversion run without a window: it walks the job list one file after another, runs the
// recognizer on each through the process runner, turns its output into the final file and
// reports what happens through signals. The main window and the command-line converter are two
// faces of it: each answers JobSettings() from its own controls or options and shows the reports.
//
// Everything here runs on the thread that owns the engine (the interface thread in the window);
// the recognizer's lines and its end arrive from the runner as calls queued to that thread.

#include "core/app/align/AlignmentText.h"
#include "core/app/engine/TimeLeft.h"
#include "core/app/media/LyricsEmbedding.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/settings/JobSettings.h"
#include "core/app/speakers/SpeakerTurns.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class TDosCommand;
class TJobFiles;
class TDurationProbe;
class TJobListModel;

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
    // The ffprobe program that reads a recording's lyrics tag; empty looks it up likewise.
    void setFfprobeProgram(const QString& program) { FFfprobeProgram = program; }
    // The voice-activity model "Skip silence" uses, in the whisper folder.
    QString VadModelFile() const;
    // The speaker helper (veltrino-diarize); by default beside the application. Its models are
    // in the data folder (SpeakerModels.h).
    void setSpeakerHelper(const QString& program) { FSpeakerHelper = program; }
    const QString& speakerHelper() const { return FSpeakerHelper; }

    // Asked at the start of every job; the default answers the defaults.
    std::function<TJobSettings()> JobSettings;
    // Milliseconds of a clock that never steps back: the time-left figures' clock. Tests replace
    // it to let time pass without waiting.
    std::function<qint64()> Clock;

    // Starts the run at the first row; false when the list is empty or a run is on.
    bool Start();
    // Stops the recognizer; the job ends as "Stopped" and the run ends.
    void Stop();
    // Holds the run: the program the job runs (ffmpeg or the recognizer) is suspended, not
    // ended, and goes on where it stopped on Resume; a job that starts meanwhile starts held.
    // The time-left figures do not count the time paused. STOP while paused ends the job as
    // "Stopped" at once; the run's end resumes.
    void Pause();
    void Resume();
    bool IsPaused() const { return FPaused; }
    // After Pause: waits (at most that long) until the program is really held; false at the
    // time-out. For a face that stops itself next (veltrino-cli on Ctrl-Z).
    bool WaitUntilHeld(int milliseconds);
    // The process id of the program the current job runs, 0 while none runs (or before the
    // runner has said it).
    qint64 ChildProcessId() const;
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
    // The first format's files (the only ones unless the settings ask for several formats).
    const QString& TempOutputFile() const;
    const QString& FinalOutputFile() const;
    // Every output of the current job that has been written, in format order; for a job
    // skipped because its outputs exist ("Skipped", SkipConverted), those outputs.
    QStringList FinalOutputFiles() const;
    // The last finished job's result as data: from the word times when they were recognised,
    // else from the recognizer's segment lines; empty for a job that recognised nothing.
    const TTranscript& Transcript() const { return FTranscript; }
    // The share of the current (or last) job's text that was heard in the recording, once its
    // text has been aligned; nothing for a job without a text or one that did not get that far.
    std::optional<double> HeardShare() const { return FHeardShare; }
    // What became of writing the current (or last) job's lyrics into its source ("Write Lyrics
    // Into Audio Files"); nothing when it was not asked for or the job did not get that far.
    const std::optional<TEmbedOutcome>& EmbedOutcome() const { return FEmbedOutcome; }
    const QString& ModelFile() const { return FModelFile; }
    // With "Speaker Labels": how many speakers the current (or last) job's transcript names, or
    // nothing when it names none; and why it names none ("" when it does, or the option is off).
    std::optional<int> SpeakersFound() const { return FSpeakersFound; }
    const QString& SpeakerNote() const { return FSpeakerNote; }
    const TJobSettings& Settings() const { return FSettings; }
    // Why the current (or last) job failed, as one line, where the engine can tell: the
    // destination, a missing model or program, a decoding that failed, no speech; "" otherwise
    // (the recognizer's own lines then say it).
    const QString& FailureReason() const { return FFailureReason; }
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

    // The model file of a catalogue index: the base model in the whisper folder (or, where a
    // package left it out, in the data folder: BaseModel.h), the others in the data folder.
    QString ModelFileOf(int modelIndex) const;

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
    // Every job: the report says it too; a face shows it without stopping the run (the row's
    // note), never as a box that would wait for an answer.
    void languageDetected(int row, const QString& languageName);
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
    void pausedChanged(bool paused);

private:
    enum class TStep { Tags, Decode, Recognize, Speakers, Embed };
    void EnsureRunner();
    bool RunCommand(const QString& commandLine);
    void StartDecoding(const QString& input);
    void HandleDecodeLine(const QString& line);
    bool DecodingSucceeded();
    void StartRecognizer(const QString& input);
    // The job's text: the one attached to its row, else (when asked for) the recording's lyrics
    // tag, read by ffprobe first. False when the job ends here (a text that cannot be used) or
    // goes on once the tags are read (ContinueAfterTags).
    bool PrepareText(const QString& caption, const QString& input);
    void ContinueAfterTags();
    void StartDecodingOrRecognizer(const QString& caption, const QString& input);
    // The outputs of a job with a text: aligned and written from it, or nothing at all.
    bool FinishAlignedOutput(const std::optional<TTranscript>& words, bool recognized);
    bool RetryOnProcessor();
    // The speaker step (ConversionEngine_Speakers.cpp): whether the job wants it (a note when it
    // cannot have it), its start after a recognizer that ran to its end (false when it does not
    // start), its lines, its end, and the labels put on the transcript.
    void PrepareSpeakerStep();
    bool StartSpeakerStep();
    void HandleSpeakerLine(const QString& line);
    void EndSpeakerStep();
    void SpeakersLeftOut(const QString& problem);
    // Whether the recognizer ran to its end (exit status 0), also once the helper has run since.
    bool RecognizerRanToEnd() const;
    void Note(const QString& text);
    void UpdateTimeLeft();
    // The run's time so far without the time paused: the clock of the time-left figures.
    qint64 WorkingMs() const;
    // The rows after index, counted afresh (as long as the list).
    TWorkToCome WorkAfter(int index) const;
    // The job at index starts: the row after the previous job's leaves the sums of the rows to
    // come, which are counted afresh only when the rows in between changed.
    void StartedRowLeavesWorkToCome(int index);
    // Asks the probe for the lengths of the rows after index, as far as ProbeRowsAhead, that it
    // has not been asked for yet.
    void ProbeAhead(int index);
    static constexpr int ProbeRowsAhead = 100;
    bool EnsureWorkFolder();
    // Ends the job before any program ran, for that reason.
    void EndWithoutRecognizer(const QString& reason);
    // The outputs of the finished recognition; false when any is missing.
    bool FinishJobOutput();
    void EndJob(int row, const QString& result);
    // The job's outputs are written (ok) or not: its result, its report, the next job.
    void EndFinishedJob(bool ok);
    // Writes the lyrics into the source on a thread of its own (ConversionEngine_Embed.cpp);
    // false when there is nothing to write, and the job ends at once.
    bool StartEmbedding();
    void EmbeddingDone(const TEmbedOutcome& outcome);
    // Asks a running embedding to give up (the source stays as it was) and waits for it.
    void StopEmbedding();
    // Ends the job as "Skipped" without running anything: its outputs exist already.
    void SkipJob(const QStringList& existing);
    void EndSkippedJob();
    // The run goes on with the row after the current one, or ends.
    void NextJob();
    void RowsRemoved();
    void RowsInserted(int first, int last);
    // The rows after the running one changed: the run figure counts them anew.
    void RemainingRowsChanged();

    TJobListModel& FJobs;
    TDosCommand* FRunner = nullptr; // child of this engine
    QString FWhisperFolder;
    QString FDataFolder;
    QString FWorkFolder;

    // The run state.
    bool FRunning = false;
    bool FStopRequested = false;
    quint64 FCurrentRowId = 0;
    std::uint32_t FStartTick = 0;
    TJobSettings FSettings;
    QStringList FConsoleLines;
    QString FFailureReason;
    double FAudioDuration = 0.0;
    bool FMarquee = false;
    std::unique_ptr<TJobFiles> FJob; // the current (or last) job's files
    bool FRecognizerStarted = false; // the current job's recognizer ran at all
    TTranscript FTranscript;
    QStringList FSkippedOutputs; // the current job's outputs when it was skipped
    QString FModelFile;
    QString FFfmpegProgram;
    QString FFfprobeProgram;
    TStep FStep = TStep::Recognize;
    std::optional<TAlignmentText> FText; // the current job's text to align, if any
    std::optional<double> FHeardShare;
    std::optional<TEmbedOutcome> FEmbedOutcome;
    std::unique_ptr<QThread> FEmbedThread;         // while the lyrics are written into the source
    std::shared_ptr<std::atomic<bool>> FEmbedStop; // read by that thread
    QByteArray FTagAnswer;   // ffprobe's report of the tags, as it comes
    QString FPendingCaption; // the source and the file read, while the tags are read
    QString FPendingInput;
    double FDecodeDuration = 0;  // the source's length as ffmpeg reports it
    TRecognizerArguments FArgs;  // the recognizer's run, kept for a second run on the processor
    qsizetype FRunLinesFrom = 0; // where the last recognizer run's console lines start
    TTimeLeft FTimeLeft;
    qint64 FRunStartMs = 0;
    bool FPaused = false;
    qint64 FPauseStartMs = 0; // when the pause began
    qint64 FPausedMs = 0;     // the run's earlier pauses
    QTimer FTimeLeftTick;
    QTimer FRemainingRowsTimer;        // lengths learnt since the run figure last counted them
    QHash<quint64, double> FDurations; // row identity -> seconds, of rows not yet started
    TWorkToCome FToCome;               // the rows after FToComeAfterId (0: every row)
    quint64 FToComeAfterId = 0;
    TDurationProbe* FProbe = nullptr; // child of this engine; reads them on its own thread
    quint64 FProbedUpToId = 0;        // the last row the probe has been asked for

    // The speaker step of the current job.
    QString FSpeakerHelper;
    bool FSpeakersWanted = false;  // on, with the helper and its models at hand
    bool FSpeakerStepRan = false;  // the helper was started after a complete recognition
    QStringList FSpeakerLines;     // the helper's lines other than its progress
    QString FSpeakerStartError;    // why the helper could not be started
    QList<TSpeakerTurn> FSpeakerTurns;
    std::optional<int> FSpeakersFound;
    QString FSpeakerNote;
};
