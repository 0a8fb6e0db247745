/*
 * Reads the helper's JSON lines into speaker turns and labels a transcript with them.
 * ReadSpeakerTurns checks every turn and the closing count, sorts the turns by start, holds them
 * to the audio's length, drops empty ones and renumbers the speakers from 0 in the order they
 * first speak. SpeakerOfStretch then picks the speaker of any time span, first by total overlap
 * and otherwise by the nearest turn. AssignSpeakers uses it per word and splits segments where the
 * speaker changes, while AssignSpeakersByLine labels whole lines. Both labelling functions index
 * by speaker number, so they expect turns numbered as ReadSpeakerTurns numbers them.
 */
#include "core/app/speakers/SpeakerTurns.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Seconds as the helper writes them, to whole milliseconds within a transcript's bounds.
std::optional<qint64> millisecondsOf(const QJsonValue& value) {
    // NaN, infinities, negatives and non-numbers are refused; capping before rounding keeps a huge
    // value from overflowing the integer conversion. For example, 2.5 s becomes 2500 ms.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
        return std::nullopt;
    return std::min(
        qint64(std::llround(std::min(value.toDouble() * 1000.0, double(kLatestTimeMs)))),
        kLatestTimeMs);
}

// A failed reading has Ok false, no turns and no speakers.
TSpeakerReading failed(const QString& problem) {
    TSpeakerReading reading;
    reading.Problem = problem;
    return reading;
}

} // namespace

TSpeakerReading ReadSpeakerTurns(const QStringList& lines, qint64 durationMs) {
    QList<std::pair<TSpeakerTurn, int>> raw; // a turn and the helper's own speaker number
    std::optional<int> announced;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        // Progress lines and messages are passed over here; only lines that look like JSON objects
        // are read.
        if (!text.startsWith(QLatin1Char('{')))
            continue;
        // A line that starts with "{" but does not parse gives an empty object, so it is not a
        // closing line and has no start, and it fails below as unreadable.
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        if (object.value(QLatin1String("done")).toBool()) {
            const QJsonValue count = object.value(QLatin1String("segments"));
            if (!count.isDouble())
                return failed(QStringLiteral("its closing line has no count"));
            // Reading goes on after the closing line, and a later closing line replaces the count.
            announced = count.toInt(-1);
            continue;
        }
        const std::optional<qint64> start = millisecondsOf(object.value(QLatin1String("start")));
        const std::optional<qint64> end = millisecondsOf(object.value(QLatin1String("end")));
        const QJsonValue speaker = object.value(QLatin1String("speaker"));
        // The speaker must be a whole number. An end before the start is raised to the start,
        // which leaves an empty turn that is dropped after clamping.
        if (!start || !end || !speaker.isDouble() ||
            speaker.toDouble() != std::floor(speaker.toDouble()))
            return failed(QStringLiteral("a line cannot be read: ") + text.left(80));
        // The speaker 0 here is a placeholder until the renumbering below.
        raw.append({{*start, std::max(*start, *end), 0}, speaker.toInt()});
    }
    if (!announced)
        return failed(QStringLiteral("its answer ended early"));
    // The count is compared with every turn read, before any empty turn is dropped.
    if (*announced != raw.size())
        return failed(
            QStringLiteral("it announced %1 turns and gave %2").arg(*announced).arg(raw.size()));

    // The sort is stable, so turns with equal starts keep the helper's order and the first-speaker
    // numbering does not change from run to run.
    std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) {
        return a.first.StartMs < b.first.StartMs;
    });
    TSpeakerReading reading;
    reading.Ok = true;
    QHash<int, int> numbers; // the helper's number -> ours
    for (auto [turn, speaker] : raw) {
        // A duration of 0 means the length is not known, so nothing is clamped.
        if (durationMs > 0) {
            turn.StartMs = std::min(turn.StartMs, durationMs);
            turn.EndMs = std::min(turn.EndMs, durationMs);
        }
        // A turn wholly past the audio becomes empty and goes. With a duration of 60000, a turn at
        // 61000–62000 becomes 60000–60000.
        if (turn.EndMs <= turn.StartMs)
            continue;
        // Numbered once the turn is kept: a speaker whose only turns lie beyond the audio is none.
        turn.Speaker = numbers.contains(speaker)
                           ? numbers.value(speaker)
                           : numbers.insert(speaker, int(numbers.size())).value();
        reading.Turns.append(turn);
    }
    // Only speakers of kept turns are counted. Helper numbers 7, 3, 7 become 0, 1, 0, with 2
    // speakers.
    reading.Speakers = int(numbers.size());
    return reading;
}

int SpeakerOfStretch(const QList<TSpeakerTurn>& turns, qint64 startMs, qint64 endMs) {
    QList<qint64> overlap;
    for (const TSpeakerTurn& turn : turns) {
        // The list is indexed by speaker number, so its size follows the largest number seen.
        if (turn.Speaker >= overlap.size())
            overlap.resize(turn.Speaker + 1, 0);
        // Each speaker's overlaps are summed, and a turn that does not overlap adds 0. For a
        // stretch of 1000–3000, a turn of 2000–5000 adds 1000.
        overlap[turn.Speaker] +=
            std::max<qint64>(0, std::min(endMs, turn.EndMs) - std::max(startMs, turn.StartMs));
    }
    int best = -1;
    // Starting at 0 with a strict ">" means only a positive overlap wins, and on a tie the speaker
    // met first keeps it.
    qint64 most = 0;
    // Turns are in start order, so the first speaker met with the most overlap speaks first.
    for (const TSpeakerTurn& turn : turns)
        if (overlap[turn.Speaker] > most) {
            most = overlap[turn.Speaker];
            best = turn.Speaker;
        }
    // No positive overlap is found when no turn meets the stretch, or when the stretch has no
    // length.
    if (best >= 0)
        return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const TSpeakerTurn& turn : turns) {
        // A stretch of no length inside a turn gets distance 0. A word at 2000–2000 within a turn
        // of 1000–3000 overlaps by 0, so it is placed here.
        const qint64 distance = turn.StartMs >= endMs   ? turn.StartMs - endMs
                                : turn.EndMs <= startMs ? startMs - turn.EndMs
                                                        : 0;
        // The strict "<" keeps the earlier turn on a tie. With at least one turn this always picks
        // someone, so -1 comes only from an empty list.
        if (distance < nearest) {
            nearest = distance;
            best = turn.Speaker;
        }
    }
    return best;
}

namespace {
// A segment's words split where the speaker changes; a segment of one speaker stays as it is.
QList<TTranscriptSegment> splitBySpeaker(TTranscriptSegment segment,
                                         const QList<TSpeakerTurn>& turns) {
    for (TTimedWord& word : segment.Words)
        word.Speaker = SpeakerOfStretch(turns, word.StartMs, word.EndMs);
    // A segment with words takes its first word's speaker; one without words takes the speaker of
    // its own time.
    segment.Speaker = segment.Words.isEmpty()
                          ? SpeakerOfStretch(turns, segment.StartMs, segment.EndMs)
                          : segment.Words.first().Speaker;
    const bool oneSpeaker =
        std::all_of(segment.Words.cbegin(), segment.Words.cend(),
                    [&](const TTimedWord& w) { return w.Speaker == segment.Speaker; });
    if (oneSpeaker)
        return {segment};
    // The words cannot be empty here, because all_of is true on an empty list and such a segment
    // has already been returned.
    QList<TTimedWord> words = segment.Words;
    // Flags are only ever set, never cleared, so any breaks the words already carried are kept
    // alongside the new ones at each speaker change.
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (words[i + 1].Speaker != words[i].Speaker)
            words[i].SegmentEnd = true;
    words.last().SegmentEnd = true;
    return TTranscript::SegmentsOfWords(words);
}
} // namespace

void AssignSpeakers(TTranscript& transcript, const QList<TSpeakerTurn>& turns) {
    // Leaving early keeps SpeakerOfStretch from ever giving -1 below.
    if (turns.isEmpty())
        return;
    QList<TTranscriptSegment> segments;
    for (const TTranscriptSegment& segment : transcript.Segments)
        segments.append(splitBySpeaker(segment, turns));
    // The split segments are gathered separately and replace the old ones all at once, since one
    // segment may become several.
    transcript.Segments = segments;
}

void AssignSpeakersByLine(TTranscript& transcript, const QList<TSpeakerTurn>& turns) {
    if (turns.isEmpty())
        return;
    for (TTranscriptSegment& segment : transcript.Segments) {
        // A line's time runs from its first word's start to its last word's end, or is the
        // segment's own time when it has no words.
        const qint64 start =
            segment.Words.isEmpty() ? segment.StartMs : segment.Words.first().StartMs;
        const qint64 end = segment.Words.isEmpty() ? segment.EndMs : segment.Words.last().EndMs;
        segment.Speaker = SpeakerOfStretch(turns, start, end);
        // Every word takes its line's speaker, so a line is never split even where the turns
        // change inside it.
        for (TTimedWord& word : segment.Words)
            word.Speaker = segment.Speaker;
    }
}
