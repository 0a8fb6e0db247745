#include "core/app/recognizer/RecognizerJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

// ---- Reading the recognizer's strings byte for byte -------------------------------------------
//
// whisper-cli escapes only '"' and '\' in its strings and writes every other byte as it is: raw
// control characters (which Qt's JSON reader accepts) and, in older versions, the lone bytes of a
// character cut across two tokens (which it would replace). So the document is rewritten first
// into one Qt reads without loss: inside strings every byte from 0x80 up becomes the character of
// the same number (U+0080..U+00FF), and \uXXXX escapes become the bytes of their UTF-8 form,
// treated alike. Every string Qt then returns holds one character per original byte, and
// toLatin1() gives the bytes back exactly.

void appendStringByte(QByteArray& out, unsigned char b) {
    if (b == '"' || b == '\\') {
        out += '\\';
        out += char(b);
    } else if (b < 0x80) {
        out += char(b);
    } else {
        out += char(0xC0 | (b >> 6));
        out += char(0x80 | (b & 0x3F));
    }
}

void appendCodePointBytes(QByteArray& out, char32_t cp) {
    // Lone surrogates are written as their three bytes: they decode to U+FFFD later, like any
    // other invalid sequence.
    unsigned char utf8[4];
    int n = 0;
    if (cp < 0x80) {
        utf8[n++] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        utf8[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        utf8[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        utf8[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        utf8[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        utf8[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        utf8[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    }
    if (cp >= 0x80)
        utf8[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    for (int k = 0; k < n; ++k)
        appendStringByte(out, utf8[k]);
}

// The four hex digits at raw[at], or -1.
int hex4(const QByteArray& raw, qsizetype at) {
    if (at + 4 > raw.size())
        return -1;
    bool ok = false;
    const int value = raw.mid(at, 4).toInt(&ok, 16);
    return ok ? value : -1;
}

// Copies the string whose opening quote is before raw[i]; returns the index after its closing
// quote. An escape Qt would reject is copied unchanged so that Qt reports it.
qsizetype copyString(const QByteArray& raw, qsizetype i, QByteArray& out) {
    while (i < raw.size()) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '"') {
            out += '"';
            return i + 1;
        }
        if (b != '\\' || i + 1 >= raw.size()) {
            appendStringByte(out, b);
            ++i;
            continue;
        }
        const int unit = raw[i + 1] == 'u' ? hex4(raw, i + 2) : -1;
        if (unit < 0) {
            out += raw.mid(i, 2);
            i += 2;
            continue;
        }
        char32_t cp = char32_t(unit);
        i += 6;
        const int low =
            (QChar::isHighSurrogate(cp) && raw.mid(i, 2) == "\\u") ? hex4(raw, i + 2) : -1;
        if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
            cp = QChar::surrogateToUcs4(char16_t(cp), char16_t(low));
            i += 6;
        }
        appendCodePointBytes(out, cp);
    }
    return i;
}

bool isBareWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '+' || c == '.' || c == '(' || c == ')';
}

bool isNumber(const QByteArray& run) {
    static const QRegularExpression number(
        QStringLiteral(R"(^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$)"));
    return number.match(QString::fromLatin1(run)).hasMatch();
}

// The recognizer prints its float fields with the C++ stream, which writes "nan" or "-nan"
// where a probability is not a number; those become null (the fields are not used here).
QByteArray byteTransparentJson(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 4);
    qsizetype i = raw.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '"') {
            out += '"';
            i = copyString(raw, i + 1, out);
        } else if (isBareWordChar(c)) {
            qsizetype end = i;
            while (end < raw.size() && isBareWordChar(raw[end]))
                ++end;
            const QByteArray run = raw.mid(i, end - i);
            const bool keep = run == "true" || run == "false" || run == "null" || isNumber(run);
            out += keep ? run : QByteArray("null");
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QByteArray originalBytes(const QString& fromJson) {
    return fromJson.toLatin1();
}

// ---- Tokens and whole characters ----------------------------------------------------------------

struct TToken {
    QByteArray Bytes;
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    bool Timed = false;
    int Segment = 0;
    double Probability = -1; // "p", below 0 when the recognizer gave none
};

// A word is as certain as its least certain part; a part of unknown certainty says nothing.
double leastCertain(double a, double b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

// A run of tokens whose bytes end on a whole character.
struct TPiece {
    QString Text;
    qint64 StartMs = 0;
    qint64 EndMs = 0;
    bool Timed = false;
    int Segment = 0;
    double Probability = -1;
};

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether bytes end inside a multi-byte character that later bytes may complete.
bool endsInsideCharacter(const QByteArray& bytes) {
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead <= 4 && isContinuationByte(bytes[lead]))
        --lead;
    if (lead < 0 || bytes.size() - lead > 4)
        return false;
    const auto b = static_cast<unsigned char>(bytes[lead]);
    const qsizetype expected = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return b < 0xF8 && bytes.size() - lead < expected;
}

QList<TPiece> wholeCharacterPieces(const QList<TToken>& tokens) {
    QList<TPiece> pieces;
    QByteArray bytes;
    TPiece piece;
    const auto flush = [&] {
        if (!bytes.isEmpty()) {
            piece.Text = QString::fromUtf8(bytes);
            pieces.append(piece);
        }
        bytes.clear();
        piece = {};
    };
    for (const TToken& token : tokens) {
        const bool joins = !bytes.isEmpty() &&
                           (endsInsideCharacter(bytes) || isContinuationByte(token.Bytes.front()));
        if (!joins)
            flush();
        if (bytes.isEmpty() || (token.Timed && !piece.Timed)) {
            piece.StartMs = token.StartMs;
            piece.EndMs = token.EndMs;
        } else if (token.Timed) {
            piece.EndMs = token.EndMs;
        }
        piece.Timed = piece.Timed || token.Timed;
        piece.Probability = leastCertain(piece.Probability, token.Probability);
        bytes += token.Bytes;
        piece.Segment = token.Segment;
    }
    flush();
    return pieces;
}

// ---- Reading the document ----------------------------------------------------------------------

// Removes the recognizer's special tokens, wherever they sit in the text. The patterns are ASCII;
// the other characters of fromJson stand for bytes, so nothing else can match.
QString withoutSpecialTokens(QString fromJson) {
    static const QRegularExpression special(
        QStringLiteral(R"(\[_[A-Za-z]+_[A-Za-z0-9_]*\]|<\|[A-Za-z0-9_.]*\|>)"));
    return fromJson.remove(special);
}

struct TTokenList {
    QString Problem;
    QList<TToken> Tokens;
    QString Language{}; // the recognizer's "result"/"language", "" when it gave none
};

bool readOffsets(const QJsonObject& object, qint64& from, qint64& to) {
    const QJsonObject offsets = object.value(QLatin1String("offsets")).toObject();
    const QJsonValue a = offsets.value(QLatin1String("from"));
    const QJsonValue b = offsets.value(QLatin1String("to"));
    if (!a.isDouble() || !b.isDouble())
        return false;
    // Held to a sane range: a damaged or hostile file may hold any number.
    from = std::clamp<qint64>(a.toInteger(), 0, kLatestTimeMs);
    to = std::clamp<qint64>(b.toInteger(), 0, kLatestTimeMs);
    return true;
}

TTokenList tokensOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(byteTransparentJson(json), &error);
    if (error.error != QJsonParseError::NoError)
        return {QStringLiteral("is not valid JSON (%1)").arg(error.errorString()), {}};
    const QJsonValue transcription = document.object().value(QLatin1String("transcription"));
    if (!transcription.isArray())
        return {QStringLiteral("holds no \"transcription\" list"), {}};

    TTokenList list;
    list.Language = document.object()
                        .value(QLatin1String("result"))
                        .toObject()
                        .value(QLatin1String("language"))
                        .toString();
    qint64 lastTime = 0; // stands in for a token the recognizer gave no time
    const QJsonArray segments = transcription.toArray();
    for (int s = 0; s < segments.size(); ++s) {
        const QJsonObject segment = segments[s].toObject();
        qint64 from = 0;
        qint64 to = 0;
        if (readOffsets(segment, from, to))
            lastTime = std::max(lastTime, from);
        const QJsonValue tokens = segment.value(QLatin1String("tokens"));
        if (!tokens.isArray()) {
            if (segment.value(QLatin1String("text")).toString().trimmed().isEmpty())
                continue;
            return {QStringLiteral("holds segments without tokens (written without -ojf)"), {}};
        }
        for (const QJsonValue& value : tokens.toArray()) {
            const QJsonObject object = value.toObject();
            TToken token;
            token.Bytes =
                originalBytes(withoutSpecialTokens(object.value(QLatin1String("text")).toString()));
            if (token.Bytes.isEmpty())
                continue;
            token.Timed = readOffsets(object, token.StartMs, token.EndMs);
            if (!token.Timed)
                token.StartMs = token.EndMs = lastTime;
            lastTime = std::max(lastTime, token.EndMs);
            token.Segment = s;
            if (const QJsonValue p = object.value(QLatin1String("p")); p.isDouble())
                token.Probability = std::clamp(p.toDouble(), 0.0, 1.0);
            list.Tokens.append(token);
        }
    }
    return list;
}

// ---- Words from pieces ------------------------------------------------------------------------

char32_t firstCodePoint(QStringView s) {
    if (s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s.isEmpty() ? 0 : s[0].unicode();
}

char32_t lastCodePoint(QStringView s) {
    const qsizetype n = s.size();
    if (n > 1 && s[n - 1].isLowSurrogate() && s[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[n - 2], s[n - 1]);
    return n == 0 ? 0 : s[n - 1].unicode();
}

// Characters that always stay with the one before them: combining marks, joiners, modifier
// letters (the kana length mark, the iteration mark), and closing, dash and other punctuation.
bool staysWithPrevious(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

enum class TJoin { NewWord, NewGluedUnit, Continue };

// How a piece of text that follows the previous word without a blank attaches to it.
TJoin joinWithoutBlank(const QString& previousWord, QStringView part) {
    const char32_t first = firstCodePoint(part);
    const char32_t previous = lastCodePoint(previousWord);
    // An opening bracket or quote stays with what it opens: "「" + "はい", "(" + "laughs".
    const auto previousCategory = QChar::category(previous);
    if (staysWithPrevious(first) || previousCategory == QChar::Punctuation_Open ||
        previousCategory == QChar::Punctuation_InitialQuote)
        return TJoin::Continue;
    if (IsNoBlankChar(first) || IsNoBlankChar(previous))
        return TJoin::NewGluedUnit;
    return TJoin::Continue;
}

class TWordBuilder {
public:
    void add(const TPiece& piece, bool segmentEndsAfter) {
        const QString& text = piece.Text;
        const bool blankFirst = !text.isEmpty() && text.front().isSpace();
        const QStringList parts = text.split(kBlanks, Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const bool fresh = FWords.isEmpty() || FBreakPending || blankFirst || i > 0;
            const TJoin join =
                fresh ? TJoin::NewWord : joinWithoutBlank(FWords.last().Text, parts[i]);
            if (join == TJoin::Continue) {
                TTimedWord& word = FWords.last();
                word.Text += parts[i];
                word.EndMs = std::max(word.StartMs, piece.EndMs);
                word.SegmentEnd = false;
                word.Probability = leastCertain(word.Probability, piece.Probability);
            } else {
                FWords.append({parts[i], piece.StartMs, std::max(piece.StartMs, piece.EndMs),
                               join == TJoin::NewGluedUnit, false, piece.Probability});
            }
            FBreakPending = false;
        }
        if (!text.isEmpty() && text.back().isSpace())
            FBreakPending = true;
        if (segmentEndsAfter && !FWords.isEmpty())
            FWords.last().SegmentEnd = true;
    }

    QList<TTimedWord> words() const { return FWords; }

private:
    inline static const QRegularExpression kBlanks{QStringLiteral(R"(\s+)")};
    QList<TTimedWord> FWords;
    bool FBreakPending = false;
};

QString problemLine(const QString& subject, const QString& reason) {
    return QStringLiteral("%1 %2").arg(subject, reason).simplified();
}

TWordReading wordsFrom(const QByteArray& json, const QString& subject) {
    const TTokenList list = tokensOf(json);
    if (!list.Problem.isEmpty())
        return {false, problemLine(subject, list.Problem), {}, {}};
    const QList<TPiece> pieces = wholeCharacterPieces(list.Tokens);
    TWordBuilder builder;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool segmentEnds =
            i + 1 == pieces.size() || pieces[i + 1].Segment != pieces[i].Segment;
        builder.add(pieces[i], segmentEnds);
    }
    return {true, {}, builder.words(), list.Language};
}

} // namespace

bool IsNoBlankChar(char32_t c) {
    // Kana blocks (with the length mark, which is of the common script), CJK punctuation, and the
    // half- and full-width forms.
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF))
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return true;
    default:
        return false;
    }
}

bool StaysWithPreviousChar(char32_t c) {
    return staysWithPrevious(c);
}

TWordReading WordsFromRecognizerJson(const QByteArray& json) {
    return wordsFrom(json, QStringLiteral("The word timing data"));
}

TWordReading ReadRecognizerWords(const QString& jsonFile) {
    const QString subject =
        QStringLiteral("The word timing file %1").arg(QFileInfo(jsonFile).fileName());
    QFile file(jsonFile);
    if (!file.exists())
        return {false, problemLine(subject, QStringLiteral("was not written")), {}, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {false,
                problemLine(subject, QStringLiteral("cannot be read (%1)").arg(file.errorString())),
                {}, {}};
    const QByteArray json = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false,
                problemLine(subject, QStringLiteral("cannot be read (%1)").arg(file.errorString())),
                {}, {}};
    if (json.isEmpty())
        return {false, problemLine(subject, QStringLiteral("is empty")), {}, {}};
    return wordsFrom(json, subject);
}

TTranscript TranscriptOfWords(const TWordReading& reading) {
    TTranscript transcript;
    transcript.Language = reading.Language;
    transcript.Segments = TTranscript::SegmentsOfWords(reading.Words);
    return transcript;
}
