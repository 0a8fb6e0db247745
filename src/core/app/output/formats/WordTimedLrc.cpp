/*
 * Writes word-timed LRC. The header comes from the transcript's tags and length, and the lyric
 * lines from the blocks TimedBlocks lays out. WordTimedLrcLines uses only each block's first line
 * and skips blocks whose first line has no words. It hands that line to WordTimedLrcLine and then
 * puts the speaker prefix just after the leading time tag. tagValue keeps each header value on one
 * line and free of brackets.
 */
#include "core/app/output/formats/WordTimedLrc.h"

#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/TimedBlocks.h"

namespace {

// A tag's value on one line that cannot close the tag early.
QString tagValue(QString text) {
    // CR and LF become blanks so the tag stays on one line, and brackets become parentheses so
    // that a "]" in a title cannot end the tag.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.replace(QLatin1Char(']'), QLatin1Char(')'))
        .replace(QLatin1Char('['), QLatin1Char('('))
        .trimmed();
}

} // namespace

QStringList LrcHeaderLines(const TTranscript& transcript) {
    QStringList lines;
    const std::pair<const char*, const QString*> tags[] = {
        {"ti", &transcript.Title}, {"ar", &transcript.Artist}, {"al", &transcript.Album}};
    // A tag is written only when its cleaned value is not empty, so a title of blanks or line
    // breaks only writes no "[ti:]".
    for (const auto& [name, value] : tags)
        if (!tagValue(*value).isEmpty())
            lines.append(QStringLiteral("[%1:%2]").arg(QLatin1String(name), tagValue(*value)));
    if (transcript.DurationMs > 0)
        lines.append(QStringLiteral("[length:%1]").arg(LrcTime(transcript.DurationMs)));
    return lines;
}

QString WordTimedLrcLine(const QList<TTimedWord>& words) {
    // words.first() needs at least one word; WordTimedLrcLines skips empty lists before calling.
    QString line = QLatin1Char('[') + LrcTime(words.first().StartMs) + QLatin1Char(']');
    qint64 end = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A glued word follows the previous one with no blank between them.
        if (i > 0 && !words[i].Glued)
            line += QLatin1Char(' ');
        line += QLatin1Char('<') + LrcTime(words[i].StartMs) + QLatin1Char('>') + words[i].Text;
        // The closing time is the largest end of all the words rather than the last word's end, so
        // it is never earlier than any word's end.
        end = std::max(end, words[i].EndMs);
    }
    return line + QStringLiteral(" <") + LrcTime(end) + QLatin1Char('>');
}

QStringList WordTimedLrcLines(const TTranscript& transcript, int lineLength, bool keepLines) {
    QStringList lines = LrcHeaderLines(transcript);
    // The lyric lines as every word-timed format lays them out; words of blanks only are left
    // out there, so no line is empty.
    TSpeakerChanges speakers;
    for (const TTimedBlock& block : TimedBlocks(transcript, {lineLength, true, false, keepLines})) {
        const QList<TTimedWord> words = block.LineWords.value(0);
        if (words.isEmpty())
            continue;
        QString line = WordTimedLrcLine(words);
        // The first "]" closes the leading line time, so the prefix sits between it and the first
        // word's tag. One TSpeakerChanges serves all blocks in order.
        line.insert(line.indexOf(QLatin1Char(']')) + 1, speakers.PrefixFor(block.Speaker));
        lines.append(line);
    }
    return lines;
}
