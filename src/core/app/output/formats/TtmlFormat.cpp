/*
 * Writes a TTML document from TimedBlocks, one "<p>" per block, its lines as "<span>"s per word
 * when the block carries words, and each speaker declared once as an agent in the head. All text
 * and attribute values go through XmlText, which escapes markup and replaces characters XML cannot
 * hold, copying only when something needs it. ReadTtml streams the document with QXmlStreamReader,
 * opening a segment at each "<p>" and a word at each timed "<span>", and closes them at their end
 * tags. Times written with TtmlTime and read with ttmlTime share the clock form with the other
 * formats.
 */
#include "core/app/output/formats/TtmlFormat.h"

#include "core/app/output/SpeakerLabels.h"
#include "core/app/output/TimeText.h"
#include "core/app/output/formats/TimedBlocks.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Reading matches elements only in this namespace; elements of others are passed over, though
// their text inside an open paragraph is still kept.
const QString kTtmlNamespace = QStringLiteral("http://www.w3.org/ns/ttml");

// The end is clamped to the start, so no element ends before it begins.
QString timed(const char* element, qint64 start, qint64 end) {
    return QStringLiteral("<%1 begin=\"%2\" end=\"%3\">")
        .arg(QLatin1String(element), TtmlTime(start), TtmlTime(std::max(start, end)));
}

QString spans(const QList<TTimedWord>& words) {
    QString text;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Words marked Glued follow the previous span without a blank.
        if (i > 0 && !words[i].Glued)
            text += QLatin1Char(' ');
        text += timed("span", words[i].StartMs, words[i].EndMs) + XmlText(words[i].Text) +
                QLatin1String("</span>");
    }
    return text;
}

// A line with words is written as spans, one without as escaped text; lines are joined with
// "<br/>" inside one paragraph.
QString paragraph(const TTimedBlock& block) {
    QStringList lines;
    for (qsizetype k = 0; k < block.Lines.size(); ++k)
        lines.append(k < block.LineWords.size() && !block.LineWords[k].isEmpty()
                         ? spans(block.LineWords[k])
                         : XmlText(block.Lines[k]));
    QString p = timed("p", block.StartMs, block.EndMs);
    // Inserting at 2 puts the attribute right after "<p". Speakers count from 1 in ids, so speaker
    // 0 is "speaker1", matching agentLines.
    if (block.Speaker >= 0)
        p.insert(2, QStringLiteral(" ttm:agent=\"speaker%1\"").arg(block.Speaker + 1));
    return QLatin1String("      ") + p + lines.join(QLatin1String("<br/>")) + QLatin1String("</p>");
}

// The speakers the blocks name, each declared once as an agent in the head's metadata.
QStringList agentLines(const QList<TTimedBlock>& blocks) {
    // Each speaker once, then sorted, so the agents are declared in speaker order whatever order
    // the blocks name them in.
    QList<int> speakers;
    for (const TTimedBlock& block : blocks)
        if (block.Speaker >= 0 && !speakers.contains(block.Speaker))
            speakers.append(block.Speaker);
    std::sort(speakers.begin(), speakers.end());
    QStringList lines;
    for (const int speaker : speakers)
        lines.append(QStringLiteral("      <ttm:agent xml:id=\"speaker%1\" type=\"person\">"
                                    "<ttm:name type=\"full\">%2</ttm:name></ttm:agent>")
                         .arg(speaker + 1)
                         .arg(XmlText(SpeakerName(speaker))));
    return lines;
}

// ---- Reading

// "HH:MM:SS.mmm", "HH:MM:SS" or an offset ("12.5s", "1500ms").
std::optional<qint64> ttmlTime(QStringView text) {
    text = text.trimmed();
    // "ms" is checked before "s", since "1500ms" also ends in "s". Negative times and times past
    // kLatestTimeMs are refused.
    if (text.endsWith(QLatin1String("ms"))) {
        bool ok = false;
        const double ms = text.chopped(2).toDouble(&ok);
        return ok && ms >= 0 && ms <= double(kLatestTimeMs) ? std::optional(qint64(ms)) : std::nullopt;
    }
    if (text.endsWith(QLatin1Char('s'))) {
        bool ok = false;
        const double s = text.chopped(1).toDouble(&ok);
        // Seconds are rounded to the nearest millisecond: "12.5s" gives 12500, "0.0015s" gives 2.
        return ok && s >= 0 && s * 1000 <= double(kLatestTimeMs) ? std::optional(qint64(s * 1000 + 0.5))
                                                                 : std::nullopt;
    }
    return ParseClockTime(text);
}

// Both times are required; an end before the begin is raised to it.
std::optional<std::pair<qint64, qint64>> timesOf(const QXmlStreamReader& xml) {
    const std::optional<qint64> begin = ttmlTime(xml.attributes().value(QLatin1String("begin")));
    const std::optional<qint64> end = ttmlTime(xml.attributes().value(QLatin1String("end")));
    if (!begin || !end)
        return std::nullopt;
    return std::pair{*begin, std::max(*begin, *end)};
}

} // namespace

QString TtmlTime(qint64 ms) {
    return ClockTime(ms, QLatin1Char('.'));
}

namespace {

// Whether a UTF-16 unit goes into XML text or an attribute as it is. Surrogates are looked at in
// pairs.
bool plainInXml(char16_t u) {
    // Tab, newline, carriage return and anything from U+0020 pass, except the five markup
    // characters, surrogates (the caller looks at those in pairs) and U+FFFE and U+FFFF.
    return (u >= 0x20 || u == '\t' || u == '\n' || u == '\r') && u != '&' && u != '<' && u != '>' &&
           u != '"' && u != '\'' && (u < 0xD800 || u > 0xDFFF) && u != 0xFFFE && u != 0xFFFF;
}

// The first unit that must be escaped or replaced, or the text's size.
qsizetype firstToEscape(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (plainInXml(u))
            continue;
        // A high surrogate followed by a low one is a whole character and both units are skipped;
        // a lone surrogate is returned to be replaced.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return text.size();
}

} // namespace

QString XmlText(const QString& text) {
    // Nearly all text needs nothing: it is handed back as it is, without a copy.
    qsizetype at = firstToEscape(text, 0);
    if (at == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype from = 0;
    // Runs that need nothing are copied whole between escapes: "a<b" gives "a", "&lt;", then "b".
    while (at < text.size()) {
        out += QStringView(text).mid(from, at - from);
        switch (const char16_t u = text.at(at).unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            // Control characters, lone surrogates and the two non-characters XML forbids.
            Q_UNUSED(u);
            out += QChar(QChar::ReplacementCharacter);
        }
        // Each escape stands for exactly one UTF-16 unit, so the search goes on from the next one.
        from = at + 1;
        at = firstToEscape(text, from);
    }
    out += QStringView(text).mid(from);
    return out;
}

// The language is written as "und" when unknown, and ReadTtml clears "und" again, so an empty
// language survives writing and reading.
QStringList TtmlLines(const TTranscript& transcript, const TWriteOptions& options) {
    const QString language =
        transcript.Language.isEmpty() ? QStringLiteral("und") : transcript.Language;
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<tt xmlns=\"%1\" xmlns:ttp=\"%1#parameter\" xmlns:ttm=\"%1#metadata\" "
                       "ttp:version=\"2\" ttp:timeBase=\"media\" xml:lang=\"%2\">")
            .arg(kTtmlNamespace, XmlText(language)),
        QStringLiteral("  <head>"),
        QStringLiteral("    <metadata>"),
    };
    // Only the file name of Source is shown as the title, not its folder.
    if (!transcript.Source.isEmpty())
        lines.append(QStringLiteral("      <ttm:title>%1</ttm:title>")
                         .arg(XmlText(QFileInfo(transcript.Source).fileName())));
    // Blocks are made before the head closes because the agents declared there come from them.
    QList<TTimedBlock> blocks = TimedBlocks(transcript, options);
    lines << agentLines(blocks);
    lines << QStringLiteral("    </metadata>") << QStringLiteral("  </head>");
    // The body's duration is written only when it is known.
    lines << (transcript.DurationMs > 0
                  ? QStringLiteral("  <body dur=\"%1\">").arg(TtmlTime(transcript.DurationMs))
                  : QStringLiteral("  <body>"));
    lines << QStringLiteral("    <div>");
    // A stable sort, so blocks starting together keep their layout order.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const TTimedBlock& a, const TTimedBlock& b) { return a.StartMs < b.StartMs; });
    for (const TTimedBlock& block : blocks)
        lines.append(paragraph(block));
    lines << QStringLiteral("    </div>") << QStringLiteral("  </body>") << QStringLiteral("</tt>");
    return lines;
}

// problem must point somewhere: a paragraph without readable begin and end, or any XML error,
// stops reading with the reader's line number. blankBefore records whether the text before a span
// ended in whitespace, which decides the next word's Glued.
std::optional<TTranscript> ReadTtml(const QStringList& lines, QString* problem) {
    QXmlStreamReader xml(lines.join(QLatin1Char('\n')));
    TTranscript transcript;
    std::optional<TTranscriptSegment> segment;
    std::optional<TTimedWord> word;
    bool blankBefore = false;
    const auto fail = [&](const QString& why) {
        *problem = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(why);
        return std::nullopt;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // A new "<p>" replaces any segment still open.
        if (token == QXmlStreamReader::StartElement && xml.namespaceUri() == kTtmlNamespace) {
            if (xml.name() == QLatin1String("tt"))
                transcript.Language = xml.attributes().value(QLatin1String("xml:lang")).toString();
            if (xml.name() == QLatin1String("p")) {
                const auto times = timesOf(xml);
                if (!times)
                    return fail(QStringLiteral("a paragraph without begin and end times"));
                segment = TTranscriptSegment{times->first, times->second, {}, -1, {}};
            } else if (xml.name() == QLatin1String("span") && segment) {
                // A span without readable times is not a word, but its text still goes into the
                // segment's text.
                if (const auto times = timesOf(xml)) {
                    // A word is Glued when the segment already has words and no whitespace came
                    // before it.
                    word = TTimedWord{{}, times->first, times->second,
                                      !segment->Words.isEmpty() && !blankBefore, false, -1};
                }
            } else if (xml.name() == QLatin1String("br") && segment) {
                segment->Text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::Characters && segment) {
            // Text inside a span counts both for the word and for the segment's text.
            const QString text = xml.text().toString();
            segment->Text += text;
            // blankBefore is taken only from text outside spans.
            if (word)
                word->Text += text;
            else if (!text.isEmpty())
                blankBefore = text.back().isSpace();
        } else if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kTtmlNamespace) {
            // The word's text is trimmed, and blankBefore starts over for the next word.
            if (xml.name() == QLatin1String("span") && word && segment) {
                word->Text = word->Text.trimmed();
                segment->Words.append(*word);
                word.reset();
                blankBefore = false;
            } else if (xml.name() == QLatin1String("p") && segment) {
                segment->Text = segment->Text.trimmed();
                // The paragraph's last word marks the segment end; paragraphs whose text trims to
                // nothing are dropped.
                if (!segment->Words.isEmpty())
                    segment->Words.last().SegmentEnd = true;
                if (!segment->Text.isEmpty())
                    transcript.Segments.append(*segment);
                segment.reset();
            }
        }
    }
    if (xml.hasError())
        return fail(xml.errorString());
    // "und" is what the writer puts for no language, so it reads back as none.
    if (transcript.Language == QLatin1String("und"))
        transcript.Language.clear();
    return transcript;
}

TOutputFormat TtmlFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("ttml");
    format.SettingValue = QStringLiteral("TTML");
    format.Extension = QStringLiteral(".ttml");
    format.Caption = QStringLiteral("TTML");
    format.NeedsWords = [](const TWriteOptions& o) {
        return o.WordTimedLyrics || o.TwoLineSubtitles;
    };
    format.Write = TtmlLines;
    format.Read = ReadTtml;
    // UTF-8, as the XML declaration written by TtmlLines says.
    format.Encoding = TOutputEncoding::Utf8;
    return format;
}
