/*
 * Writes and replays the crash journal of a review as one compact JSON object per line. The file
 * name is a SHA-1 of the reviewed files' sorted absolute paths. Record writes nothing until the
 * first edit after SetBaseline or Discard; it then removes any older file and writes a header
 * holding the baseline's lines. After that it appends one record per edit and forces each to the
 * disk with fdatasync. Read rebuilds the opened lines from the header and replays the records in
 * order through ApplyEdit, stopping at the first one that is cut off or invalid.
 */
#include "core/app/review/ReviewJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <unistd.h>

namespace {

constexpr int kJournalVersion = 1;

// A word is a five-element array read back by position, so the order here must match segmentOf.
// The flags pack Glued as bit 1 and SegmentEnd as bit 2.
QJsonArray wordJson(const TTimedWord& word) {
    const int flags = (word.Glued ? 1 : 0) | (word.SegmentEnd ? 2 : 0);
    return {word.Text, word.StartMs, word.EndMs, flags, word.Probability};
}

QJsonObject segmentJson(const TTranscriptSegment& line) {
    QJsonObject object{{QStringLiteral("s"), line.StartMs},
                       {QStringLiteral("e"), line.EndMs},
                       {QStringLiteral("t"), line.Text}};
    // The speaker and the words are written only when present; on reading, a missing "sp" gives -1
    // and a missing "w" gives no words.
    if (line.Speaker >= 0)
        object.insert(QStringLiteral("sp"), line.Speaker);
    if (!line.Words.isEmpty()) {
        QJsonArray words;
        for (const TTimedWord& word : line.Words)
            words.append(wordJson(word));
        object.insert(QStringLiteral("w"), words);
    }
    return object;
}

QJsonArray segmentsArray(const QList<TTranscriptSegment>& lines) {
    QJsonArray array;
    for (const TTranscriptSegment& line : lines)
        array.append(segmentJson(line));
    return array;
}

std::optional<TTranscriptSegment> segmentOf(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TTranscriptSegment line;
    line.StartMs = object.value(QStringLiteral("s")).toInteger(-1);
    line.EndMs = object.value(QStringLiteral("e")).toInteger(-1);
    line.Text = object.value(QStringLiteral("t")).toString();
    line.Speaker = object.value(QStringLiteral("sp")).toInt(-1);
    // The -1 defaults turn a missing start or end into a rejection; a missing text reads as empty.
    if (line.StartMs < 0 || line.EndMs < 0)
        return std::nullopt;
    for (const QJsonValue& item : object.value(QStringLiteral("w")).toArray()) {
        const QJsonArray w = item.toArray();
        if (w.size() != 5)
            return std::nullopt;
        TTimedWord word;
        word.Text = w[0].toString();
        word.StartMs = w[1].toInteger();
        word.EndMs = w[2].toInteger();
        word.Glued = (w[3].toInt() & 1) != 0;
        word.SegmentEnd = (w[3].toInt() & 2) != 0;
        // A missing probability reads back as -1.
        word.Probability = w[4].toDouble(-1);
        line.Words.append(word);
    }
    return line;
}

// All or nothing: one bad line or word rejects the whole array, and so the whole header or record.
std::optional<QList<TTranscriptSegment>> segmentsOf(const QJsonArray& array) {
    QList<TTranscriptSegment> lines;
    lines.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<TTranscriptSegment> line = segmentOf(value);
        if (!line)
            return std::nullopt;
        lines.append(std::move(*line));
    }
    return lines;
}

QJsonObject transcriptHeader(const TTranscript& transcript) {
    return {{QStringLiteral("journal"), kJournalVersion},
            {QStringLiteral("source"), transcript.Source},
            {QStringLiteral("language"), transcript.Language},
            {QStringLiteral("model"), transcript.Model},
            {QStringLiteral("duration"), transcript.DurationMs},
            {QStringLiteral("lines"), segmentsArray(transcript.Segments)}};
}

bool appendLine(const QString& path, const QJsonObject& object, QString* error) {
    QFile file(path);
    // The file is opened afresh for every line, so no handle stays open between edits.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    // Forced to the disk: an edit counts as made only once a crash can no longer take it.
    if (file.write(line) != line.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

TReviewJournal::TReviewJournal(const QString& folder, const QStringList& files) {
    QStringList names;
    for (const QString& file : files)
        names.append(QFileInfo(file).absoluteFilePath());
    names.sort();
    // Sorting first makes the key independent of order: the same files given in any order name the
    // same journal.
    const QByteArray key =
        QCryptographicHash::hash(names.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
            .toHex();
    FPath = QDir(folder).filePath(QString::fromLatin1(key) + QStringLiteral(".journal"));
}

void TReviewJournal::SetBaseline(const TTranscript& transcript) {
    FBaseline = transcript;
    FStarted = false;
}

bool TReviewJournal::Record(const TSegmentEdit& edit, QString* error) {
    // The old file is removed before the header so that records made against an earlier baseline
    // are never replayed over the new one. If the header fails, FStarted stays false and the next
    // Record tries again.
    if (!FStarted) {
        QDir().mkpath(QFileInfo(FPath).absolutePath());
        QFile::remove(FPath);
        if (!appendLine(FPath, transcriptHeader(FBaseline), error))
            return false;
        FStarted = true;
    }
    // Only the count of removed lines is stored; Read takes them back from the lines replayed so
    // far, which is why the records must be replayed in the order written.
    QJsonObject record{{QStringLiteral("at"), edit.First},
                       {QStringLiteral("remove"), edit.Removed.size()},
                       {QStringLiteral("insert"), segmentsArray(edit.Inserted)},
                       {QStringLiteral("caption"), edit.Caption}};
    return appendLine(FPath, record, error);
}

void TReviewJournal::Discard() {
    QFile::remove(FPath);
    FStarted = false;
}

std::optional<TJournalContents> TReviewJournal::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject header = QJsonDocument::fromJson(file.readLine()).object();
    // A first line that is missing or does not parse gives an empty object, whose version reads as
    // 0 and is refused.
    if (header.value(QStringLiteral("journal")).toInt() != kJournalVersion)
        return std::nullopt;
    std::optional<QList<TTranscriptSegment>> opened =
        segmentsOf(header.value(QStringLiteral("lines")).toArray());
    if (!opened)
        return std::nullopt;
    TJournalContents contents;
    contents.Opened.Source = header.value(QStringLiteral("source")).toString();
    contents.Opened.Language = header.value(QStringLiteral("language")).toString();
    contents.Opened.Model = header.value(QStringLiteral("model")).toString();
    contents.Opened.DurationMs = header.value(QStringLiteral("duration")).toInteger();
    contents.Opened.Segments = *opened;
    // The replay starts from the lines as opened.
    contents.Edited = *opened;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A record the crash cut off has no line end, or does not parse: it never counted.
        if (!line.endsWith('\n'))
            break;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const qsizetype at = record.value(QStringLiteral("at")).toInteger(-1);
        const qsizetype remove = record.value(QStringLiteral("remove")).toInteger(-1);
        const std::optional<QList<TTranscriptSegment>> inserted =
            segmentsOf(record.value(QStringLiteral("insert")).toArray());
        // With 3 lines, a record at 2 removing 2 fails, because 4 > 3; the replay stops there and
        // keeps the edits before it.
        if (at < 0 || remove < 0 || at + remove > contents.Edited.size() || !inserted)
            break;
        TSegmentEdit edit;
        edit.First = at;
        edit.Removed = contents.Edited.mid(at, remove);
        edit.Inserted = *inserted;
        ApplyEdit(contents.Edited, edit);
        ++contents.Edits;
    }
    // A header with no complete record counts as no journal, so merely opening the files leaves
    // nothing to restore.
    if (contents.Edits == 0)
        return std::nullopt;
    contents.LastWritten = QFileInfo(path).lastModified();
    return contents;
}

QByteArray SegmentsJson(const QList<TTranscriptSegment>& lines) {
    return QJsonDocument(segmentsArray(lines)).toJson(QJsonDocument::Compact);
}

std::optional<QList<TTranscriptSegment>> SegmentsOfJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return std::nullopt;
    return segmentsOf(document.array());
}
