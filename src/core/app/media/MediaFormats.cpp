/*
 * Sorts file names by extension into three kinds: the recognizer's own formats, other media that
 * ffmpeg decodes, and everything else. Two static lists with a leading dot are built once, on
 * first use. The QString tests cut the extension after the last dot and ASCII-lower it;
 * IsTakenFile and NeedsDecoding first lower-case the whole name. IsTakenFileName repeats that test
 * on raw bytes with a small stack buffer, so a folder scan needs no QString per name.
 */
#include "core/app/media/MediaFormats.h"

namespace {

QStringList dotted(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names)
        list.append(QLatin1Char('.') + QLatin1String(name));
    return list;
}

// The size check rejects entries of another length before the text comparison, which reads the
// bytes as Latin-1.
bool containsAscii(const QStringList& list, std::string_view ext) {
    for (const QString& known : list)
        if (known.size() == static_cast<qsizetype>(ext.size()) &&
            known == QLatin1String(ext.data(), static_cast<qsizetype>(ext.size())))
            return true;
    return false;
}

} // namespace

const QStringList& RecognizerFormatExtensions() {
    static const QStringList list = dotted({"mp3", "wav", "ogg", "flac"});
    return list;
}

const QStringList& OtherMediaExtensions() {
    // Audio first, then video; every one of them names a container ffmpeg reads.
    static const QStringList list =
        dotted({"m4a", "aac", "opus", "wma", "aiff", "aif", "m4b", "mka", "oga", "amr", "mp4",
                "m4v", "mkv", "webm", "mov", "avi", "wmv", "mpg", "mpeg", "ts", "mts", "3gp",
                "flv"});
    return list;
}

QString LowerExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A '/' after the last dot means the dot belongs to a folder part: "a.b/c" gives "".
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    QString ext = name.mid(dot);
    for (QChar& c : ext)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return ext;
}

bool IsRecognizerFormat(const QString& name) {
    return RecognizerFormatExtensions().contains(LowerExtensionOf(name));
}

bool NeedsDecoding(const QString& name) {
    return OtherMediaExtensions().contains(LowerExtensionOf(name.toLower()));
}

bool IsTakenFile(const QString& name, bool includeMedia) {
    // Lower-cased as a whole first, as the list has always compared names.
    const QString ext = LowerExtensionOf(name.toLower());
    return RecognizerFormatExtensions().contains(ext) ||
           (includeMedia && OtherMediaExtensions().contains(ext));
}

bool IsTakenFileName(std::string_view name, bool includeMedia) {
    const std::size_t dot = name.rfind('.');
    // Anything longer than six bytes, dot included, cannot match a listed extension and would not
    // fit the seven-byte zeroed buffer.
    if (dot == std::string_view::npos || name.size() - dot > 6)
        return false;
    char lowered[7] = {};
    for (std::size_t i = dot; i < name.size(); ++i) {
        const char c = name[i];
        lowered[i - dot] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Example: "Song.MP3" has its dot at 4, so this view is ".mp3", four bytes long.
    const std::string_view ext(lowered, name.size() - dot);
    return containsAscii(RecognizerFormatExtensions(), ext) ||
           (includeMedia && containsAscii(OtherMediaExtensions(), ext));
}

QString OtherMediaPattern() {
    QStringList patterns;
    for (const QString& ext : OtherMediaExtensions())
        patterns.append(QLatin1Char('*') + ext);
    return patterns.join(QLatin1Char(';'));
}
