#pragma once
// One review: the files it came from, its lines, the journal of its edits, saving and exporting.
// Everything a review window does to its files goes through here, so it can be tested without a
// window. The undo stack stays in the window (Qt keeps it in its interface module): its commands
// call Apply with an edit or the edit's inverse.

#include "core/app/review/ReviewFiles.h"
#include "core/app/review/ReviewJournal.h"
#include "core/app/review/ReviewLinesModel.h"

#include <QObject>

#include <optional>

class TReviewSession : public QObject {
    Q_OBJECT
public:
    // journalFolder: where the journal of these files is kept ("" keeps none).
    TReviewSession(TReviewSource source, const QString& journalFolder, QObject* parent = nullptr);

    TReviewLinesModel& Lines() { return *FLines; }
    const TReviewSource& Source() const { return FSource; }
    const TTranscript& Transcript() const { return FLines->transcript(); }

    // Applies an edit to the lines and records it in the journal.
    void Apply(const TSegmentEdit& edit);

    // The edits an earlier review of these files left unsaved, if any.
    std::optional<TJournalContents> LeftOver() const;
    // The edit that takes the lines as opened to the lines a journal left.
    TSegmentEdit RestoreEdit(const TJournalContents& contents) const;
    // The edits are let go: the journal is removed.
    void DiscardJournal();

    // The files changed on disk since they were read or saved.
    QStringList ChangedOnDisk() const;
    // Writes every file from the lines; the journal then starts afresh from them.
    bool Save(QString* error);
    // Writes the lines in a format beside the first file, under a free name; the path written.
    QString Export(const TOutputFormat& format, QString* error);

Q_SIGNALS:
    // An edit could not be written to the journal (the edit itself is made).
    void journalFailed(const QString& reason);

private:
    TReviewSource FSource;
    TReviewLinesModel* FLines; // child of this session
    std::optional<TReviewJournal> FJournal;
    bool FJournalReported = false;
};
