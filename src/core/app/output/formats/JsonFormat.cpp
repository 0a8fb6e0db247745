/*
 * Writes a transcript as a JSON document, line by line, and reads such a document back. JsonLines
 * builds the text itself, escaping every string through appendQuoted, so the keys keep a fixed
 * order and each word sits on a line of its own. ReadJson parses with QJsonDocument and walks the
 * segments and words through readSegment, readWord, timeOf and textOf. These throw TReadError on a
 * missing or mistyped field, and ReadJson catches it and reports its Problem. A word's SegmentEnd
 * is written only where it differs from the word's place, and the reader takes its default from
 * that same place.
 */
#include "core/app/output/formats/JsonFormat.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Written as the document's "format" value, with kVersion as "version"; ReadJson reads neither
// back.
const QString kFormatName = QStringLiteral("veltrino-transcript");
constexpr int kVersion = 1;

// Whether a UTF-16 unit goes into a JSON string as it is. Surrogates are looked at in pairs.
bool plainInJson(char16_t u) {
    // Below 0x20 are the control characters, 0xD800 to 0xDFFF are surrogate halves (checked as
    // pairs by appendQuoted), and 0x2028 and 0x2029 are the line and paragraph separators.
    return u >= 0x20 && u != '"' && u != '\\' && (u < 0xD800 || u > 0xDFFF) && u != 0x2028 &&
           u != 0x2029;
}

// A JSON string appended to out. Written here rather than with QJsonDocument so the keys keep the
// documented order; control characters, quotes and backslashes are escaped, and the line and
// paragraph separators too (script engines that read JSON as code break on them raw). A lone
// surrogate cannot be written as UTF-8 and becomes U+FFFD. Runs that need no escaping (nearly
// all text) are appended whole.
void appendQuoted(QString& out, QStringView text) {
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    qsizetype from = 0; // the first unit not appended yet
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (plainInJson(u))
            continue;
        // A high surrogate followed by a low one is a valid pair: both units stay in the pending
        // run, and the loop steps over the second.
        if (QChar::isHighSurrogate(u) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Flushes the plain run before this unit and restarts it after the unit, which is written
        // escaped below; for a"b, "a" goes out, then \", and from points at "b".
        out += text.mid(from, i - from);
        from = i + 1;
        if (QChar::isSurrogate(u)) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (u == '"' || u == '\\') {
            out += QLatin1Char('\\');
            out += QChar(u);
        } else if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else {
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        }
    }
    // The run after the last escaped unit; for text that needs no escaping this is the whole
    // string.
    out += text.mid(from);
    out += QLatin1Char('"');
}

QString quoted(const QString& text) {
    QString out;
    // Room for the text and its two quotes; escapes may still grow it.
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

// The key is not escaped, so it must be a literal with no quote or backslash.
QString member(const char* key, const QString& value) {
    return QLatin1Char('"') + QLatin1String(key) + QLatin1String("\": ") + value;
}

QString times(qint64 start, qint64 end) {
    return member("start_ms", QString::number(start)) + QLatin1String(", ") +
           member("end_ms", QString::number(end));
}

// One word's object, appended to out piece by piece: a long transcript has tens of thousands.
void appendWord(QString& out, const TTimedWord& word, bool last) {
    // Keys go in a fixed order: the times, the text, then probability, glued and speaker, each
    // only when known or set.
    out += QLatin1String("{\"start_ms\": ");
    out += QString::number(word.StartMs);
    out += QLatin1String(", \"end_ms\": ");
    out += QString::number(word.EndMs);
    out += QLatin1String(", \"text\": ");
    appendQuoted(out, word.Text);
    if (word.Probability >= 0) {
        out += QLatin1String(", \"probability\": ");
        // The shortest digits that read back as the same double, so 0.5 is written as 0.5 and not
        // as 0.500000.
        out += QString::number(word.Probability, 'g', QLocale::FloatingPointShortest);
    }
    if (word.Glued)
        out += QLatin1String(", \"glued\": true");
    if (word.Speaker >= 0) {
        out += QLatin1String(", \"speaker\": ");
        out += QString::number(word.Speaker);
    }
    // The last word of a segment ends it; only a mark that says otherwise is written.
    if (word.SegmentEnd != last)
        out += word.SegmentEnd ? QLatin1String(", \"segment_end\": true")
                               : QLatin1String(", \"segment_end\": false");
    out += QLatin1Char('}');
}

// ---- Reading

struct TReadError {
    QString Problem;
};

// Throws when the value is missing, not a number or not finite. Otherwise it is clamped to
// 0..kLatestTimeMs and rounded to whole ms: -5 gives 0 and 12.6 gives 13. The inner clamp keeps
// llround inside qint64's range.
qint64 timeOf(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw TReadError{QStringLiteral("%1 has no number \"%2\"").arg(where, QLatin1String(key))};
    return std::clamp(qint64(std::llround(std::clamp(value.toDouble(), 0.0, double(kLatestTimeMs)))),
                      qint64(0), kLatestTimeMs);
}

QString textOf(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw TReadError{QStringLiteral("%1 has no text \"%2\"").arg(where, QLatin1String(key))};
    return value.toString();
}

TTimedWord readWord(const QJsonValue& value, const QString& where, bool last) {
    if (!value.isObject())
        throw TReadError{QStringLiteral("%1 is not an object").arg(where)};
    const QJsonObject object = value.toObject();
    TTimedWord word;
    word.Text = textOf(object, "text", where);
    word.StartMs = timeOf(object, "start_ms", where);
    // An end before the start is raised to the start, so a word never has a negative length.
    word.EndMs = std::max(word.StartMs, timeOf(object, "end_ms", where));
    // Optional fields that are absent or of another type take their unknown values: probability
    // -1, glued false, speaker -1.
    word.Probability = object.value(QLatin1String("probability")).toDouble(-1);
    word.Glued = object.value(QLatin1String("glued")).toBool(false);
    // A missing mark defaults to whether this is the segment's last word, which mirrors appendWord
    // writing the mark only where it differs.
    word.SegmentEnd = object.value(QLatin1String("segment_end")).toBool(last);
    word.Speaker = object.value(QLatin1String("speaker")).toInt(-1);
    return word;
}

TTranscriptSegment readSegment(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        throw TReadError{QStringLiteral("%1 is not an object").arg(where)};
    const QJsonObject object = value.toObject();
    TTranscriptSegment segment;
    segment.Text = textOf(object, "text", where);
    segment.StartMs = timeOf(object, "start_ms", where);
    segment.EndMs = std::max(segment.StartMs, timeOf(object, "end_ms", where));
    segment.Speaker = object.value(QLatin1String("speaker")).toInt(-1);
    // A missing or non-array "words" reads as an empty array, so the segment simply has no word
    // times.
    const QJsonArray words = object.value(QLatin1String("words")).toArray();
    // Places in messages count from 1, as in "segment 2, word 3".
    for (qsizetype i = 0; i < words.size(); ++i)
        segment.Words.append(readWord(words[i], QStringLiteral("%1, word %2").arg(where).arg(i + 1),
                                      i + 1 == words.size()));
    return segment;
}

} // namespace

QStringList JsonLines(const TTranscript& transcript) {
    QStringList lines{QStringLiteral("{")};
    // One line for each word, two for each segment and a margin for the header and closing lines.
    lines.reserve(16 + transcript.Segments.size() * 2 +
                  std::accumulate(
                      transcript.Segments.begin(), transcript.Segments.end(), qsizetype(0),
                      [](qsizetype n, const TTranscriptSegment& s) { return n + s.Words.size(); }));
    // Every header member ends with a comma, since "segments" always follows them.
    const auto add = [&lines](const char* key, const QString& value) {
        lines.append(QLatin1String("  ") + member(key, value) + QLatin1Char(','));
    };
    add("format", quoted(kFormatName));
    add("version", QString::number(kVersion));
    // The name alone: the document may travel, the folders it came from need not.
    add("source", quoted(QFileInfo(transcript.Source).fileName()));
    add("language", quoted(transcript.Language));
    add("model", quoted(transcript.Model));
    add("duration_ms", QString::number(transcript.DurationMs));
    // The source's tags only when it has them.
    const std::pair<const char*, const QString*> tags[] = {
        {"title", &transcript.Title}, {"artist", &transcript.Artist}, {"album", &transcript.Album}};
    for (const auto& [key, value] : tags)
        if (!value->isEmpty())
            add(key, quoted(*value));
    lines.append(QStringLiteral("  \"segments\": ["));
    for (qsizetype s = 0; s < transcript.Segments.size(); ++s) {
        const TTranscriptSegment& segment = transcript.Segments[s];
        // No comma after the last segment, as JSON allows no trailing comma.
        const QString after = s + 1 < transcript.Segments.size() ? QStringLiteral(",") : QString();
        QString head = QLatin1String("    {") + times(segment.StartMs, segment.EndMs) +
                       QLatin1String(", ") + member("text", quoted(segment.Text));
        if (segment.Speaker >= 0)
            head += QLatin1String(", ") + member("speaker", QString::number(segment.Speaker));
        // A segment without words is written on one line and has no "words" key.
        if (segment.Words.isEmpty()) {
            lines.append(head + QLatin1Char('}') + after);
            continue;
        }
        lines.append(head + QLatin1String(", \"words\": ["));
        for (qsizetype w = 0; w < segment.Words.size(); ++w) {
            const bool last = w + 1 == segment.Words.size();
            QString line;
            // Room for the fixed keys and numbers plus the text; escapes may grow it.
            line.reserve(96 + segment.Words[w].Text.size());
            line += QLatin1String("      ");
            appendWord(line, segment.Words[w], last);
            if (!last)
                line += QLatin1Char(',');
            lines.append(line);
        }
        // Closes the words array and the segment object on one line.
        lines.append(QLatin1String("    ]}") + after);
    }
    lines.append(QStringLiteral("  ]"));
    lines.append(QStringLiteral("}"));
    return lines;
}

std::optional<TTranscript> ReadJson(const QStringList& lines, QString* problem) {
    // Joined with '\n' so that the byte offset of a parse error maps to a line.
    const QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const qsizetype line = bytes.left(error.offset).count('\n') + 1;
        *problem = QStringLiteral("line %1 is not valid JSON: %2").arg(line).arg(error.errorString());
        return std::nullopt;
    }
    // A root that is not an object gives an empty object here, which then fails the "segments"
    // check.
    const QJsonObject root = document.object();
    if (!root.value(QLatin1String("segments")).isArray()) {
        *problem = QStringLiteral("the document has no \"segments\" list");
        return std::nullopt;
    }
    try {
        TTranscript transcript;
        // Header texts that are absent or not strings read as empty.
        transcript.Source = root.value(QLatin1String("source")).toString();
        transcript.Language = root.value(QLatin1String("language")).toString();
        transcript.Model = root.value(QLatin1String("model")).toString();
        transcript.Title = root.value(QLatin1String("title")).toString();
        transcript.Artist = root.value(QLatin1String("artist")).toString();
        transcript.Album = root.value(QLatin1String("album")).toString();
        // duration_ms may be left out, but when present it must be a number or the whole read
        // fails.
        if (root.contains(QLatin1String("duration_ms")))
            transcript.DurationMs = timeOf(root, "duration_ms", QStringLiteral("the document"));
        const QJsonArray segments = root.value(QLatin1String("segments")).toArray();
        for (qsizetype i = 0; i < segments.size(); ++i)
            transcript.Segments.append(
                readSegment(segments[i], QStringLiteral("segment %1").arg(i + 1)));
        return transcript;
    } catch (const TReadError& e) {
        *problem = e.Problem;
        return std::nullopt;
    }
}

TOutputFormat JsonFormat() {
    TOutputFormat format;
    format.Key = QStringLiteral("json");
    format.SettingValue = QStringLiteral("JSON");
    format.Extension = QStringLiteral(".json");
    format.Caption = QStringLiteral("JSON");
    // Scripts want the words with their times: the recognizer is always asked for them.
    format.NeedsWords = [](const TWriteOptions&) { return true; };
    format.Write = [](const TTranscript& t, const TWriteOptions&) { return JsonLines(t); };
    format.Read = ReadJson;
    format.Encoding = TOutputEncoding::Utf8;
    return format;
}
