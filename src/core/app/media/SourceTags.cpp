#include "core/app/media/SourceTags.h"

#include "core/platform/PathBytes.h"

#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <QStringList>

#include <sys/stat.h>

namespace {

// A field's values (several artists...) as one text.
QString textOf(const TagLib::PropertyMap& fields, const char* key) {
    QStringList values;
    for (const TagLib::String& value : fields[key])
        values.append(QString::fromStdString(value.to8Bit(true)).trimmed());
    values.removeAll(QString());
    return values.join(QStringLiteral(", "));
}

} // namespace

TSourceTags ReadSourceTags(const QString& path) {
    const QByteArray bytes = EncodePathText(path);
    // TagLib opens the file to read; a pipe or a device would block it or never end.
    struct stat st {};
    if (path.isEmpty() || ::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Audio properties are not wanted: reading them can mean scanning the whole stream.
    const TagLib::FileRef file(bytes.constData(), false);
    if (file.isNull())
        return {};
    const TagLib::PropertyMap fields = file.file()->properties();
    TSourceTags tags{textOf(fields, "TITLE"), textOf(fields, "ARTIST"), textOf(fields, "ALBUM")};
    // A WAV file's properties are its ID3v2 block alone; most WAV writers use the RIFF INFO
    // list instead.
    if (const auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file.file());
        wav && wav->InfoTag()) {
        const TagLib::RIFF::Info::Tag& info = *wav->InfoTag();
        for (auto [value, text] :
             {std::pair{&tags.Title, info.title()}, std::pair{&tags.Artist, info.artist()},
              std::pair{&tags.Album, info.album()}})
            if (value->isEmpty())
                *value = QString::fromStdString(text.to8Bit(true)).trimmed();
    }
    return tags;
}
