/*
 * Times the lines of a text against the recognizer's timed words. Text lines and recognized words
 * are both cut into keyed units, their keys become tokens from one shared maker, and
 * AlignSequences pairs them. Paired units copy the recognized times. TRunPlacer then fills each
 * run of unpaired units between its heard neighbours, and alignedTextOf rebuilds one segment per
 * line with stanza breaks. AlignTextToWords refuses early, setting Problem, in this order: too
 * many units for the duration, no keyed units, nothing recognized, too small a heard share, and
 * runs that find no time.
 */
#include "core/app/align/WordAlignment.h"

#include "core/app/align/SequenceAlignment.h"
#include "core/app/align/TextUnits.h"
#include "core/app/output/CueLayout.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace textalign;

namespace {

// One unit of the text; its times come either from its paired recognized unit or from TRunPlacer,
// and Probability stays -1 unless it was paired.
struct TTextUnit {
    QString Written;
    QString Key;        // empty: never compared, placed with its neighbours
    qsizetype Line = 0; // index into the text's lines
    bool Glued = false;
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    bool Heard = false;
    double Probability = -1;
};

struct TRecognizedUnit {
    QString Key;
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    double Probability = -1;
};

// A line that is all one bracketed label ("[Chorus]", "[Verse 2: Someone]") names a part of the
// song; it is kept in the outputs but never compared.
bool isLabelLine(QStringView line) {
    // "[]" counts as a label too, since only the first and last characters are tested.
    return line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']');
}

QList<TTextUnit> textUnitsOf(const QStringList& lines) {
    QList<TTextUnit> units;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const bool label = isLabelLine(line);
        for (const TUnitSpan& span : UnitSpansOf(line)) {
            TTextUnit unit;
            unit.Written = line.mid(span.From, span.Length);
            // Units of a label line get no key, so they never become tokens, and Spread gives them
            // zero width.
            unit.Key = label ? QString() : UnitKey(unit.Written);
            unit.Line = n;
            unit.Glued = span.Glued;
            units.append(unit);
        }
    }
    return units;
}

// The recognized words as units: a word of several units (characters of a script without blanks)
// shares its time evenly among them.
QList<TRecognizedUnit> recognizedUnitsOf(const QList<TTimedWord>& words) {
    QList<TRecognizedUnit> units;
    for (const TTimedWord& word : words) {
        const QList<TUnitSpan> spans = UnitSpansOf(word.Text);
        // A word whose end lies before its start gets length 0, so all its units share its start
        // time.
        const qint64 length = std::max<qint64>(word.EndMs - word.StartMs, 0);
        for (qsizetype k = 0; k < spans.size(); ++k) {
            const QString key = UnitKey(QStringView(word.Text).mid(spans[k].From, spans[k].Length));
            // Skipped spans still count in count below, so their share of the word's time is left
            // as a gap.
            if (key.isEmpty())
                continue;
            const qsizetype count = spans.size();
            // Integer shares, e.g. a 3-unit word at 0..900 ms gives 0-300, 300-600 and 600-900.
            units.append({key, word.StartMs + length * k / count,
                          word.StartMs + length * (k + 1) / count, word.Probability});
        }
    }
    return units;
}

QString durationText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    // E.g. 125000 ms gives "2:05"; milliseconds are dropped.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString linesText(const QStringList& lines) {
    QStringList quoted;
    for (qsizetype i = 0; i < lines.size() && i < kNamedLines; ++i)
        quoted.append(QLatin1Char('"') + lines[i] + QLatin1Char('"'));
    QString text = quoted.join(QStringLiteral(", "));
    // With 5 lines and kNamedLines 3: three quoted lines, then " and 2 more".
    if (lines.size() > kNamedLines)
        text += QStringLiteral(" and %1 more").arg(lines.size() - kNamedLines);
    return text;
}

// Places the runs of units that were not heard between those that were.
class TRunPlacer {
public:
    TRunPlacer(QList<TTextUnit>& units, qint64 durationMs)
        : FUnits(units), FDurationMs(durationMs) {}

    // Places units first..last (none heard) between the heard units left and right (-1: none);
    // false when they find too little time.
    bool Place(qsizetype first, qsizetype last, qsizetype left, qsizetype right) {
        // Only keyed units need time; a run of label units alone needs 0 ms and always fits.
        qsizetype keyed = 0;
        for (qsizetype i = first; i <= last; ++i)
            keyed += FUnits[i].Key.isEmpty() ? 0 : 1;
        const qint64 need = keyed * kMinUnitMs;
        const qint64 natural = keyed * kNaturalUnitMs;
        qint64 lo = 0;
        qint64 hi = 0;
        // No heard unit on the left: right is then a heard unit, because the caller only places
        // runs once something was heard.
        if (left < 0) {
            hi = FUnits[right].StartMs;
            // E.g. 3 keyed units before a unit starting at 500 ms: natural 900, so lo = 0 and hi =
            // 500, which is enough for the 150 ms needed.
            lo = std::max<qint64>(0, hi - natural);
        } else {
            const TTextUnit& l = FUnits[left];
            if (right >= 0) {
                hi = FUnits[right].StartMs;
            } else {
                // After the last heard unit the run may reach the recording's end, or, with the
                // length unknown, a natural pace past the last heard unit; hi never goes beyond
                // that pace.
                const qint64 end =
                    FDurationMs > 0 ? std::max(FDurationMs, l.EndMs) : l.EndMs + natural;
                hi = std::min(end, l.EndMs + natural);
            }
            // Recognized times may overlap, so lo is kept at or below hi.
            lo = std::min(l.EndMs, hi);
            // Too short: the run also takes the second half of the word before it.
            if (hi - lo < need)
                lo = std::min(l.StartMs + (l.EndMs - l.StartMs) / 2, hi);
        }
        // On failure no unit's times are touched.
        if (hi - lo < need)
            return false;
        Spread(first, last, lo, hi);
        return true;
    }

private:
    // Each unit takes a share of lo..hi in proportion to its width; units that are never compared
    // take none.
    void Spread(qsizetype first, qsizetype last, qint64 lo, qint64 hi) {
        QList<qint64> weights;
        qint64 total = 0;
        for (qsizetype i = first; i <= last; ++i) {
            const qint64 w =
                FUnits[i].Key.isEmpty() ? 0 : std::max(1, DisplayWidth(FUnits[i].Written));
            weights.append(w);
            total += w;
        }
        qint64 before = 0;
        for (qsizetype i = first; i <= last; ++i) {
            const qint64 w = weights[i - first];
            // E.g. lo 0, hi 600, weights 1 and 2: 0-200 and 200-600; a zero-weight unit gets start
            // equal to end at the current point.
            FUnits[i].StartMs = total > 0 ? lo + (hi - lo) * before / total : lo;
            before += w;
            FUnits[i].EndMs = total > 0 ? lo + (hi - lo) * before / total : lo;
        }
    }

    // Held by reference: the placer must not outlive the list it writes into.
    QList<TTextUnit>& FUnits;
    const qint64 FDurationMs;
};

TAlignedText alignedTextOf(const QList<TTextUnit>& units, const QStringList& lines) {
    TAlignedText aligned;
    QList<TTimedWord> words;
    qsizetype lastLine = -1;
    bool blankSince = false;
    const auto closeSegment = [&] {
        if (words.isEmpty())
            return;
        words.last().SegmentEnd = true;
        // Setting SegmentEnd on the last word makes the words one segment, and only that first
        // segment is kept.
        aligned.Transcript.Segments.append(TTranscript::SegmentsOfWords(words).first());
        words.clear();
    };
    for (const TTextUnit& unit : units) {
        if (unit.Line != lastLine) {
            closeSegment();
            // Any blank line skipped between the previous unit's line and this one marks a stanza
            // break.
            for (qsizetype n = lastLine + 1; n < unit.Line; ++n)
                blankSince = blankSince || lines[n].trimmed().isEmpty();
            // Leading blank lines add no break because no segment exists yet; e.g. lines "a", "",
            // "b" give StanzaEnds {0}.
            if (blankSince && !aligned.Transcript.Segments.isEmpty())
                aligned.StanzaEnds.append(aligned.Transcript.Segments.size() - 1);
            blankSince = false;
            lastLine = unit.Line;
        }
        // A glued unit is joined only when the segment already has a word before it.
        words.append({unit.Written, unit.StartMs, unit.EndMs, unit.Glued && !words.isEmpty(),
                      false, unit.Probability});
    }
    closeSegment();
    return aligned;
}

} // namespace

QString HeardPercentText(double share) {
    // The 1e-9 keeps a share such as 0.29, whose product with 100 falls just short of 29, from
    // showing as 28 %.
    return QStringLiteral("%1 %").arg(int(std::floor(std::clamp(share, 0.0, 1.0) * 100.0 + 1e-9)));
}

TAlignmentOutcome AlignTextToWords(const QStringList& lines, const QList<TTimedWord>& recognized,
                                   qint64 durationMs, int minHeardPercent) {
    TAlignmentOutcome outcome;
    // Counted before anything is made of them: a text far too long for the recording is refused
    // in a moment, whatever its size.
    qsizetype count = 0;
    // UnitCountOf counts without building units, so the size check stays cheap.
    for (const QString& line : lines)
        count += UnitCountOf(line);
    const QLocale locale;
    // E.g. a 10 s recording allows 10000 / 50 = 200 units; a duration of 0 skips the check.
    if (durationMs > 0 && count > durationMs / kMinUnitMs) {
        outcome.Problem = QStringLiteral("The text has %1 words, more than a recording of %2 has "
                                         "room for (%3 at most): it could not be aligned.")
                              .arg(locale.toString(count), durationText(durationMs),
                                   locale.toString(durationMs / kMinUnitMs));
        return outcome;
    }
    QList<TTextUnit> units = textUnitsOf(lines);
    std::vector<TAlignToken> textTokens;
    std::vector<qsizetype> unitOfToken;
    // Text and heard keys are tokenized by the same maker.
    TTokenMaker maker;
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i].Key.isEmpty())
            continue;
        textTokens.push_back(maker.Token(units[i].Key));
        unitOfToken.push_back(i);
    }
    // Words counts only keyed units, so label lines do not lower the heard share.
    outcome.Words = qsizetype(textTokens.size());
    if (outcome.Words == 0) {
        outcome.Problem = QStringLiteral("The text holds no words, so it could not be aligned.");
        return outcome;
    }
    const QList<TRecognizedUnit> heardUnits = recognizedUnitsOf(recognized);
    if (heardUnits.isEmpty()) {
        outcome.Problem = QStringLiteral("The recognizer heard no words in the recording, so the "
                                         "text could not be aligned.");
        return outcome;
    }
    std::vector<TAlignToken> heardTokens;
    heardTokens.reserve(size_t(heardUnits.size()));
    for (const TRecognizedUnit& unit : heardUnits)
        heardTokens.push_back(maker.Token(unit.Key));

    // One entry per text token: the index of its paired heard token, or negative for none.
    const std::vector<qsizetype> pairs = AlignSequences(textTokens, heardTokens);
    QList<qsizetype> heard; // text units that were heard, in order
    for (size_t t = 0; t < pairs.size(); ++t) {
        // A pair whose PairScore is negative counts as not heard.
        if (pairs[t] < 0 || PairScore(textTokens[t], heardTokens[size_t(pairs[t])]) < 0)
            continue;
        const TRecognizedUnit& match = heardUnits[pairs[t]];
        TTextUnit& unit = units[unitOfToken[t]];
        unit.StartMs = match.StartMs;
        unit.EndMs = std::max(match.StartMs, match.EndMs);
        unit.Heard = true;
        unit.Probability = match.Probability;
        // Text tokens are visited in order, so heard stays ascending, which the run placement
        // below needs.
        heard.append(unitOfToken[t]);
    }
    outcome.Heard = heard.size();
    const double share = outcome.HeardShare();
    // E.g. 10 words with 2 heard and a minimum of 30: 20 < 30, so the alignment is refused.
    if (heard.isEmpty() || share * 100.0 < minHeardPercent) {
        outcome.Problem =
            QStringLiteral("Only %1 of the text's %2 words were heard in the recording (at least "
                           "%3 % are needed): the text probably belongs to another recording and "
                           "could not be aligned.")
                .arg(HeardPercentText(share), locale.toString(outcome.Words))
                .arg(minHeardPercent);
        return outcome;
    }

    TRunPlacer placer(units, durationMs);
    QList<qsizetype> unplacedLines;
    qsizetype next = 0; // the first unit not placed yet
    // k runs one past the last heard unit so that the trailing run is placed too; e.g. units 0..5
    // with heard {2, 4} give runs 0-1 (left none), 3, and 5 (right none).
    for (qsizetype k = 0; k <= heard.size(); ++k) {
        const qsizetype right = k < heard.size() ? heard[k] : -1;
        const qsizetype end = right >= 0 ? right : units.size();
        if (next < end && !placer.Place(next, end - 1, k > 0 ? heard[k - 1] : -1, right)) {
            for (qsizetype i = next; i < end; ++i)
                if (!units[i].Key.isEmpty() && !unplacedLines.contains(units[i].Line))
                    unplacedLines.append(units[i].Line);
        }
        // Skips the heard unit that closes this run.
        next = end + 1;
    }
    for (const qsizetype line : unplacedLines)
        outcome.Unplaced.append(lines[line].trimmed());
    if (!outcome.Unplaced.isEmpty()) {
        outcome.Problem =
            QStringLiteral("%1 of the text's lines find no time in the recording to be sung or "
                           "spoken in (%2), so the text could not be aligned; is the text longer "
                           "than the recording?")
                .arg(locale.toString(outcome.Unplaced.size()), linesText(outcome.Unplaced));
        return outcome;
    }
    // The recognizer's own times may step back now and then; the outputs never do.
    for (qsizetype i = 1; i < units.size(); ++i)
        units[i].StartMs = std::max(units[i].StartMs, units[i - 1].StartMs);
    for (TTextUnit& unit : units)
        unit.EndMs = std::max(unit.EndMs, unit.StartMs);
    outcome.Aligned = alignedTextOf(units, lines);
    outcome.Ok = true;
    return outcome;
}
