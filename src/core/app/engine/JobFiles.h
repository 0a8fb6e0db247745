#pragma once
// One job's files, apart from the run: what the recognizer reads (the source, a copy of it, a link
// to a name that is not UTF-8, or the WAV ffmpeg made of it), what it writes into the work folder
// (its own outputs and its word times), and the final outputs with the free names they take. It
// never calls back into the engine: it answers with the problems it met, which the engine reports.
// Everything temporary it made is removed by RemoveTemporaries, and at the latest when it is
// destroyed.
//
// Runs on the thread that owns the engine.

#include "core/app/output/OutputFormats.h"
#include "core/app/output/TextEncoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TAlignedText;
struct TJobSettings;

class TJobFiles {
public:
    // workFolder: this instance's private folder; dataFolder: where copies of network sources and
    // outputs that could not be saved go.
    TJobFiles(QString workFolder, QString dataFolder);
    ~TJobFiles();
    TJobFiles(const TJobFiles&) = delete;
    TJobFiles& operator=(const TJobFiles&) = delete;

    // -- Before the recognizer
    // The output base of the source ("<folder>/<name without extension>"): beside the source (its
    // folder created when missing; a folder whose name is not UTF-8 is reached through a link in
    // the work folder) or in the chosen folder.
    QString OutputBaseFor(const QString& caption, const TJobSettings& settings);
    // The outputs a first run gives base in these formats (no " (n)"), as the user knows their
    // paths, when every one of them exists as a file; nothing when any is missing or no format
    // is chosen.
    std::optional<QStringList> ExistingOutputs(const QString& base,
                                               const QList<const TOutputFormat*>& formats) const;
    // Takes the first free final name of each format under base, in order, each format once.
    void PlanOutputs(const QString& base, const QList<const TOutputFormat*>& formats);
    // Whether the outputs' folder takes files; the line for the report when it does not.
    bool DestinationTakesFiles(QString* problem) const;
    // The file the recognizer (or ffmpeg) reads for the source: a network path is copied into the
    // data folder, a name that is not UTF-8 is linked in the work folder, anything else is used as
    // it is ("" when it does not exist).
    QString PrepareInput(const QString& caption);
    // The WAV ffmpeg writes for a source the recognizer cannot read, in the work folder (an old one
    // removed); DecodedPath names it afterwards.
    QString DecodedFile();
    const QString& DecodedPath() const { return FDecodedFile; }
    // Before each recognizer run: the recognizer's own outputs of an earlier run are removed; the
    // base it writes them under (-of), and the JSON of word times when words are wanted.
    QString RecognizerOutputBase(bool words);
    const QString& WordsFile() const { return FWordsFile; }
    // Whether the recognizer wrote any of its own outputs with something in it.
    bool RecognizerWroteText() const;

    // -- After the recognizer
    // The recognizer's word times as a transcript, when they were asked for, could be read and
    // hold words (the file goes either way). When they could not be read although the recognizer
    // wrote its own lines, which are then used, note says so.
    std::optional<TTranscript> ReadWords(QString* note);
    // Writes every output: laid out from the word times where a format wants them and words was
    // given (every format when words names its speakers), else the recognizer's own output cleaned, else (a format only Veltrino writes) from
    // the words or the transcript (given only when the recognizer ran to its end). All or none:
    // when any output cannot be made or written, none is left (ok false), and the problems say
    // why ("No speech was recognized." for an empty result); an output that could not be saved is
    // kept in the data folder's "Unsaved" folder.
    QStringList WriteOutputs(const TTranscript* words, const TTranscript* transcript,
                             const TWriteOptions& options, TOutputEncoding encoding, bool* ok);
    // Writes every output from a text aligned to the recording (see AlignedOutputs.h); the
    // recognizer's own outputs are not used. As WriteOutputs otherwise.
    QStringList WriteAlignedOutputs(const TAlignedText& aligned, const TWriteOptions& options,
                                    TOutputEncoding encoding, bool* ok);
    // Removes what the recognizer wrote (before a second run).
    void RemoveRecognizerOutputs();
    // Removes the job's temporary files (the copy of its input, the decoded WAV, what the
    // recognizer wrote); the final outputs stay. The link to an output folder whose name is not
    // UTF-8 goes when the object does, so the job's paths can be named until then.
    void RemoveTemporaries();

    // Removes the link to an output folder whose name is not UTF-8 (at the end of a run); the
    // job's paths are still shown as the user knows them.
    void RemoveOutputFolderLink();

    // The first format's files (the only ones with a single format).
    const QString& FirstTempFile() const;
    const QString& FirstFinalFile() const;
    // Every output written, as the user knows its path, in format order.
    QStringList WrittenFiles() const;
    // A path as the user knows it: through the output folder's link, the folder's own name.
    QString ShownPath(const QString& path) const;

private:
    struct TOutput {
        const TOutputFormat* Format = nullptr;
        QString TempFile;  // the recognizer's own output, when it writes the format
        QString FinalBase; // the name before any " (n)", for a late collision
        QString FinalFile;
        bool Written = false;
    };
    QString OutputFolderLink(const QString& folder);
    // The output's bytes, or nothing and (where it can be told) why.
    QString Prepare(const TOutput& output, const TTranscript* words, const TTranscript* transcript,
                    const TWriteOptions& options, TOutputEncoding encoding,
                    std::optional<QByteArray>* bytes) const;
    // Writes every output's bytes under its final name, all or none (see WriteOutputs); removes
    // what the recognizer wrote. Whether all were written.
    bool WriteAll(const QList<std::optional<QByteArray>>& bytes, QStringList& problems);
    QString KeepUnsaved(const QByteArray& bytes, const QString& rawFile,
                        const QString& finalBase) const;

    const QString FWorkFolder;
    const QString FDataFolder;
    QList<TOutput> FOutputs;
    QString FCopiedInputFile;   // a copy or link the recognizer reads instead of the source
    QString FDecodedFile;       // the WAV ffmpeg made of the source
    QString FWordsFile;         // the recognizer's -ojf output
    QString FOutputFolderLink;  // see OutputBaseFor
    QString FOutputFolderShown; // the linked folder's name as shown
};
