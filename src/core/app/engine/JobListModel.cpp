#include "core/app/engine/JobListModel.h"

#include "core/platform/PathBytes.h"
#include "core/platform/ToolTipText.h"
#include "core/services/translation/Translation.h"

#include <algorithm>
#include <utility>
#include <vector>

TJobListModel::TJobListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TJobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int TJobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row& row = FRows.at(index.row());
    const bool file = index.column() == ColumnFile;
    switch (role) {
    case Qt::DisplayRole:
        // A name's undecodable bytes are kept in the caption and shown marked.
        // A result is a state word (the engine marks them translatable); shown in the language.
        return file ? DisplayPathText(row.caption) : translate(row.result);
    case Qt::ToolTipRole: {
        QString text = file ? DisplayPathText(row.caption) : translate(row.result);
        if (!file && !row.note.isEmpty())
            text = text.isEmpty() ? row.note : text + QStringLiteral(": ") + row.note;
        if (file && !row.textFile.isEmpty())
            text += QStringLiteral("\nText: ") + DisplayPathText(row.textFile);
        // Names and notes come from outside: a tooltip never takes them as markup.
        return PlainTextToolTip(text);
    }
    case Qt::DecorationRole:
        return file ? FDecoration : QVariant();
    default:
        return {};
    }
}

// Translation group: Main window: job list
QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == ColumnFile ? translate(QStringLiteral("File"))
                                 : translate(QStringLiteral("Result"));
}

int TJobListModel::rowOf(RowId id) const {
    // Ids grow with the position, so the row is found by a binary search.
    const auto it = std::lower_bound(FRows.cbegin(), FRows.cend(), id,
                                     [](const Row& r, RowId wanted) { return r.id < wanted; });
    return it != FRows.cend() && it->id == id ? static_cast<int>(it - FRows.cbegin()) : -1;
}

bool TJobListModel::append(const QString& caption) {
    return appendAll(QStringList{caption}) == 1;
}

int TJobListModel::appendAll(const QStringList& captions) {
    QList<Row> fresh;
    for (const QString& caption : captions) {
        int& seen = FIndex[caption];
        if (seen > 0)
            continue;
        seen = 1;
        fresh.append(Row{caption, QString(), FNextId++, QString(), QString(), QStringList()});
    }
    if (fresh.isEmpty())
        return 0;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    FRows.append(fresh);
    endInsertRows();
    return static_cast<int>(fresh.size());
}

void TJobListModel::setResult(int row, const QString& result) {
    if (row < 0 || row >= count())
        return;
    FRows[row].result = result;
    const QModelIndex cell = index(row, ColumnResult);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TJobListModel::setNote(int row, const QString& note) {
    if (row < 0 || row >= count())
        return;
    FRows[row].note = note;
    const QModelIndex cell = index(row, ColumnResult);
    Q_EMIT dataChanged(cell, cell, {Qt::ToolTipRole});
}

void TJobListModel::setTextFile(int row, const QString& path) {
    if (row < 0 || row >= count())
        return;
    FRows[row].textFile = path;
    const QModelIndex cell = index(row, ColumnFile);
    Q_EMIT dataChanged(cell, cell, {Qt::ToolTipRole});
}

void TJobListModel::setOutputs(int row, const QStringList& files) {
    if (row >= 0 && row < count())
        FRows[row].outputs = files;
}

void TJobListModel::clearResults() {
    for (Row& row : FRows) {
        row.result.clear();
        row.note.clear();
        row.outputs.clear();
    }
    if (!FRows.isEmpty())
        Q_EMIT dataChanged(index(0, ColumnResult), index(count() - 1, ColumnResult));
}

void TJobListModel::removeRowsAt(QList<int> rows) {
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= count(); }),
               rows.end());
    // Contiguous runs, from the bottom up so positions stay valid.
    QList<std::pair<int, int>> runs;
    for (qsizetype i = 0; i < rows.size();) {
        const int last = rows[i];
        int first = last;
        while (++i < rows.size() && rows[i] == first - 1)
            first = rows[i];
        runs.append({first, last});
    }
    // Each removal moves every row below it and makes the views do the same, so a scattered
    // choice over a long list (every other row of 100,000) would take seconds run by run. Past a
    // few runs the rows are compacted in one pass and the views are told to start over.
    constexpr qsizetype kMaxSeparateRemovals = 32;
    if (runs.size() > kMaxSeparateRemovals) {
        removeInOnePass(rows);
        return;
    }
    for (const auto& [first, last] : runs) {
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row)
            FIndex.remove(FRows.at(row).caption);
        FRows.remove(first, last - first + 1);
        endRemoveRows();
    }
}

void TJobListModel::removeInOnePass(const QList<int>& descending) {
    beginResetModel();
    std::vector<bool> gone(FRows.size(), false);
    for (const int row : descending) {
        gone[row] = true;
        FIndex.remove(FRows.at(row).caption);
    }
    qsizetype kept = 0;
    for (qsizetype row = 0; row < FRows.size(); ++row) {
        if (gone[row])
            continue;
        if (kept != row)
            FRows[kept] = std::move(FRows[row]);
        ++kept;
    }
    FRows.resize(kept);
    endResetModel();
}

void TJobListModel::clear() {
    beginResetModel();
    FRows.clear();
    FIndex.clear();
    endResetModel();
}
