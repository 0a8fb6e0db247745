/*
 * Ties one review's source files, its lines model and an optional crash journal together. Every
 * edit goes through Apply, which changes the lines first and only then records the edit in the
 * journal. The journal's baseline is the transcript as opened, and again after each successful
 * save.
 */
#include "core/app/review/ReviewSession.h"

#include <QDir>
#include <QFileInfo>

namespace {
QStringList pathsOf(const QList<TReviewFile>& files) {
    QStringList paths;
    for (const TReviewFile& file : files)
        paths.append(file.Path);
    return paths;
}
} // namespace

TReviewSession::TReviewSession(TReviewSource source, const QString& journalFolder,
                               QObject* parent)
    : QObject(parent), FSource(std::move(source)), FLines(new TReviewLinesModel(this)) {
    FLines->setTranscript(FSource.Transcript);
    if (!journalFolder.isEmpty()) {
        // The journal is given the paths of every source file; with an empty folder there is no
        // journal, and every journal step below is skipped.
        FJournal.emplace(journalFolder, pathsOf(FSource.Files));
        FJournal->SetBaseline(FSource.Transcript);
    }
}

void TReviewSession::Apply(const TSegmentEdit& edit) {
    FLines->apply(edit);
    QString error;
    // FJournalReported is never reset, so only the first journal failure in the session emits
    // journalFailed; the edit stays applied either way.
    if (FJournal && !FJournal->Record(edit, &error) && !FJournalReported) {
        FJournalReported = true;
        emit journalFailed(error);
    }
}

std::optional<TJournalContents> TReviewSession::LeftOver() const {
    return FJournal ? TReviewJournal::Read(FJournal->path()) : std::nullopt;
}

TSegmentEdit TReviewSession::RestoreEdit(const TJournalContents& contents) const {
    // The edit starts at row 0 and removes every current line, so applying it replaces the whole
    // transcript with the journal's edited lines.
    return {0, FLines->lines(), contents.Edited, QStringLiteral("Restore unsaved edits")};
}

void TReviewSession::DiscardJournal() {
    if (FJournal)
        FJournal->Discard();
}

QStringList TReviewSession::ChangedOnDisk() const {
    return ::ChangedOnDisk(FSource.Files);
}

bool TReviewSession::Save(QString* error) {
    // A failed save returns before the journal is touched, so unsaved edits still survive a crash.
    if (!SaveReviewFiles(FLines->transcript(), FSource.Files, error))
        return false;
    if (FJournal) {
        FJournal->Discard();
        FJournal->SetBaseline(FLines->transcript());
    }
    return true;
}

QString TReviewSession::Export(const TOutputFormat& format, QString* error) {
    // Precondition: Files must not be empty. The base path drops only the last suffix, so
    // /a/talk.en.srt gives /a/talk.en.
    const TReviewFile& first = FSource.Files.first();
    const QFileInfo info(first.Path);
    return ExportReviewFile(FLines->transcript(), format,
                            QDir(info.absolutePath()).filePath(info.completeBaseName()),
                            first.Encoding, error);
}
