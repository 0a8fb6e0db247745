/*
 * Opens the transcript files that belong to one recording for review and writes the edited
 * transcript back to each of them. OpenReviewFiles reads every file with a readable format. For
 * each it records the path, format, encoding and a stamp of size, modification time and SHA-1. It
 * takes the transcript from the file with the highest richness score. When that file is lyrics,
 * line ends are borrowed from the first other file with enough richness. SaveReviewFiles rewrites
 * each file in its own format and encoding and refreshes its stamp, so ChangedOnDisk reports only
 * later outside edits.
 */
#include "core/app/review/ReviewFiles.h"

#include "core/app/media/MediaFormats.h"
#include "core/app/output/NewFiles.h"
#include "core/app/output/OutputNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How much of a recognition a file kept, to read the lines from the one that kept most.
int richness(const TTranscript& transcript, const TOutputFormat& format) {
    // Word timing weighs most. A word-timed lyrics file scores 8 + 1 = 9, or 11 with
    // probabilities. A timed subtitle file without words scores 2 + 1 = 3. A file without times or
    // words scores 0. Lyrics miss the 2 for times because their ends are derived, not kept.
    int score = 0;
    bool confidences = false;
    bool times = false;
    for (const TTranscriptSegment& line : transcript.Segments) {
        times = times || line.StartMs != 0 || line.EndMs != 0;
        for (const TTimedWord& word : line.Words)
            confidences = confidences || word.Probability >= 0;
    }
    if (transcript.HasWords())
        score += 8;
    if (confidences)
        score += 2;
    // Lyrics lines end where the next begins; the cue formats keep their own ends.
    if (times && format.Key != QLatin1String("lrc"))
        score += 2;
    if (times)
        score += 1;
    return score;
}

const TOutputFormat* readableFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    // A file without a suffix is rejected before the lookup, which would otherwise be asked for a
    // lone ".".
    if (suffix.isEmpty())
        return nullptr;
    const TOutputFormat* format = OutputFormatOfExtension(QLatin1Char('.') + suffix);
    // A format with no Read function counts as unreadable, even though files can be written in it.
    return format && format->Read ? format : nullptr;
}

// The files in a folder named base + one of the extensions (any letter case), in their order.
QStringList filesNamed(const QString& folder, const QString& base, const QStringList& extensions) {
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Readable);
    QStringList found;
    for (const QString& extension : extensions)
        for (const QString& entry : entries)
            if (entry.size() == base.size() + extension.size() && entry.startsWith(base) &&
                entry.endsWith(extension, Qt::CaseInsensitive))
                found.append(QDir(folder).filePath(entry));
    return found;
}

// Lyrics keep no line ends: a line lasts until the next starts. A cue of another file that starts
// with a line (lyrics times are in hundredths) gives it its end, unless that end reaches past the
// next line's start or falls before a word of the line starts; so saving unchanged lines gives
// the cues back their own ends.
void takeCueEnds(TTranscript& lines, const TTranscript& cues) {
    // Starts within 10 ms count as the same, which covers the hundredth-second rounding of lyrics:
    // a cue at 12345 ms matches a line at 12340 ms.
    constexpr qint64 kSameStartMs = 10;
    QList<TTranscriptSegment>& segments = lines.Segments;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        TTranscriptSegment& line = segments[i];
        // The first cue within range is taken, even if a later one is closer.
        const auto cue = std::find_if(cues.Segments.begin(), cues.Segments.end(), [&](const auto& c) {
            return std::abs(c.StartMs - line.StartMs) <= kSameStartMs;
        });
        // A line is skipped when no cue matches, when the cue ends at or before the line starts,
        // or when the line already has that end.
        if (cue == cues.Segments.end() || cue->EndMs <= line.StartMs || cue->EndMs == line.EndMs)
            continue;
        if (i + 1 < segments.size() && cue->EndMs > segments[i + 1].StartMs)
            continue;
        if (!line.Words.isEmpty() && cue->EndMs < line.Words.last().StartMs)
            continue;
        // Example: a line runs 1000–5000, the next line starts at 7000, and the cue runs
        // 1005–6000. Word ends stay at most 6000. The last word, which ended at 5000 with the
        // line, is moved to 6000, and the line ends at 6000.
        for (TTimedWord& word : line.Words)
            word.EndMs = std::min(word.EndMs, cue->EndMs);
        if (!line.Words.isEmpty() && line.Words.last().EndMs == line.EndMs)
            line.Words.last().EndMs = cue->EndMs;
        line.EndMs = cue->EndMs;
    }
}

} // namespace

TFileStamp StampOfFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // A missing file yields the default stamp. A file that exists but cannot be opened is hashed
    // as empty bytes.
    return {info.size(), info.lastModified().toMSecsSinceEpoch(),
            QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1)};
}

std::optional<TReviewSource> OpenReviewFiles(const QStringList& files, const QString& audio,
                                             QString* problem) {
    TReviewSource source;
    source.Audio = audio;
    // best starts at -1, so the first file that reads is always taken, even when its score is 0.
    // Later files replace it only with a strictly higher score, so ties keep the earlier file.
    int best = -1;
    const TOutputFormat* bestFormat = nullptr;
    std::optional<TTranscript> cues; // the first file read that keeps cue ends
    for (const QString& path : files) {
        const TOutputFormat* format = readableFormatOf(path);
        if (!format) {
            source.Problems.append(
                QStringLiteral("%1 is not a lyrics or subtitle file Veltrino reads")
                    .arg(QFileInfo(path).fileName()));
            continue;
        }
        const QByteArray bytes = readAll(path);
        QString why;
        // The file is read twice: once as raw bytes for its encoding and stamp, and once by
        // ReadTranscriptFile for its lines.
        std::optional<TTranscript> transcript = ReadTranscriptFile(path, &why);
        if (!transcript) {
            source.Problems.append(why);
            continue;
        }
        TReviewFile file;
        file.Path = path;
        file.Format = format;
        file.Encoding = EncodingOfBytes(bytes);
        // Only lyrics that carry words are saved back word-timed, so a plain lyrics file stays
        // plain.
        file.WordTimed = format->Key == QLatin1String("lrc") && transcript->HasWords();
        // This is the same stamp StampOfFile builds, but it is hashed from the bytes already in
        // memory.
        file.Stamp = {QFileInfo(path).size(),
                      QFileInfo(path).lastModified().toMSecsSinceEpoch(),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)};
        source.Files.append(file);
        // A score of 3 or more is reached by any timed non-lyrics file, so cues is the first
        // subtitle-like file that has times. Files with words but no times can also reach 3.
        if (!cues && format->Key != QLatin1String("lrc") && richness(*transcript, *format) >= 3)
            cues = *transcript;
        const int score = richness(*transcript, *format);
        if (score > best) {
            best = score;
            bestFormat = format;
            source.Transcript = std::move(*transcript);
            source.ReadFrom = path;
        }
    }
    // Cue ends are borrowed only when the winning transcript came from lyrics, since cue formats
    // keep their own ends.
    if (cues && bestFormat && bestFormat->Key == QLatin1String("lrc"))
        takeCueEnds(source.Transcript, *cues);
    // problem is written only here, when no file could be read. Without collected problems, the
    // file list itself was empty.
    if (source.Files.isEmpty()) {
        *problem = source.Problems.isEmpty() ? QStringLiteral("There is no file to review.")
                                             : source.Problems.join(QLatin1Char('\n'));
        return std::nullopt;
    }
    // The title is the first accepted file's name, which may differ from ReadFrom.
    source.Title = QFileInfo(source.Files.first().Path).fileName();
    return source;
}

bool IsTranscriptFile(const QString& path) {
    return readableFormatOf(path) != nullptr;
}

QString TranscriptFilePattern() {
    QStringList patterns;
    for (const TOutputFormat& format : OutputFormats())
        if (format.Read)
            patterns.append(QLatin1Char('*') + format.Extension);
    return patterns.join(QLatin1Char(';'));
}

QStringList TranscriptFilesBeside(const QString& mediaPath) {
    const QFileInfo media(mediaPath);
    QStringList extensions;
    for (const TOutputFormat& format : OutputFormats())
        if (format.Read && format.Key != QLatin1String("txt"))
            extensions.append(format.Extension);
    // Plain text is left out when looking beside media. completeBaseName drops only the last
    // suffix, so "talk.part1.mp4" looks for "talk.part1.srt".
    return filesNamed(media.absolutePath(), media.completeBaseName(), extensions);
}

QString MediaFileBeside(const QString& transcriptPath) {
    const QFileInfo transcript(transcriptPath);
    const QStringList extensions = RecognizerFormatExtensions() + OtherMediaExtensions();
    const QStringList found =
        filesNamed(transcript.absolutePath(), transcript.completeBaseName(), extensions);
    // The result is empty when nothing matches. Otherwise it is the first match in extension
    // order, recognizer formats before the others.
    return found.value(0);
}

TOutputEncoding EncodingOfBytes(const QByteArray& bytes) {
    // A UTF-8 byte-order mark decides the encoding before any decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TOutputEncoding::Utf8Bom;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works when its result is taken.
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    // Bytes the UTF-8 decoder flags as invalid make the file Ansi; ASCII-only bytes decode cleanly
    // and count as Utf8.
    return utf8.hasError() ? TOutputEncoding::Ansi : TOutputEncoding::Utf8;
}

TWriteOptions ReviewWriteOptions(bool wordTimed) {
    TWriteOptions options;
    // Line length 0 and KeepLines write the lines as the user left them, without laying them out
    // again into cues.
    options.LineLength = 0;
    options.WordTimedLyrics = wordTimed;
    options.TwoLineSubtitles = false;
    options.KeepLines = true;
    return options;
}

QByteArray ReviewFileBytes(const TTranscript& transcript, const TOutputFormat& format,
                           TOutputEncoding encoding, bool wordTimed) {
    return EncodeOutputLines(format.Write(transcript, ReviewWriteOptions(wordTimed)), encoding);
}

QStringList ChangedOnDisk(const QList<TReviewFile>& files) {
    QStringList changed;
    for (const TReviewFile& file : files)
        if (StampOfFile(file.Path) != file.Stamp)
            changed.append(file.Path);
    return changed;
}

bool SaveReviewFiles(const TTranscript& transcript, QList<TReviewFile>& files, QString* error) {
    for (TReviewFile& file : files) {
        const QByteArray bytes =
            ReviewFileBytes(transcript, *file.Format, file.Encoding, file.WordTimed);
        // A temporary file beside it, forced to the disk, then renamed over the old one.
        QSaveFile out(file.Path);
        // If one file fails, the files before it in the list have already been replaced and
        // restamped, while the rest keep their old content and stamps.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            *error = QStringLiteral("%1 could not be written: %2")
                         .arg(QFileInfo(file.Path).fileName(), out.errorString());
            return false;
        }
        // The file is restamped after writing so ChangedOnDisk does not report the program's own
        // save.
        file.Stamp = StampOfFile(file.Path);
    }
    return true;
}

QString ExportReviewFile(const TTranscript& transcript, const TOutputFormat& format,
                         const QString& basePath, TOutputEncoding encoding, QString* error) {
    const QString wanted = basePath + format.Extension;
    // An export has no source file, so word timing is decided from the transcript: lyrics are
    // word-timed whenever it holds words.
    const bool wordTimed = format.Key == QLatin1String("lrc") && transcript.HasWords();
    return WriteNewFile(UniqueFileName(wanted), wanted,
                        ReviewFileBytes(transcript, format, encoding, wordTimed), error);
}
