/*
 * Shows the review's lines as a four-column table and turns typed cells into segment edits.
 * setData parses a typed time or takes the text, builds the edit with TextEdit or TimesEdit, and
 * propose passes it to Submit, or to apply when Submit is unset. apply changes FTranscript and
 * emits the narrowest row signals, then linesChanged. The playing row and word are kept beside the
 * lines; setPlaying repaints them, and an edit at or before the playing row clears them.
 */
#include "core/app/review/ReviewLinesModel.h"

#include "core/app/output/TimeText.h"
#include "core/platform/ToolTipText.h"
#include "core/services/translation/Translation.h"

#include <cmath>

QString ReviewTimeText(qint64 ms) {
    return ClockTime(ms, QLatin1Char('.'));
}

// The parsers are tried in order: clock time, then lyric time, then plain seconds, so "62.5"
// reaches the last and gives 62500 ms. The bound of 1e9 seconds keeps the product well inside
// qint64 for llround.
std::optional<qint64> ParseReviewTime(const QString& text) {
    if (const std::optional<qint64> clock = ParseClockTime(text))
        return clock;
    if (const std::optional<qint64> lyric = ParseLrcTime(text))
        return lyric;
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < 1e9)
        return std::llround(seconds * 1000);
    return std::nullopt;
}

TReviewLinesModel::TReviewLinesModel(QObject* parent) : QAbstractTableModel(parent) {}

int TReviewLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FTranscript.Segments.size());
}

int TReviewLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TReviewLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FTranscript.Segments.size())
        return {};
    const TTranscriptSegment& line = FTranscript.Segments.at(index.row());
    const bool playing = index.row() == FPlayingRow;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnNumber:
            return index.row() + 1;
        case ColumnStart:
            return ReviewTimeText(line.StartMs);
        case ColumnEnd:
            return ReviewTimeText(line.EndMs);
        default:
            // A cue's second line follows a return sign, so each row stays one line high.
            return QString(line.Text).replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 "));
        }
    // Unlike the display, the edit role gives the text with its real line breaks, so an editor
    // opens on what will be saved.
    case Qt::EditRole:
        switch (index.column()) {
        case ColumnStart:
            return ReviewTimeText(line.StartMs);
        case ColumnEnd:
            return ReviewTimeText(line.EndMs);
        case ColumnText:
            return line.Text;
        default:
            return index.row() + 1;
        }
    case Qt::AccessibleTextRole:
        if (index.column() == ColumnText)
            return QString(line.Text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // For the other columns the accessible text is the text shown.
        return data(index, Qt::DisplayRole);
    case Qt::ToolTipRole:
        return index.column() == ColumnText ? PlainTextToolTip(line.Text) : QVariant();
    case StartRole:
        return line.StartMs;
    case EndRole:
        return line.EndMs;
    case PlayingRole:
        return playing;
    case WordStartRole:
    // Only the playing row asks WordPlaceInText; every other row gets (-1, 0), so nothing is
    // marked in it.
    case WordLengthRole: {
        const auto [at, length] =
            playing ? WordPlaceInText(line, FPlayingWord) : std::pair<qsizetype, qsizetype>{-1, 0};
        return qlonglong(role == WordStartRole ? at : length);
    }
    default:
        return {};
    }
}

// Translation group: Review window
QVariant TReviewLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColumnNumber:
        return QStringLiteral("#");
    case ColumnStart:
        return translate(QStringLiteral("Start"));
    case ColumnEnd:
        return translate(QStringLiteral("End"));
    default:
        return translate(QStringLiteral("Text"));
    }
}

Qt::ItemFlags TReviewLinesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The number comes from the row, so it is the one column that cannot be edited.
    if (index.isValid() && index.column() != ColumnNumber)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TReviewLinesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= FTranscript.Segments.size())
        return false;
    const qsizetype row = index.row();
    const TTranscriptSegment& line = FTranscript.Segments.at(row);
    if (index.column() == ColumnText)
        return propose(TextEdit(FTranscript.Segments, row, value.toString()));
    if (index.column() != ColumnStart && index.column() != ColumnEnd)
        return false;
    // The start and end columns share one parser; a failure is reported through refused and
    // changes nothing.
    const std::optional<qint64> time = ParseReviewTime(value.toString());
    if (!time) {
        emit refused(QStringLiteral("\"%1\" is not a time (for example 00:01:02.345).")
                         .arg(value.toString()));
        return false;
    }
    const bool start = index.column() == ColumnStart;
    // Only the edited side takes the new time; the other side is carried from the current line,
    // since TimesEdit needs both.
    return propose(TimesEdit(FTranscript.Segments, row, start ? *time : line.StartMs,
                             start ? line.EndMs : *time,
                             start ? QStringLiteral("Set start of") : QStringLiteral("Set end of")));
}

bool TReviewLinesModel::propose(const TEditOutcome& outcome) {
    if (!outcome.Edit) {
        // An outcome with neither an edit nor a reason is refused without a signal.
        if (!outcome.Refusal.isEmpty())
            emit refused(outcome.Refusal);
        return false;
    }
    if (Submit)
        Submit(*outcome.Edit);
    else
        apply(*outcome.Edit);
    return true;
}

void TReviewLinesModel::setTranscript(const TTranscript& transcript) {
    beginResetModel();
    FTranscript = transcript;
    FPlayingRow = FPlayingWord = -1;
    endResetModel();
}

void TReviewLinesModel::apply(const TSegmentEdit& edit) {
    QList<TTranscriptSegment>& lines = FTranscript.Segments;
    const int first = int(edit.First);
    const int removed = int(edit.Removed.size());
    const int inserted = int(edit.Inserted.size());
    // Rows both removed and inserted are overwritten in place; only the surplus is removed or the
    // extra inserted. For an edit at 5 that removes 1 and inserts 2, row 5 is replaced, a row is
    // inserted at 6, and the number column of rows 7 on is repainted.
    const int shared = std::min(removed, inserted);
    for (int i = 0; i < shared; ++i)
        lines[first + i] = edit.Inserted[i];
    if (removed > shared) {
        beginRemoveRows({}, first + shared, first + removed - 1);
        lines.remove(first + shared, removed - shared);
        endRemoveRows();
    } else if (inserted > shared) {
        beginInsertRows({}, first + shared, first + inserted - 1);
        for (int i = shared; i < inserted; ++i)
            lines.insert(first + i, edit.Inserted[i]);
        endInsertRows();
    }
    if (shared > 0)
        emit dataChanged(index(first, 0), index(first + shared - 1, ColumnCount - 1));
    // Rows after a removal or insertion carry new numbers.
    if (removed != inserted && first + inserted < rowCount())
        emit dataChanged(index(first + inserted, ColumnNumber),
                         index(rowCount() - 1, ColumnNumber), {Qt::DisplayRole});
    // A playing row at or after the edit may have moved, so it is cleared rather than guessed.
    if (FPlayingRow >= first)
        FPlayingRow = FPlayingWord = -1;
    emit linesChanged(edit.First);
}

void TReviewLinesModel::setPlaying(qsizetype row, qsizetype word) {
    if (row == FPlayingRow && word == FPlayingWord)
        return;
    const qsizetype before = FPlayingRow;
    FPlayingRow = row;
    FPlayingWord = word;
    // The row that stopped playing and the one now playing are both repainted, each only in its
    // text column and only for the playing roles.
    for (const qsizetype changed : {before, row})
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(int(changed), ColumnText), index(int(changed), ColumnText),
                             {PlayingRole, WordStartRole, WordLengthRole});
}
