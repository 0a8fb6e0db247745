#include "core/app/output/formats/AssFormat.h"

#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/formats/TimedBlocks.h"

#include <QFileInfo>

namespace {

// A 1080p canvas: the style's sizes are in its pixels and the renderer scales them to the video.
const char* const kHeader[] = {
    "[Script Info]",
    "ScriptType: v4.00+",
    "WrapStyle: 0",
    "ScaledBorderAndShadow: yes",
    "PlayResX: 1920",
    "PlayResY: 1080",
    "YCbCr Matrix: None",
    "",
    "[V4+ Styles]",
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
    // White text that karaoke fills from yellow, a black outline and a soft shadow, centred at
    // the bottom.
    "Style: Default,Arial,64,&H00FFFFFF,&H0000FFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,"
    "1,2,80,80,60,1",
    "",
    "[Events]",
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
};

qint64 centiseconds(qint64 ms) {
    return std::max<qint64>(0, ms) / 10;
}

// The words with karaoke tags: each word lasts until the next one starts (the last until its
// end), counted on the hundredths the times are written in, so the tags add up to the event's
// time. The count runs on across the event's lines, as renderers count it.
QString karaokeText(const TTimedBlock& block) {
    QString text;
    qint64 at = centiseconds(block.StartMs);
    QList<TTimedWord> words;
    QList<qsizetype> lineStarts;
    for (const QList<TTimedWord>& line : block.LineWords) {
        lineStarts.append(words.size());
        words.append(line);
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (lineStarts.contains(i) && i > 0)
            text += QLatin1String("\\N");
        else if (i > 0 && !words[i].Glued)
            text += QLatin1Char(' ');
        const qint64 start = centiseconds(words[i].StartMs);
        if (start > at) {
            // A silence before the word: nothing is highlighted meanwhile.
            text += QStringLiteral("{\\k%1}").arg(start - at);
            at = start;
        }
        const qint64 next = i + 1 < words.size() ? centiseconds(words[i + 1].StartMs)
                                                 : centiseconds(words[i].EndMs);
        const qint64 length = std::max<qint64>(0, next - at);
        text += QStringLiteral("{\\k%1}").arg(length) + AssText(words[i].Text);
        at += length;
    }
    return text;
}

QString eventText(const TTimedBlock& block) {
    if (!block.LineWords.isEmpty())
        return karaokeText(block);
    QStringList lines;
    for (const QString& line : block.Lines)
        lines.append(AssText(line));
    return lines.join(QLatin1String("\\N"));
}

} // namespace

QString AssTime(qint64 ms) {
    const qint64 cs = centiseconds(ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs % 100, 2, 10, QLatin1Char('0'));
}

QString AssText(QString text) {
    return text.replace(QLatin1Char('{'), QChar(0xFF5B))
        .replace(QLatin1Char('}'), QChar(0xFF5D))
        .replace(QLatin1Char('\\'), QChar(0xFF3C))
        .replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QStringList AssLines(const TTranscript& transcript, const TWriteOptions& options) {
    QStringList lines;
    for (const char* line : kHeader)
        lines.append(QString::fromLatin1(line));
    if (!transcript.Source.isEmpty())
        lines.insert(1, QStringLiteral("Title: ") + AssText(QFileInfo(transcript.Source).fileName()));
    QList<TTimedBlock> blocks = TimedBlocks(transcript, options);
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const TTimedBlock& a, const TTimedBlock& b) { return a.StartMs < b.StartMs; });
    for (const TTimedBlock& block : blocks)
        lines.append(QStringLiteral("Dialogue: 0,%1,%2,Default,%3,0,0,0,,%4")
                         .arg(AssTime(block.StartMs), AssTime(block.EndMs),
                              AssText(SpeakerName(block.Speaker)).replace(QLatin1Char(','), QLatin1Char(' ')),
                              eventText(block)));
    return lines;
}

TOutputFormat AssFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("ass");
    format.SettingValue = QStringLiteral("ASS");
    format.Extension = QStringLiteral(".ass");
    format.Caption = QStringLiteral("ASS");
    format.NeedsWords = [](const TWriteOptions& o) {
        return o.WordTimedLyrics || o.TwoLineSubtitles;
    };
    format.Write = AssLines;
    return format;
}
