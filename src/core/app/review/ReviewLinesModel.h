#pragma once
// The lines of a review as a table for a view: number, start, end and text, the times and the text
// editable in place. An edit typed into a cell is proposed by the rules of SegmentEdits.h and
// handed to Submit (the window puts it on its undo stack, which applies it); a refused one is
// reported with its reason and changes nothing.

#include "core/app/output/Transcript.h"
#include "core/app/review/SegmentEdits.h"

#include <QAbstractTableModel>

#include <functional>

class TReviewLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnNumber = 0, ColumnStart, ColumnEnd, ColumnText, ColumnCount };
    enum Role {
        StartRole = Qt::UserRole + 1, // ms
        EndRole,                      // ms
        PlayingRole,                  // whether the line is being heard
        WordStartRole,                // the word being heard: its place in the text, or -1
        WordLengthRole
    };

    explicit TReviewLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void setTranscript(const TTranscript& transcript);
    const TTranscript& transcript() const { return FTranscript; }
    const QList<TTranscriptSegment>& lines() const { return FTranscript.Segments; }

    // Applies an edit (undo and redo apply inverses and edits alike).
    void apply(const TSegmentEdit& edit);
    // Where an edit proposed in a cell goes; unset, it is applied at once.
    std::function<void(const TSegmentEdit&)> Submit;
    // Proposes an edit; true when it was handed on (false: refused, with refused() emitted when
    // there was a reason to give).
    bool propose(const TEditOutcome& outcome);

    // The line and word being heard (-1: none).
    void setPlaying(qsizetype row, qsizetype word);
    qsizetype playingRow() const { return FPlayingRow; }
    qsizetype playingWord() const { return FPlayingWord; }

Q_SIGNALS:
    void refused(const QString& reason);
    // After every applied edit: the lines from first on changed.
    void linesChanged(qsizetype first);

private:
    TTranscript FTranscript;
    qsizetype FPlayingRow = -1;
    qsizetype FPlayingWord = -1;
};

// A time as the table shows it: "00:01:02.345".
QString ReviewTimeText(qint64 ms);
// A time typed into the table: "00:01:02.345", "1:02.345", "1:02", "62.5" (seconds); nothing for
// anything else.
std::optional<qint64> ParseReviewTime(const QString& text);
