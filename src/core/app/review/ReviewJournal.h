#pragma once
// The edits of a review, kept in a file of the data folder as they are made, so that a review cut
// short by a crash loses nothing: the next opening of the same files finds the journal and offers
// to restore the edits.
//
// The file is one JSON object a line: a header with the lines as they were opened (written with
// the first edit, so merely opening a file writes nothing), then one record per edit, each forced
// to the disk before the edit counts as made. A record cut off by the crash is ignored.

#include "core/app/output/Transcript.h"
#include "core/app/review/SegmentEdits.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What a journal left behind holds.
struct TJournalContents {
    TTranscript Opened;                 // the lines as they were opened
    QList<TTranscriptSegment> Edited;   // with every complete edit applied
    int Edits = 0;
    QDateTime LastWritten;
};

class TReviewJournal {
public:
    // The journal of a set of reviewed files (any order), in folder.
    TReviewJournal(const QString& folder, const QStringList& files);

    const QString& path() const { return FPath; }

    // The lines the next edits start from (as opened, or as last saved). Writes nothing.
    void SetBaseline(const TTranscript& transcript);
    // Records an edit made to the baseline's lines (and the edits recorded before it). False,
    // and the reason, when the journal cannot be written.
    bool Record(const TSegmentEdit& edit, QString* error);
    // Removes the file: the edits are saved, or the user has let them go.
    void Discard();

    // What a journal file holds; nothing when there is none, or none with an edit.
    static std::optional<TJournalContents> Read(const QString& path);

private:
    QString FPath;
    TTranscript FBaseline;
    bool FStarted = false;
};

// The lines as JSON and back; used by the journal, kept here so its tests can read what it wrote.
QByteArray SegmentsJson(const QList<TTranscriptSegment>& lines);
std::optional<QList<TTranscriptSegment>> SegmentsOfJson(const QByteArray& json);
