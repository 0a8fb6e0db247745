#include "core/platform/PathBytes.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t EscapeBase = 0xDC80;

// The length of the valid UTF-8 sequence at p (at most end - p bytes), 0 when there is none:
// overlong forms, surrogates and values past U+10FFFF are not valid.
int validSequence(const unsigned char* p, const unsigned char* end, char32_t* value) {
    const unsigned char lead = *p;
    int length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *value = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *value = cp;
    return length;
}

// Valid UTF-8 as text. QString::fromUtf8 drops a byte-order mark at the start, which in a name is
// a character like any other.
QString fromValidUtf8(QByteArrayView bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

bool isEscape(char16_t c) {
    return c >= EscapeBase && c <= EscapeBase + 0x7F;
}

} // namespace

QString DecodePathBytes(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    // Nearly every name is valid UTF-8: it is only checked here, without building anything, and
    // then decoded in one go. A folder scan decodes every name it keeps.
    const auto* bad = p;
    for (char32_t cp = 0; bad < end;) {
        if (*bad < 0x80) {
            ++bad;
            continue;
        }
        const int length = validSequence(bad, end, &cp);
        if (length == 0)
            break;
        bad += length;
    }
    if (bad == end)
        return fromValidUtf8(bytes);
    // The valid part before the first bad byte, then code unit by code unit.
    QString text = fromValidUtf8(bytes.first(bad - p));
    text.reserve(bytes.size());
    p = bad;
    while (p < end) {
        char32_t cp = 0;
        const int length = validSequence(p, end, &cp);
        if (length == 0) {
            // Only bytes 0x80..0xFF can fail to decode.
            text += QChar(char16_t(EscapeBase + (*p - 0x80)));
            ++p;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        } else {
            text += QChar(char16_t(cp));
        }
        p += length;
    }
    return text;
}

QByteArray EncodePathText(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is never an escape: only a lone low surrogate is one.
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (!isEscape(c) || pairedLow)
            continue;
        bytes += text.sliced(start, i - start).toUtf8();
        bytes += char(0x80 + (c - EscapeBase));
        start = i + 1;
    }
    bytes += text.sliced(start).toUtf8();
    return bytes;
}

bool HasUndecodableBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isEscape(text[i].unicode()) &&
            !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            return true;
    return false;
}

QString DisplayPathText(QStringView text) {
    QString shown = text.toString();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isEscape(shown[i].unicode()) &&
            !(i > 0 && QChar::isHighSurrogate(shown[i - 1].unicode())))
            shown[i] = QChar::ReplacementCharacter;
    return shown;
}

bool IsFolderPath(const QString& path) {
    struct stat st {};
    return ::stat(EncodePathText(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList LocalPathsOfUriList(QByteArrayView list) {
    QStringList paths;
    for (QByteArray line : list.toByteArray().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.size() < 5 ||
            qstrnicmp(line.constData(), "file:", 5) != 0)
            continue;
        QByteArray rest = line.mid(5);
        // What follows the path in a URL is not part of the name.
        if (const qsizetype cut = rest.indexOf('?'); cut >= 0)
            rest.truncate(cut);
        if (const qsizetype cut = rest.indexOf('#'); cut >= 0)
            rest.truncate(cut);
        QByteArray host;
        if (rest.startsWith("//")) {
            const qsizetype slash = rest.indexOf('/', 2);
            host = rest.mid(2, slash < 0 ? -1 : slash - 2);
            rest = slash < 0 ? QByteArray() : rest.mid(slash);
            if (host.compare("localhost", Qt::CaseInsensitive) == 0)
                host.clear();
        }
        QByteArray path = QByteArray::fromPercentEncoding(rest);
        if (!host.isEmpty())
            path = "//" + QByteArray::fromPercentEncoding(host) + path;
        if (!path.isEmpty())
            paths.append(DecodePathBytes(path));
    }
    return paths;
}

bool LinkToPathBytes(const QString& target, const QString& link) {
    QFile::remove(link);
    return ::symlink(EncodePathText(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool MakeFolderPathBytes(const QString& path) {
    const QByteArray bytes = EncodePathText(path);
    if (bytes.isEmpty())
        return false;
    // Every folder on the way, made with the name's own bytes; one that exists is fine.
    for (qsizetype slash = bytes.indexOf('/', 1); ; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat info {};
    return ::stat(bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
