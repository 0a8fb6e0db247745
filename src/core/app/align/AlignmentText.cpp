/*
 * Turns a text file or an in-memory string into the tidy lines an alignment uses. A file is
 * checked for existence, size, readability and zero bytes, then decoded and checked for control
 * characters. A file of a timed format that has a reader (other than plain text) is parsed and
 * reduced to one line per segment with its markup removed. In-memory text is read as LRC only when
 * at least half its lines start with a time tag. Both paths end in finish, which tidies the lines
 * and refuses an empty or wordless text.
 */
#include "core/app/align/AlignmentText.h"

#include "core/app/output/OutputFormats.h"
#include "core/app/output/TextEncoding.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/platform/TextLines.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace aligntext;

namespace {

// More control characters (or undecodable bytes) than this share of a text make it binary.
constexpr double kMaxControlShare = 0.01;

// Narrow is set only when the locale's encoding was the fallback.
struct TDecoded {
    QString Text;
    bool Narrow = false;
};

// UTF-16 and UTF-32 hold zero bytes for ordinary characters, so a file marked as either is exempt
// from the zero-byte test in ReadAlignmentTextFile.
bool hasWideByteOrderMark(const QByteArray& bytes) {
    const auto encoding = QStringConverter::encodingForData(bytes);
    return encoding && *encoding != QStringConverter::Utf8;
}

// UTF-8, or what a byte-order mark names; else the locale's encoding.
TDecoded decode(const QByteArray& bytes) {
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        // A marked wide encoding is kept even with decoding errors, and its replacement characters
        // then count in looksBinary; only a UTF-8 mark that fails to decode falls through to the
        // locale's encoding.
        if (!decoder.hasError() || *marked != QStringConverter::Utf8)
            return {text, false};
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return {text, false};
    }
    // These three leading bytes are dropped before the narrow decode, so they do not become
    // characters of the locale's encoding.
    const QByteArrayView body =
        bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    QStringDecoder narrow(NarrowEncoding(), QStringConverter::Flag::Stateless);
    return {narrow.decode(body), true};
}

bool looksBinary(const QString& text) {
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v';
        if ((u < 0x20 && !allowed) || u == 0x7F || c == QChar::ReplacementCharacter)
            ++controls;
    }
    // The share is strict: in a 1000-character text, 10 such characters pass and 11 make it
    // binary; an empty text is never binary.
    return controls > 0 && double(controls) > kMaxControlShare * double(text.size());
}

bool hasLetterOrDigit(const QStringList& lines) {
    for (const QString& line : lines)
        for (const char32_t c : line.toUcs4())
            if (QChar::isLetterOrNumber(c))
                return true;
    return false;
}

// Trimmed lines; one "" for every run of blank lines between two others, none at the ends.
QStringList tidy(const QStringList& lines) {
    QStringList tidied;
    bool blank = false;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            // A blank is only pending once something has been kept, so leading blanks vanish, and
            // trailing ones vanish because no later line appends the pending "": "", "a", " ", "",
            // "b", "" tidy to "a", "", "b".
            blank = !tidied.isEmpty();
            continue;
        }
        if (blank)
            tidied.append(QString());
        blank = false;
        tidied.append(text);
    }
    return tidied;
}

// A timed file's lines: a lyric line or a cue each, its own line breaks joined by blanks and
// what a cue marks up removed.
QStringList linesOfTranscript(const TTranscript& transcript) {
    // Removes angle-bracket tags and brace overrides that start with a backslash; a segment's own
    // line breaks become blanks first, so each segment stays one line.
    static const QRegularExpression markup(QStringLiteral(R"(<[^>]*>|\{\\[^}]*\})"));
    QStringList lines;
    for (const TTranscriptSegment& segment : transcript.Segments)
        lines.append(QString(segment.Text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                         .remove(markup)
                         .simplified());
    return lines;
}

bool looksTimed(const QStringList& lines) {
    static const QRegularExpression tag(QStringLiteral(R"(^\s*\[\d{1,9}:\d{1,2}([.:]\d{1,3})?\])"));
    qsizetype timed = 0;
    qsizetype written = 0;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        ++written;
        timed += tag.match(line).hasMatch() ? 1 : 0;
    }
    // Blank lines do not count: 3 tagged of 6 written is timed, 2 of 5 is not.
    return timed > 0 && 2 * timed >= written;
}

TTextReading finish(const QStringList& lines, const QString& name, bool narrow) {
    const QStringList tidied = tidy(lines);
    if (tidied.isEmpty())
        return {std::nullopt, QStringLiteral("The text %1 is empty.").arg(name)};
    if (!hasLetterOrDigit(tidied))
        return {std::nullopt,
                QStringLiteral("The text %1 holds no words, only punctuation, symbols or blanks.")
                    .arg(name)};
    return {TAlignmentText{name, tidied, narrow}, {}};
}

} // namespace

TTextReading ReadAlignmentTextFile(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return {std::nullopt, QStringLiteral("The text file %1 does not exist.").arg(path)};
    if (info.isDir())
        return {std::nullopt, QStringLiteral("%1 is a folder, not a text file.").arg(path)};
    if (info.size() > kMaxTextBytes)
        return {std::nullopt, QStringLiteral("The text file %1 is too large for lyrics or a "
                                             "script (%2 MB; at most %3 MB).")
                                  .arg(name)
                                  .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1)
                                  .arg(kMaxTextBytes / (1024 * 1024))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                QStringLiteral("The text file %1 cannot be read: %2").arg(name, file.errorString())};
    // Reading stops one byte past kMaxTextBytes, whatever size the file has by then.
    const QByteArray bytes = file.read(kMaxTextBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt,
                QStringLiteral("The text file %1 cannot be read: %2").arg(name, file.errorString())};
    const QString notText =
        QStringLiteral("%1 is not a text file: it holds binary data.").arg(name);
    if (!hasWideByteOrderMark(bytes) && bytes.contains('\0'))
        return {std::nullopt, notText};
    const TDecoded decoded = decode(bytes);
    if (looksBinary(decoded.Text))
        return {std::nullopt, notText};
    QStringList lines = SplitTextLines(decoded.Text);
    const TOutputFormat* format = OutputFormatOfExtension(QLatin1Char('.') + info.suffix());
    // Plain text is never parsed by a reader; a timed file its reader refuses is reported, not
    // read as plain text.
    if (format && format->Read && format->Key != QStringLiteral("txt")) {
        QString why;
        const std::optional<TTranscript> timed = format->Read(lines, &why);
        if (!timed)
            return {std::nullopt, QStringLiteral("The text file %1 cannot be read as %2: %3")
                                      .arg(name, format->Caption, why)};
        lines = linesOfTranscript(*timed);
    }
    return finish(lines, name, decoded.Narrow);
}

TTextReading AlignmentTextOf(const QString& text, const QString& name) {
    QStringList lines = SplitTextLines(text);
    // Lyrics kept with their times ("[00:12.00]line") are read as LRC, without the times.
    if (looksTimed(lines)) {
        QString why;
        if (const std::optional<TTranscript> timed = ReadLrc(lines, &why))
            lines = linesOfTranscript(*timed);
    }
    return finish(lines, name, false);
}

QString PromptOfText(const TAlignmentText& text, int maxChars) {
    QString prompt;
    for (const QString& line : text.Lines) {
        for (const QString& word : line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The separating blank is counted even before the first word, and the first word that
            // would overflow ends the prompt even if shorter later words would fit: with maxChars
            // 5 and a first word "hello", 0 + 1 + 5 > 5 gives an empty prompt.
            if (prompt.size() + 1 + word.size() > maxChars)
                return prompt;
            if (!prompt.isEmpty())
                prompt += QLatin1Char(' ');
            prompt += word;
        }
    }
    return prompt;
}

QString TextFileFor(const QString& folder, const QString& source) {
    const QString base = folder + QLatin1Char('/') + QFileInfo(source).completeBaseName();
    // .txt wins over .lrc when both exist; completeBaseName drops only the last suffix, so
    // "song.live.flac" looks for "song.live.txt".
    for (const QString& extension : {QStringLiteral(".txt"), QStringLiteral(".lrc")})
        if (QFileInfo(base + extension).isFile())
            return base + extension;
    return {};
}
