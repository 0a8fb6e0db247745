/*
 * Builds and applies transcript edits, places words in time and finds where the playhead falls.
 * Helpers split a line's timed words into groups separated by blanks. They match those groups
 * against new text and then keep, spread or scale the word times. The edit builders only read the
 * lines. Each returns a TSegmentEdit whose Removed holds the lines exactly as they are, so its
 * Inverse restores them. ApplyEdit is the only function here that changes lines. The playhead
 * lookups use binary search and rely on lines and words being in time order.
 */
#include "core/app/review/SegmentEdits.h"

#include "core/app/output/CueLayout.h"
#include "core/services/translation/Translation.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A word and the glued units after it: what a blank separates in the text.
struct TWordGroup {
    // Index in the line's words of the word that opens the group.
    qsizetype First = 0;
    // Number of words in the group, the opening word included; at least 1 once the group is built.
    qsizetype Count = 0;
};

// A word that is not glued opens a new group, and a glued word joins the last one. The first word
// always opens a group, even if it is glued. Example: a, b (glued), c gives groups {0,2} and
// {2,1}.
QList<TWordGroup> groupsOf(const QList<TTimedWord>& words) {
    QList<TWordGroup> groups;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (groups.isEmpty() || !words[i].Glued)
            groups.append({i, 0});
        ++groups.last().Count;
    }
    return groups;
}

QString groupText(const QList<TTimedWord>& words, const TWordGroup& group) {
    // Joins the group's words so they can be compared with one token from TextWords, which decides
    // whether the group survived a text edit unchanged.
    return JoinWords(words.mid(group.First, group.Count));
}

int weightOf(const QString& word) {
    // The minimum of 1 gives a zero-width word a share of the time and keeps the total of a
    // non-empty list above zero.
    return std::max(1, DisplayWidth(word));
}

QString lineText(const QString& text) {
    // A line of text keeps its inner line breaks (two-line cues), nothing around them.
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString& part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    return parts.join(QLatin1Char('\n'));
}

TTranscriptSegment withText(const TTranscriptSegment& line, const QString& text) {
    // The times and other fields stay; only the words are recomputed against the new text.
    TTranscriptSegment changed = line;
    changed.Text = text;
    changed.Words = WordsForText(line, text);
    return changed;
}

// The undo captions name the line in the interface language.
QString lineName(qsizetype row) {
    // Translation group: Review window
    return translate(QStringLiteral("line %1")).arg(row + 1);
}

} // namespace

TSegmentEdit TSegmentEdit::Inverse() const {
    // Inverse swaps Removed and Inserted at the same First. Applying an edit and then its inverse
    // leaves the lines as they were.
    return {First, Inserted, Removed, Caption};
}

void ApplyEdit(QList<TTranscriptSegment>& lines, const TSegmentEdit& edit) {
    // Rows shared by both lists are overwritten in place, then the surplus is removed or inserted
    // after them. Example: a join (2 removed, 1 inserted) overwrites First and removes First+1. A
    // split (1 removed, 2 inserted) overwrites First and inserts at First+1. First plus
    // Removed.size() must not run past the lines; this is not checked.
    const qsizetype shared = std::min(edit.Removed.size(), edit.Inserted.size());
    for (qsizetype i = 0; i < shared; ++i)
        lines[edit.First + i] = edit.Inserted[i];
    if (edit.Removed.size() > shared)
        lines.remove(edit.First + shared, edit.Removed.size() - shared);
    else
        for (qsizetype i = shared; i < edit.Inserted.size(); ++i)
            lines.insert(edit.First + i, edit.Inserted[i]);
}

QStringList TextWords(const QString& text) {
    // SkipEmptyParts drops leading and trailing blanks, so an empty or all-blank text gives no
    // words.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

QList<TTimedWord> SpreadWords(const QStringList& words, qint64 start, qint64 end) {
    QList<TTimedWord> timed;
    qint64 total = 0;
    for (const QString& word : words)
        total += weightOf(word);
    // A reversed range is clamped to zero length, so every word then starts and ends at start.
    const qint64 span = std::max<qint64>(0, end - start);
    qint64 before = 0;
    for (const QString& word : words) {
        TTimedWord w;
        w.Text = word;
        // Cumulative weights keep the words back to back, with the last one ending exactly at end.
        // Example: weights 1 and 3 over [0, 400] give [0, 100] and [100, 400].
        w.StartMs = start + (total > 0 ? span * before / total : 0);
        before += weightOf(word);
        w.EndMs = start + (total > 0 ? span * before / total : 0);
        timed.append(w);
    }
    if (!timed.isEmpty())
        timed.last().SegmentEnd = true;
    return timed;
}

QList<TTimedWord> WordsForText(const TTranscriptSegment& line, const QString& text) {
    // A line without word times stays without them, whatever its new text.
    if (line.Words.isEmpty())
        return {};
    const QStringList tokens = TextWords(text);
    const QList<TWordGroup> groups = groupsOf(line.Words);
    // A different word count cannot be matched group by group, so the line's whole time is spread
    // over the new words by their weight.
    if (tokens.size() != groups.size())
        return SpreadWords(tokens, line.StartMs, line.EndMs);
    QList<TTimedWord> words;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const TWordGroup& group = groups[g];
        // An unchanged group is copied whole, glued units and their times included.
        if (groupText(line.Words, group) == tokens[g]) {
            words.append(line.Words.mid(group.First, group.Count));
            continue;
        }
        // A changed word takes the times of the word (and its glued units) it replaces.
        TTimedWord word;
        word.Text = tokens[g];
        // A changed group becomes one word from its first unit's start to its last unit's end.
        // Example: units [100,200] and [200,260] replaced by one token give [100,260].
        word.StartMs = line.Words[group.First].StartMs;
        word.EndMs = line.Words[group.First + group.Count - 1].EndMs;
        words.append(word);
    }
    // Copied words may carry SegmentEnd from their old place. The flag is cleared and set only on
    // the last word, which exists because groups, and therefore tokens, are non-empty here.
    for (TTimedWord& word : words)
        word.SegmentEnd = false;
    words.last().SegmentEnd = true;
    return words;
}

QList<TTimedWord> ScaledWords(const QList<TTimedWord>& words, qint64 oldStart, qint64 oldEnd,
                              qint64 start, qint64 end) {
    if (words.isEmpty())
        return {};
    // An empty or reversed old span cannot be scaled. The texts are spread over the new span, and
    // every other field of each word is kept.
    if (oldEnd <= oldStart) {
        QStringList texts;
        for (const TTimedWord& word : words)
            texts.append(word.Text);
        QList<TTimedWord> spread = SpreadWords(texts, start, end);
        for (qsizetype i = 0; i < spread.size(); ++i) {
            TTimedWord kept = words[i];
            kept.StartMs = spread[i].StartMs;
            kept.EndMs = spread[i].EndMs;
            spread[i] = kept;
        }
        return spread;
    }
    // map clamps a time into the old span before scaling, so words reaching past the line's edges
    // are pinned to them. Example: old [1000,2000] and new [1000,1500] give factor 0.5, so 1600
    // becomes 1300.
    const double factor = double(end - start) / double(oldEnd - oldStart);
    const auto map = [&](qint64 t) {
        const qint64 clamped = std::clamp(t, oldStart, oldEnd);
        return start + std::llround(double(clamped - oldStart) * factor);
    };
    QList<TTimedWord> scaled = words;
    for (TTimedWord& word : scaled) {
        word.StartMs = map(word.StartMs);
        // Rounding can never leave a word ending before it starts.
        word.EndMs = std::max(word.StartMs, map(word.EndMs));
    }
    return scaled;
}

TEditOutcome TextEdit(const QList<TTranscriptSegment>& lines, qsizetype row,
                      const QString& text) {
    if (row < 0 || row >= lines.size())
        return TEditOutcome::Refused(QStringLiteral("There is no such line."));
    const QString cleaned = lineText(text);
    if (cleaned.isEmpty())
        return TEditOutcome::Refused(
            QStringLiteral("A line cannot be empty: join it with its neighbour instead."));
    // An unchanged text is refused with no reason: nothing would change.
    if (cleaned == lines[row].Text)
        return TEditOutcome::Refused(QString());
    // Removed holds the row as it is now, so the inverse restores it exactly.
    return {TSegmentEdit{row, {lines[row]}, {withText(lines[row], cleaned)},
                         QStringLiteral("Edit text of %1").arg(lineName(row))},
            {}};
}

std::pair<qint64, qint64> AllowedTimes(const QList<TTranscriptSegment>& lines, qsizetype row) {
    // row must be a valid index; it is not checked. An existing overlap lets the line keep its own
    // start. Example: the previous line ends at 5000; a start of 4800 gives earliest 4800, and a
    // start of 5200 gives earliest 5000. The last line's end is unbounded.
    const TTranscriptSegment& line = lines[row];
    qint64 earliest = 0;
    qint64 latest = std::numeric_limits<qint64>::max();
    if (row > 0)
        earliest = std::max<qint64>(0, std::min(line.StartMs, lines[row - 1].EndMs));
    if (row + 1 < lines.size())
        latest = std::max(line.EndMs, lines[row + 1].StartMs);
    return {earliest, latest};
}

TEditOutcome TimesEdit(const QList<TTranscriptSegment>& lines, qsizetype row, qint64 start,
                       qint64 end, const QString& caption) {
    if (row < 0 || row >= lines.size())
        return TEditOutcome::Refused(QStringLiteral("There is no such line."));
    const TTranscriptSegment& line = lines[row];
    // Identical times are refused with no reason before any other check, so even an invalid line
    // is left alone.
    if (start == line.StartMs && end == line.EndMs)
        return TEditOutcome::Refused(QString());
    if (start < 0)
        return TEditOutcome::Refused(QStringLiteral("A line cannot start before 0:00."));
    if (end <= start)
        return TEditOutcome::Refused(QStringLiteral("A line must end after it starts."));
    const auto [earliest, latest] = AllowedTimes(lines, row);
    // The messages use 1-based numbers: row + 1 is this line, row is the previous one and row + 2
    // the next.
    if (start < earliest)
        return TEditOutcome::Refused(
            QStringLiteral("Line %1 would overlap line %2.").arg(row + 1).arg(row));
    if (end > latest)
        return TEditOutcome::Refused(
            QStringLiteral("Line %1 would overlap line %2.").arg(row + 1).arg(row + 2));
    TTranscriptSegment moved = line;
    moved.StartMs = start;
    moved.EndMs = end;
    moved.Words = ScaledWords(line.Words, line.StartMs, line.EndMs, start, end);
    return {TSegmentEdit{row, {line}, {moved}, caption + QLatin1Char(' ') + lineName(row)}, {}};
}

TEditOutcome JoinWithNext(const QList<TTranscriptSegment>& lines, qsizetype row) {
    // A negative row also gets this message.
    if (row < 0 || row + 1 >= lines.size())
        return TEditOutcome::Refused(QStringLiteral("The last line has no next line to join."));
    const TTranscriptSegment& first = lines[row];
    const TTranscriptSegment& second = lines[row + 1];
    // joined starts as a default segment, so only the fields set below come from the two lines.
    TTranscriptSegment joined;
    joined.StartMs = std::min(first.StartMs, second.StartMs);
    joined.EndMs = std::max(first.EndMs, second.EndMs);
    joined.Text = first.Text + QLatin1Char(' ') + second.Text;
    // -1 marks a joined line whose two parts had different speakers.
    joined.Speaker = first.Speaker == second.Speaker ? first.Speaker : -1;
    // When only one line has word times, the other line's text is spread over its own times, so
    // the joined words cover both parts.
    const bool words = !first.Words.isEmpty() || !second.Words.isEmpty();
    if (words) {
        const auto wordsOf = [](const TTranscriptSegment& line) {
            return line.Words.isEmpty()
                       ? SpreadWords(TextWords(line.Text), line.StartMs, line.EndMs)
                       : line.Words;
        };
        joined.Words = wordsOf(first) + wordsOf(second);
        for (TTimedWord& word : joined.Words)
            word.SegmentEnd = false;
        joined.Words.last().SegmentEnd = true;
    }
    return {TSegmentEdit{row, {first, second}, {joined},
                         QStringLiteral("Join %1 with the next").arg(lineName(row))},
            {}};
}

TEditOutcome SplitAt(const QList<TTranscriptSegment>& lines, qsizetype row, const QString& text,
                     qsizetype position) {
    if (row < 0 || row >= lines.size())
        return TEditOutcome::Refused(QStringLiteral("There is no such line."));
    // Example: "hello world" at position 5 gives "hello" and "world". A position at either end, or
    // inside leading or trailing blanks, leaves one part empty.
    const QString before = lineText(text.left(position));
    const QString after = lineText(text.mid(position));
    if (before.isEmpty() || after.isEmpty())
        return TEditOutcome::Refused(
            QStringLiteral("Put the cursor between two words of the line to split it."));
    // The text as typed first, so its words follow the rules of a text edit.
    const TTranscriptSegment line = withText(lines[row], lineText(text));
    TTranscriptSegment first = line;
    TTranscriptSegment second = line;
    first.Text = before;
    second.Text = after;
    const qsizetype wordsBefore = TextWords(before).size();
    const qsizetype wordsAfter = TextWords(after).size();
    // Without word times, the time is cut in proportion to the two parts' weights. Example:
    // [0,1000] with weights 3 and 1 is cut at 750.
    if (line.Words.isEmpty()) {
        const qint64 span = line.EndMs - line.StartMs;
        const qint64 widthBefore = weightOf(before);
        const qint64 at = line.StartMs + span * widthBefore / (widthBefore + weightOf(after));
        first.EndMs = second.StartMs = at;
    } else {
        // The split between two words keeps every word's times; one inside a word spreads the
        // line's time over the words of both parts.
        QList<TTimedWord> words = line.Words;
        // The group count differs when the split falls inside a word (or glued units). The words
        // are then respread so the groups match the two parts exactly.
        if (groupsOf(words).size() != wordsBefore + wordsAfter)
            words = SpreadWords(TextWords(before) + TextWords(after), line.StartMs, line.EndMs);
        // The group at index wordsBefore opens the second part. It exists because wordsAfter is at
        // least 1 and the group count equals wordsBefore plus wordsAfter.
        const qsizetype cut = groupsOf(words).at(wordsBefore).First;
        first.Words = words.mid(0, cut);
        second.Words = words.mid(cut);
        first.Words.last().SegmentEnd = true;
        // The first part ends at its last word's end and the second starts at its first word's
        // start. Each cut is clamped within its own part, and the first end is then capped at the
        // second start so the two never overlap.
        first.EndMs = std::max(first.Words.last().EndMs, first.StartMs);
        second.StartMs = std::min(second.Words.first().StartMs, second.EndMs);
        first.EndMs = std::min(first.EndMs, second.StartMs);
    }
    return {TSegmentEdit{row, {lines[row]}, {first, second},
                         QStringLiteral("Split %1").arg(lineName(row))},
            {}};
}

qsizetype SplitPositionFor(const TTranscriptSegment& line, qint64 ms) {
    const QString& text = line.Text;
    if (ms > line.StartMs && ms < line.EndMs && !line.Words.isEmpty()) {
        // The gap between two words nearest the playhead.
        const QList<TWordGroup> groups = groupsOf(line.Words);
        qsizetype nearest = -1;
        // Only gaps before groups 1 onward count, since a split before the first word is useless.
        // On a tie, the earlier gap is kept.
        for (qsizetype g = 1; g < groups.size(); ++g) {
            const qint64 at = line.Words[groups[g].First].StartMs;
            if (nearest < 0 || std::abs(at - ms) <
                                   std::abs(line.Words[groups[nearest].First].StartMs - ms))
                nearest = g;
        }
        if (nearest > 0) {
            const qsizetype at = WordPlaceInText(line, groups[nearest].First).first;
            // A word not found in the text, or found at position 0, falls through to the blank
            // nearest the middle.
            if (at > 0)
                return at;
        }
    }
    // The blank nearest the middle.
    const qsizetype middle = text.size() / 2;
    qsizetype best = -1;
    // Only the first blank of each run counts, and neither end of the text does. Example: "ab cd"
    // has middle 2 and a blank at 2, so the result is 2.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (!text[i].isSpace() || text[i - 1].isSpace())
            continue;
        if (best < 0 || std::abs(i - middle) < std::abs(best - middle))
            best = i;
    }
    return best;
}

std::optional<TSegmentEdit> ReplaceAll(const QList<TTranscriptSegment>& lines, const QString& find,
                                       const QString& replacement, Qt::CaseSensitivity cs,
                                       int* changed) {
    *changed = 0;
    if (find.isEmpty())
        return std::nullopt;
    qsizetype first = -1;
    qsizetype last = -1;
    QList<TTranscriptSegment> replaced;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        if (!lines[row].Text.contains(find, cs))
            continue;
        const QString text = lineText(QString(lines[row].Text).replace(find, replacement, cs));
        // A replacement that empties the line or leaves it as it was is skipped, for example a
        // case-insensitive replacement of a word with itself.
        if (text.isEmpty() || text == lines[row].Text)
            continue;
        if (first < 0)
            first = row;
        // The unchanged lines between two changed ones go into the edit as they are.
        for (qsizetype between = last + 1; last >= 0 && between < row; ++between)
            replaced.append(lines[between]);
        replaced.append(withText(lines[row], text));
        last = row;
        ++*changed;
    }
    if (first < 0)
        return std::nullopt;
    // One edit, so a single undo takes back every replacement.
    return TSegmentEdit{first, lines.mid(first, last - first + 1), replaced,
                        QStringLiteral("Replace \"%1\" in %2 lines").arg(find).arg(*changed)};
}

qsizetype FindLine(const QList<TTranscriptSegment>& lines, qsizetype row, const QString& find,
                   Qt::CaseSensitivity cs) {
    if (find.isEmpty() || lines.isEmpty())
        return -1;
    for (qsizetype step = 1; step <= lines.size(); ++step) {
        const qsizetype candidate = (std::max<qsizetype>(row, -1) + step) % lines.size();
        if (lines[candidate].Text.contains(find, cs))
            return candidate;
    }
    return -1;
}

qsizetype LineAt(const QList<TTranscriptSegment>& lines, qint64 ms) {
    // upper_bound finds the first line starting after ms; the line before it is the last one
    // starting at or before ms.
    const auto after = std::upper_bound(
        lines.cbegin(), lines.cend(), ms,
        [](qint64 t, const TTranscriptSegment& line) { return t < line.StartMs; });
    if (after == lines.cbegin())
        return -1;
    const qsizetype row = (after - lines.cbegin()) - 1;
    // End is exclusive: ms equal to a line's EndMs is outside that line.
    return ms < lines[row].EndMs ? row : -1;
}

qsizetype WordAt(const TTranscriptSegment& line, qint64 ms) {
    const auto after = std::upper_bound(
        line.Words.cbegin(), line.Words.cend(), ms,
        [](qint64 t, const TTimedWord& word) { return t < word.StartMs; });
    // Before the first word, or with no words, the iterator is begin and the result is -1.
    return (after - line.Words.cbegin()) - 1;
}

std::pair<qsizetype, qsizetype> WordPlaceInText(const TTranscriptSegment& line, qsizetype word) {
    if (word < 0 || word >= line.Words.size())
        return {-1, 0};
    qsizetype from = 0;
    // Each word is searched from the end of the previous match, so repeated words map to the right
    // place. Example: in "the cat the", word 2 is found at 8, not 0.
    for (qsizetype i = 0; i <= word; ++i) {
        const qsizetype at = line.Text.indexOf(line.Words[i].Text, from);
        if (at < 0)
            return {-1, 0};
        if (i == word)
            return {at, line.Words[i].Text.size()};
        from = at + line.Words[i].Text.size();
    }
    return {-1, 0};
}
