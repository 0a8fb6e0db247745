#pragma once
// The checks a reviewed transcript's lines are held to: the subtitle rules the cue layout follows
// (CueLayout.h), applied to lines as the user left them. Each finding names its line.

#include "core/app/output/Transcript.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

enum class TCheckKind {
    LineTooLong,   // a line of the text wider than the line length
    TooManyLines,  // more text lines than a cue shows
    TooShort,      // on screen less than the shortest cue time
    TooLong,       // on screen longer than the longest cue time
    TooFast,       // more characters a second than can be read
    Overlap        // starts before the previous line ends
};

struct TCheckFinding {
    qsizetype Row = 0;
    TCheckKind Kind = TCheckKind::LineTooLong;
    QString Text; // "Line 4: 48 characters on one line (at most 42)"

    friend bool operator==(const TCheckFinding&, const TCheckFinding&) = default;
};

// Every finding, in line order. lineLength <= 0 means the cue layout's default. Lines without
// times (a plain text file) are held to the text rules only.
QList<TCheckFinding> CheckLines(const QList<TTranscriptSegment>& lines, int lineLength);

// The findings as a list for a view; each row's text is the finding's, and LineRole its line.
class TCheckListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1, KindRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setFindings(QList<TCheckFinding> findings);
    const QList<TCheckFinding>& findings() const { return FFindings; }

private:
    QList<TCheckFinding> FFindings;
};
