/*
 * Holds a reviewed transcript's lines to the cue-layout limits and keeps the findings in a list
 * model for a view. CheckLines measures each line's widest text line and its count of text lines.
 * When any line in the list carries a time, it also checks each line's time on screen, reading
 * speed and overlap with the line before. Each finding's text starts with the line's 1-based
 * number. TCheckListModel holds the latest findings and resets only when a new list differs from
 * the one it has.
 */
#include "core/app/review/ReviewChecks.h"

#include "core/app/output/CueLayout.h"
#include "core/services/translation/Translation.h"

#include <algorithm>

namespace {

QString seconds(qint64 ms) {
    // Seconds with up to six significant digits and no trailing zeros: 1500 ms reads "1.5 s" and
    // 20000 ms reads "20 s".
    return QString::number(double(ms) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

bool hasTimes(const QList<TTranscriptSegment>& lines) {
    return std::any_of(lines.cbegin(), lines.cend(), [](const TTranscriptSegment& line) {
        // A single line with a nonzero start or end makes the whole list count as timed. Lines at
        // 0–0 inside a timed list are then held to the time checks too.
        return line.StartMs != 0 || line.EndMs != 0;
    });
}

} // namespace

// Translation group: Review window: checks
QList<TCheckFinding> CheckLines(const QList<TTranscriptSegment>& lines, int lineLength) {
    using namespace wordlayout;
    const int limit = lineLength > 0 ? lineLength : kDefaultLineLength;
    const bool timed = hasTimes(lines);
    QList<TCheckFinding> findings;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const TTranscriptSegment& line = lines[row];
        const QString name = translate(QStringLiteral("Line %1: ")).arg(row + 1);
        const auto add = [&](TCheckKind kind, const QString& text) {
            findings.append({row, kind, name + text});
        };
        const QStringList textLines = line.Text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& textLine : textLines)
            widest = std::max(widest, DisplayWidth(textLine));
        if (widest > limit)
            add(TCheckKind::LineTooLong,
                translate(QStringLiteral("%1 characters on one line (at most %2)"))
                    .arg(widest)
                    .arg(limit));
        if (textLines.size() > kMaxCueLines)
            add(TCheckKind::TooManyLines, translate(QStringLiteral("%1 lines of text (at most %2)"))
                                              .arg(textLines.size())
                                              .arg(kMaxCueLines));
        if (!timed)
            continue;
        // shown is zero or negative when the end is not after the start. That case raises TooShort
        // and is kept out of the speed check below.
        const qint64 shown = line.EndMs - line.StartMs;
        if (shown < kMinCueMs)
            add(TCheckKind::TooShort, translate(QStringLiteral("shown %1 (at least %2)"))
                                          .arg(seconds(shown), seconds(kMinCueMs)));
        if (shown > kMaxCueMs)
            add(TCheckKind::TooLong, translate(QStringLiteral("shown %1 (at most %2)"))
                                         .arg(seconds(shown), seconds(kMaxCueMs)));
        if (shown > 0) {
            const int characters = DisplayWidth(QString(line.Text).remove(QLatin1Char('\n')));
            // Newlines are removed before measuring, so only text is counted: 30 characters shown
            // for 2000 ms give 15.0 a second.
            const double perSecond = characters * 1000.0 / double(shown);
            if (perSecond > kMaxCharsPerSecond)
                add(TCheckKind::TooFast,
                    translate(QStringLiteral("%1 characters a second (at most %2)"))
                        .arg(QString::number(perSecond, 'f', 1))
                        .arg(kMaxCharsPerSecond));
        }
        // Each line is compared only with the line directly before it. The message's "line %2" is
        // row itself, which is the previous line's 1-based number.
        if (row > 0 && line.StartMs < lines[row - 1].EndMs)
            add(TCheckKind::Overlap, translate(QStringLiteral("starts %1 before line %2 ends"))
                                         .arg(seconds(lines[row - 1].EndMs - line.StartMs))
                                         .arg(row));
    }
    return findings;
}

int TCheckListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FFindings.size());
}

QVariant TCheckListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end, which a stale index can point at after a reset, give an empty value
    // instead of reading out of range.
    if (!index.isValid() || index.row() >= FFindings.size())
        return {};
    const TCheckFinding& finding = FFindings.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return finding.Text;
    case LineRole:
        return qlonglong(finding.Row);
    case KindRole:
        return int(finding.Kind);
    default:
        return {};
    }
}

void TCheckListModel::setFindings(QList<TCheckFinding> findings) {
    // An equal list skips the reset, so attached views are not reset when the checks are rerun
    // with the same result.
    if (findings == FFindings)
        return;
    beginResetModel();
    FFindings = std::move(findings);
    endResetModel();
}
