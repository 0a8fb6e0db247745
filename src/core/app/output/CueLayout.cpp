#include "core/app/output/CueLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace wordlayout;

namespace {

bool isWide(char32_t c) {
    struct TRange {
        char32_t First;
        char32_t Last;
    };
    // East Asian wide and full-width characters (Hangul, CJK, kana, full-width forms, emoji).
    static constexpr TRange kWide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    return std::any_of(std::begin(kWide), std::end(kWide),
                       [c](const TRange& r) { return c >= r.First && c <= r.Last; });
}

int widthOf(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

bool endsWithOneOf(QStringView text, QStringView ends) {
    // Closing quotes and brackets after the mark do not hide it: 'said."' ends a sentence.
    qsizetype n = text.size();
    while (n > 0) {
        const QChar c = text[n - 1];
        const auto category = c.category();
        if (category != QChar::Punctuation_Close && category != QChar::Punctuation_FinalQuote &&
            c != QLatin1Char('"') && c != QLatin1Char('\''))
            break;
        --n;
    }
    return n > 0 && ends.contains(text[n - 1]);
}

bool endsSentence(const QString& word) {
    return endsWithOneOf(word, kSentenceEnds);
}

qint64 gapAfter(const QList<TTimedWord>& words, qsizetype i) {
    return i + 1 < words.size() ? words[i + 1].StartMs - words[i].EndMs : 0;
}

// Widths of word ranges in O(1): prefix sums of the words' widths and of the blanks before them.
class TWidths {
public:
    explicit TWidths(const QList<TTimedWord>& words) {
        FText.reserve(words.size() + 1);
        FBlanks.reserve(words.size() + 1);
        FText.append(0);
        FBlanks.append(0);
        for (qsizetype i = 0; i < words.size(); ++i) {
            FText.append(FText.back() + DisplayWidth(words[i].Text));
            FBlanks.append(FBlanks.back() + (i > 0 && !words[i].Glued ? 1 : 0));
        }
    }
    // Width of words first..last joined into one line.
    qint64 of(qsizetype first, qsizetype last) const {
        return FText[last + 1] - FText[first] + FBlanks[last + 1] - FBlanks[first + 1];
    }

private:
    QList<qint64> FText;
    QList<qint64> FBlanks;
};

QString textOf(const QList<TTimedWord>& words, qsizetype first, qsizetype last) {
    return JoinWords(words.mid(first, last - first + 1));
}

// ---- Cues -------------------------------------------------------------------------------------

class TCueLayout {
public:
    TCueLayout(const QList<TTimedWord>& words, int lineLength)
        : FWords(words), FWidths(words),
          FLimit(lineLength > 0 ? std::min(lineLength, kWidestLine) : kDefaultLineLength) {
        FLongGaps.append(0);
        FBreaks.reserve(words.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            FLongGaps.append(FLongGaps.back() + (gapAfter(words, i) >= kCueBreakPauseMs ? 1 : 0));
            FBreaks.append(BreakKindAfter(words, i));
        }
    }

    QList<TCue> cues() const { return cuesAt(bestCueStarts()); }

    QList<TCue> cuesAt(const QList<qsizetype>& starts) const {
        QList<TCue> cues;
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const qsizetype last = (k + 1 < starts.size() ? starts[k + 1] : FWords.size()) - 1;
            TCue cue;
            cue.FirstWord = int(starts[k]);
            cue.WordCount = int(last - starts[k] + 1);
            cue.Lines = lines(starts[k], last);
            cues.append(cue);
        }
        time(cues);
        return cues;
    }

private:
    bool fitsLine(qsizetype first, qsizetype last) const {
        return first == last || FWidths.of(first, last) <= FLimit;
    }

    // The last word of the first line for the best two-line split, or -1 when none fits.
    qsizetype bestSplit(qsizetype first, qsizetype last) const {
        qsizetype best = -1;
        qint64 bestCost = std::numeric_limits<qint64>::max();
        for (qsizetype p = first; p < last; ++p) {
            if (!fitsLine(first, p) || !fitsLine(p + 1, last))
                continue;
            const qint64 cost = std::abs(FWidths.of(first, p) - FWidths.of(p + 1, last)) +
                                kLineBreakCost[int(FBreaks[p])];
            if (cost < bestCost) {
                bestCost = cost;
                best = p;
            }
        }
        return best;
    }

    QStringList lines(qsizetype first, qsizetype last) const {
        if (fitsLine(first, last))
            return {textOf(FWords, first, last)};
        const qsizetype p = bestSplit(first, last);
        return {textOf(FWords, first, p), textOf(FWords, p + 1, last)};
    }

    // What a cue of words first..last costs, the break after it included.
    double cueCost(qsizetype first, qsizetype last) const {
        const double width = double(FWidths.of(first, last));
        const double capacity = double(kMaxCueLines * FLimit);
        const double slack = std::max(0.0, capacity - width) / capacity;
        const qint64 start = FWords[first].StartMs;
        const qint64 until =
            last + 1 < FWords.size() ? FWords[last + 1].StartMs - kMinGapMs : start + kMaxCueMs;
        const qint64 available =
            std::max(std::min(until, start + kMaxCueMs), FWords[last].EndMs) - start;
        const double readable =
            double(std::max<qint64>(available, 0)) * kMaxCharsPerSecond / 1000.0;
        return kCueCost + kCueBreakCost[int(FBreaks[last])] +
               kPauseInsideCueCost * double(FLongGaps[last] - FLongGaps[first]) +
               kCueCost * slack * slack + kTooFastCostPerChar * std::max(0.0, width - readable);
    }

    // The first word of each cue in the cheapest layout where every cue fits its lines and (but
    // for a single word) kMaxCueMs. Cue widths are bounded by the line limit, so each word is
    // tried with a bounded number of followers.
    QList<qsizetype> bestCueStarts() const {
        const qsizetype n = FWords.size();
        QList<double> cost(n + 1, std::numeric_limits<double>::infinity());
        QList<qsizetype> from(n + 1, 0);
        cost[0] = 0;
        for (qsizetype first = 0; first < n; ++first) {
            qsizetype lineEnd = first; // last word the first line can hold
            for (qsizetype last = first; last < n; ++last) {
                while (lineEnd + 1 < last && FWidths.of(first, lineEnd + 1) <= FLimit)
                    ++lineEnd;
                const bool fits = fitsLine(first, last) || fitsLine(lineEnd + 1, last);
                const bool shortEnough =
                    last == first || FWords[last].EndMs - FWords[first].StartMs <= kMaxCueMs;
                if (!fits || !shortEnough)
                    break;
                const double total = cost[first] + cueCost(first, last);
                if (total < cost[last + 1]) {
                    cost[last + 1] = total;
                    from[last + 1] = first;
                }
            }
        }
        QList<qsizetype> starts;
        for (qsizetype end = n; end > 0; end = from[end])
            starts.prepend(from[end]);
        return starts;
    }

    // Start and end times in order: never before the first word, at least kMinGapMs apart, at
    // least kMinCueMs (or the reading time) where the next cue leaves room, at most kMaxCueMs.
    void time(QList<TCue>& cues) const {
        qint64 previousEnd = std::numeric_limits<qint64>::min() / 2;
        for (qsizetype k = 0; k < cues.size(); ++k) {
            TCue& cue = cues[k];
            const qsizetype first = cue.FirstWord;
            const qsizetype last = first + cue.WordCount - 1;
            qint64 lastEnd = 0;
            for (qsizetype i = first; i <= last; ++i)
                lastEnd = std::max(lastEnd, FWords[i].EndMs);
            const qint64 readingMs = FWidths.of(first, last) * 1000 / kMaxCharsPerSecond;
            cue.StartMs = std::max({FWords[first].StartMs, previousEnd + kMinGapMs, qint64(0)});
            qint64 end = std::max(lastEnd, cue.StartMs + std::max(kMinCueMs, readingMs));
            end = std::min(end, cue.StartMs + kMaxCueMs);
            if (k + 1 < cues.size())
                end = std::min(end, FWords[cues[k + 1].FirstWord].StartMs - kMinGapMs);
            cue.EndMs = std::max(end, cue.StartMs + kCrowdedCueMs);
            previousEnd = cue.EndMs;
        }
    }

    const QList<TTimedWord>& FWords;
    const TWidths FWidths;
    const qint64 FLimit;
    QList<qint64> FLongGaps; // prefix count of gaps of kCueBreakPauseMs or more
    // The break after each word, looked at by every cue tried that ends there: found once.
    QList<TBreakKind> FBreaks;
};

// The last word of each line of the lyric stretch words[first..last], which has no forced break
// inside: as few lines as the limit allows, then the cheapest breaks and the most even lines.
QList<qsizetype> lyricStretchEnds(const QList<TTimedWord>& words, const TWidths& widths,
                                  qsizetype first, qsizetype last, int lineLength) {
    struct TBest {
        qsizetype Lines = std::numeric_limits<qsizetype>::max();
        double Cost = 0;
        qsizetype From = 0;
        bool operator<(const TBest& other) const {
            return Lines != other.Lines ? Lines < other.Lines : Cost < other.Cost;
        }
    };
    const qsizetype n = last - first + 1;
    QList<TBest> best(n + 1);
    best[0] = {0, 0, 0};
    for (qsizetype a = 0; a < n; ++a) {
        for (qsizetype c = a; c < n; ++c) {
            const qint64 width = widths.of(first + a, first + c);
            if (c > a && width > lineLength)
                break;
            const double slack = double(std::max<qint64>(lineLength - width, 0)) / lineLength;
            const int breakCost =
                c + 1 == n ? 0 : kLyricBreakCost[int(BreakKindAfter(words, first + c))];
            const TBest candidate{best[a].Lines + 1,
                                  best[a].Cost + breakCost + kLyricEvenCost * slack * slack, a};
            if (candidate < best[c + 1])
                best[c + 1] = candidate;
        }
    }
    QList<qsizetype> ends;
    for (qsizetype end = n; end > 0; end = best[end].From)
        ends.prepend(first + end - 1);
    return ends;
}

} // namespace

int DisplayWidth(QStringView text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += widthOf(c);
    return width;
}

TBreakKind BreakKindAfter(const QList<TTimedWord>& words, qsizetype index) {
    if (index + 1 >= words.size() || endsSentence(words[index].Text))
        return TBreakKind::Sentence;
    if (words[index].SegmentEnd || gapAfter(words, index) >= kCueBreakPauseMs)
        return TBreakKind::Pause;
    if (endsWithOneOf(words[index].Text, kClauseEnds))
        return TBreakKind::Clause;
    return TBreakKind::Plain;
}

namespace {

// The reading time and the shortest cue may reach past the audio: they stop at its end.
QList<TCue> heldInside(QList<TCue> cues, qint64 durationMs) {
    if (durationMs > 0) {
        for (TCue& cue : cues) {
            cue.StartMs = std::min(cue.StartMs, durationMs);
            cue.EndMs = std::clamp(cue.EndMs, cue.StartMs, durationMs);
        }
    }
    return cues;
}

} // namespace

QList<TCue> LayOutCues(const QList<TTimedWord>& words, int lineLength, qint64 durationMs) {
    return heldInside(TCueLayout(words, lineLength).cues(), durationMs);
}

QList<TCue> LayOutCuesAt(const QList<TTimedWord>& words, int lineLength,
                         const QList<qsizetype>& starts, qint64 durationMs) {
    return heldInside(TCueLayout(words, lineLength).cuesAt(starts), durationMs);
}

// The last word of each lyric line: a line ends after a sentence and at a pause longer than
// kLyricPauseMs; a stretch between those wider than lineLength is broken as lyricStretchEnds says.
QList<qsizetype> LyricLineEnds(const QList<TTimedWord>& words, int lineLength) {
    lineLength = std::min(lineLength, kWidestLine);
    const TWidths widths(words);
    QList<qsizetype> ends;
    qsizetype first = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool forced = i + 1 == words.size() || endsSentence(words[i].Text) ||
                            gapAfter(words, i) > kLyricPauseMs;
        if (!forced)
            continue;
        if (lineLength > 0 && widths.of(first, i) > lineLength)
            ends.append(lyricStretchEnds(words, widths, first, i, lineLength));
        else
            ends.append(i);
        first = i + 1;
    }
    return ends;
}

QList<qsizetype> SentenceEnds(const QList<TTimedWord>& words) {
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (i + 1 == words.size() || endsSentence(words[i].Text))
            ends.append(i);
    return ends;
}
