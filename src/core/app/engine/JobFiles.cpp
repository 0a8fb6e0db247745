#include "core/app/engine/JobFiles.h"

#include "core/app/align/AlignedOutputs.h"
#include "core/app/output/NewFiles.h"
#include "core/app/output/OutputNames.h"
#include "core/app/output/RecognizerOutputFile.h"
#include "core/app/output/SpeakerLabels.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/recognizer/RecognizerJson.h"
#include "core/app/settings/JobSettings.h"
#include "core/platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

TJobFiles::TJobFiles(QString workFolder, QString dataFolder)
    : FWorkFolder(std::move(workFolder)), FDataFolder(std::move(dataFolder)) {}

TJobFiles::~TJobFiles() {
    RemoveTemporaries();
    RemoveOutputFolderLink();
}

void TJobFiles::RemoveOutputFolderLink() {
    // Kept until the job is over, report included: its paths are named through the link.
    if (!FOutputFolderLink.isEmpty())
        QFile::remove(FOutputFolderLink);
}

QString TJobFiles::OutputBaseFor(const QString& caption, const TJobSettings& settings) {
    // Named after the source as the user sees it: undecodable bytes of a name are marked.
    const QString source = DisplayPathText(caption);
    if (!settings.UseSourceFolder) {
        // A chosen folder whose name is not UTF-8 is reached through a link, as a source's is.
        if (HasUndecodableBytes(settings.Destination))
            return OutputBase(OutputFolderLink(settings.Destination), source);
        return OutputBase(settings.Destination, source);
    }
    if (const QString bytesFolder = FolderOf(caption); HasUndecodableBytes(bytesFolder))
        return OutputBase(OutputFolderLink(bytesFolder), source);
    const QString sourceFolder = FolderOf(source);
    if (!QFileInfo::exists(sourceFolder) && !HasUndecodableBytes(caption))
        QDir().mkpath(sourceFolder);
    return OutputBase(sourceFolder, source);
}

QString TJobFiles::OutputFolderLink(const QString& folder) {
    // Qt's file classes cannot name a folder whose name is not UTF-8; a link in the work folder
    // that holds the folder's own bytes can be named, and the outputs go through it.
    const QString shown = DisplayPathText(folder);
    if (FWorkFolder.isEmpty())
        return shown;
    const QString link = FWorkFolder + QStringLiteral("output");
    if (!LinkToPathBytes(folder, link))
        return shown;
    FOutputFolderLink = link;
    FOutputFolderShown = shown;
    return link;
}

QString TJobFiles::ShownPath(const QString& path) const {
    if (FOutputFolderLink.isEmpty() || !path.startsWith(FOutputFolderLink + QLatin1Char('/')))
        return path;
    return FOutputFolderShown + path.mid(FOutputFolderLink.size());
}

std::optional<QStringList>
TJobFiles::ExistingOutputs(const QString& base, const QList<const TOutputFormat*>& formats) const {
    if (formats.isEmpty())
        return std::nullopt;
    QStringList files;
    for (const TOutputFormat* format : formats) {
        const QString file = base + format->Extension;
        // Only a file counts, as for the free names: a folder of that name is no output.
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        if (!files.contains(ShownPath(file)))
            files.append(ShownPath(file));
    }
    return files;
}

void TJobFiles::PlanOutputs(const QString& base, const QList<const TOutputFormat*>& formats) {
    FOutputs.clear();
    for (const TOutputFormat* format : formats) {
        if (std::any_of(FOutputs.cbegin(), FOutputs.cend(),
                        [format](const TOutput& o) { return o.Format == format; }))
            continue;
        const QString wanted = base + format->Extension;
        FOutputs.append({format, QString(), wanted, UniqueFileName(wanted), false});
    }
}

bool TJobFiles::DestinationTakesFiles(QString* problem) const {
    QString error;
    // Every output goes to the same folder: one check answers for all.
    if (CanCreateFileBeside(FirstFinalFile(), &error))
        return true;
    *problem = QStringLiteral("The output file could not be written: ") +
               FolderOf(ShownPath(FirstFinalFile())) + QStringLiteral(": ") + error;
    return false;
}

QString TJobFiles::PrepareInput(const QString& caption) {
    if (caption.startsWith(QStringLiteral("\\\\"))) {
        // A network path separates its parts with backslashes; a slash may follow them.
        const QString name = caption.mid(std::max(caption.lastIndexOf(QLatin1Char('/')),
                                                  caption.lastIndexOf(QLatin1Char('\\'))) +
                                         1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        QString copy =
            FDataFolder + QStringLiteral("temp") + (dot < 0 ? QString() : name.mid(dot).toLower());
        QFile::remove(copy);
        copy = UniqueFileName(copy);
        QFile::copy(caption, copy);
        FCopiedInputFile = copy;
        return copy;
    }
    if (HasUndecodableBytes(caption) && !FWorkFolder.isEmpty()) {
        // The recognizer takes its file name as UTF-8 text; a name that is not UTF-8 reaches it
        // as a link in the work folder that names the file's own bytes.
        const QString shown = DisplayPathText(caption);
        const qsizetype dot = shown.lastIndexOf(QLatin1Char('.'));
        const QString link =
            FWorkFolder + QStringLiteral("input") +
            (dot < 0 || shown.indexOf(QLatin1Char('/'), dot) >= 0 ? QString()
                                                                  : shown.mid(dot).toLower());
        if (LinkToPathBytes(caption, link)) {
            FCopiedInputFile = link;
            return link;
        }
    }
    return ShortPath(caption);
}

QString TJobFiles::DecodedFile() {
    FDecodedFile = FWorkFolder + QStringLiteral("decoded.wav");
    QFile::remove(FDecodedFile);
    return FDecodedFile;
}

QString TJobFiles::RecognizerOutputBase(bool words) {
    const QString base = FWorkFolder + QStringLiteral("temp");
    for (TOutput& output : FOutputs) {
        output.TempFile =
            output.Format->RecognizerFlag.isEmpty() ? QString() : base + output.Format->Extension;
        if (!output.TempFile.isEmpty() && QFileInfo::exists(output.TempFile))
            QFile::remove(output.TempFile);
    }
    FWordsFile = words ? base + QStringLiteral(".json") : QString();
    if (words)
        QFile::remove(FWordsFile);
    return base;
}

bool TJobFiles::RecognizerWroteText() const {
    return std::any_of(FOutputs.cbegin(), FOutputs.cend(),
                       [](const TOutput& o) { return FileSizeOf(o.TempFile) > 0; });
}

std::optional<TTranscript> TJobFiles::ReadWords(QString* note) {
    if (FWordsFile.isEmpty())
        return std::nullopt;
    const TWordReading reading = ReadRecognizerWords(FWordsFile);
    QFile::remove(FWordsFile);
    if (!reading.Ok) {
        // Only worth saying when the recognizer did write its own lines, which are used instead.
        if (RecognizerWroteText())
            *note = QStringLiteral("The recognizer's word times could not be read (") +
                    reading.Problem + QStringLiteral("); its own lines were written instead.");
        return std::nullopt;
    }
    // No words at all: the recognizer's own (empty) result ends the job as it always has.
    if (reading.Words.isEmpty())
        return std::nullopt;
    return TranscriptOfWords(reading);
}

QString TJobFiles::KeepUnsaved(const QByteArray& bytes, const QString& rawFile,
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

QString TJobFiles::Prepare(const TOutput& output, const TTranscript* words,
                           const TTranscript* transcript, const TWriteOptions& options,
                           TOutputEncoding encoding, std::optional<QByteArray>* bytes) const {
    const TOutputFormat& format = *output.Format;
    // A labelled transcript is written in every format: the recognizer's own files name no one.
    if (words && (format.WantsWords(options) || HasSpeakerLabels(*words))) {
        *bytes = format.Encode(format.Write(*words, options), encoding);
    } else if (format.RecognizerFlag.isEmpty()) {
        if (words || transcript)
            *bytes = format.Encode(format.Write(words ? *words : *transcript, options), encoding);
    } else if (QFileInfo::exists(output.TempFile) && FileSizeOf(output.TempFile) != 0) {
        try {
            QStringList lines = LoadOutputLines(output.TempFile);
            CleanOutputLines(lines);
            *bytes = EncodeOutputLines(lines, encoding);
        } catch (const ELoadLines& e) {
            return QStringLiteral("The recognizer's output could not be read: ") +
                   QString::fromLocal8Bit(e.what()) +
                   KeepUnsaved({}, output.TempFile, output.FinalBase);
        }
    } else if (transcript && QFileInfo::exists(output.TempFile)) {
        // The recognizer ran to its end and wrote this output empty: it heard nothing.
        return QStringLiteral("No speech was recognized.");
    } else if (transcript) {
        return QStringLiteral("The recognizer wrote no %1 output.").arg(format.Caption);
    }
    return {};
}

QStringList TJobFiles::WriteOutputs(const TTranscript* words, const TTranscript* transcript,
                                    const TWriteOptions& options, TOutputEncoding encoding,
                                    bool* ok) {
    // All or nothing: a job that fails leaves no output of any format behind, so its outputs are
    // all made before the first is written.
    QList<std::optional<QByteArray>> bytes(FOutputs.size());
    QStringList problems;
    for (qsizetype i = 0; i < FOutputs.size(); ++i) {
        const QString problem = Prepare(FOutputs[i], words, transcript, options, encoding, &bytes[i]);
        if (!problem.isEmpty() && !problems.contains(problem))
            problems.append(problem);
    }
    *ok = WriteAll(bytes, problems);
    return problems;
}

bool TJobFiles::WriteAll(const QList<std::optional<QByteArray>>& bytes, QStringList& problems) {
    // All or nothing: a job that fails leaves no output of any format behind.
    bool ok = !FOutputs.isEmpty() &&
              std::all_of(bytes.cbegin(), bytes.cend(), [](const auto& b) { return b.has_value(); });
    for (qsizetype i = 0; ok && i < FOutputs.size(); ++i) {
        TOutput& output = FOutputs[i];
        QString error;
        const QString written = WriteNewFile(output.FinalFile, output.FinalBase, *bytes[i], &error);
        if (written.isEmpty()) {
            problems.append(QStringLiteral("The output file could not be written: ") + error +
                            KeepUnsaved(*bytes[i], {}, output.FinalBase));
            ok = false;
            // Those written already go again (they are this job's own new files), and are kept
            // with the one that could not be written.
            for (qsizetype k = 0; k < i; ++k) {
                QFile::remove(FOutputs[k].FinalFile);
                FOutputs[k].Written = false;
                KeepUnsaved(*bytes[k], {}, FOutputs[k].FinalBase);
            }
            break;
        }
        output.FinalFile = written;
        output.Written = true;
    }
    RemoveRecognizerOutputs();
    return ok;
}

QStringList TJobFiles::WriteAlignedOutputs(const TAlignedText& aligned,
                                           const TWriteOptions& options, TOutputEncoding encoding,
                                           bool* ok) {
    QList<std::optional<QByteArray>> bytes;
    for (const TOutput& output : FOutputs)
        bytes.append(
            EncodeOutputLines(AlignedOutputLines(*output.Format, aligned, options), encoding));
    QStringList problems;
    *ok = WriteAll(bytes, problems);
    return problems;
}

void TJobFiles::RemoveRecognizerOutputs() {
    for (const TOutput& output : FOutputs)
        if (!output.TempFile.isEmpty())
            QFile::remove(output.TempFile);
    if (!FWordsFile.isEmpty())
        QFile::remove(FWordsFile);
}

void TJobFiles::RemoveTemporaries() {
    RemoveRecognizerOutputs();
    if (!FCopiedInputFile.isEmpty())
        QFile::remove(FCopiedInputFile);
    FCopiedInputFile.clear();
    // The decoded WAV goes with the job, whatever its end.
    if (!FDecodedFile.isEmpty())
        QFile::remove(FDecodedFile);
    FDecodedFile.clear();
}

const QString& TJobFiles::FirstTempFile() const {
    static const QString none;
    return FOutputs.isEmpty() ? none : FOutputs.first().TempFile;
}

const QString& TJobFiles::FirstFinalFile() const {
    static const QString none;
    return FOutputs.isEmpty() ? none : FOutputs.first().FinalFile;
}

QStringList TJobFiles::WrittenFiles() const {
    QStringList files;
    for (const TOutput& output : FOutputs)
        if (output.Written)
            files.append(ShownPath(output.FinalFile));
    return files;
}
