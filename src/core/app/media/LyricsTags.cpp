/*
 * Writes lyrics into an audio file's tags with TagLib and reads them back, with one writer per tag
 * layout. EmbeddedLyricsOf turns a transcript into the three forms the layouts take: LRC text,
 * plain lines, and timed lines. LyricsTagKindOf picks the layout from the extension, and
 * WriteLyricsTags dispatches to the matching writer. ReadLyricsTag reads back the field that
 * writer filled. Every writer opens the file by the raw path bytes without reading audio
 * properties, changes only the lyrics, and saves the file in place.
 */
#include "core/app/media/LyricsTags.h"

#include "core/platform/PathBytes.h"

#include <QFileInfo>
#include <QLocale>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <memory>

namespace {

const char* const kXiphLyrics = "LYRICS";
// "©lyr": TagLib names MP4 items in Latin-1.
const char* const kMp4Lyrics = "\251lyr";

TagLib::String tagText(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString textOf(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}

// MP3 gets two frames: USLT with the plain text and SYLT with each line's start in milliseconds.
bool saveMpeg(const QByteArray& path, const TEmbeddedLyrics& lyrics) {
    TagLib::MPEG::File file(path.constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    // A tag of version 2.3 stays one: players that read only 2.3 keep reading it. TagLib writes
    // the UTF-8 frames as UTF-16 there.
    const TagLib::ID3v2::Version version =
        tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    // Id3LanguageOf always returns exactly three bytes, so this never reads past the array.
    const TagLib::ByteVector language(Id3LanguageOf(lyrics.Language).constData(), 3);
    // Both kinds of frame are removed first so that writing replaces the lyrics instead of adding
    // a second frame. ReadLyricsTag takes the first USLT, which would still be an old one.
    tag->removeFrames("USLT");
    tag->removeFrames("SYLT");
    auto unsynced =
        std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF8);
    unsynced->setLanguage(language);
    unsynced->setText(tagText(lyrics.Plain));
    tag->addFrame(unsynced.release()); // the tag owns its frames
    auto synced = std::make_unique<TagLib::ID3v2::SynchronizedLyricsFrame>(TagLib::String::UTF8);
    synced->setLanguage(language);
    synced->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
    synced->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
    TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
    // SYLT times are unsigned 32-bit, so a start of -20 ms becomes 0 and anything past UINT32_MAX
    // is capped.
    for (const auto& [ms, text] : lyrics.TimedLines)
        lines.append(
            {static_cast<unsigned int>(std::clamp<qint64>(ms, 0, UINT32_MAX)), tagText(text)});
    synced->setSynchedText(lines);
    tag->addFrame(synced.release());
    // Only the ID3v2 tag is written: an ID3v1 or APE tag the file has stays as it is.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version,
                     TagLib::File::DoNotDuplicate);
}

// Serves both Ogg Vorbis and Opus, whose tag is a Vorbis comment. Passing true to addField
// replaces every earlier LYRICS value instead of appending another.
template <class TFile> bool saveXiph(const QByteArray& path, const TEmbeddedLyrics& lyrics) {
    TFile file(path.constData(), false);
    if (!file.isValid() || !file.tag())
        return false;
    file.tag()->addField(kXiphLyrics, tagText(lyrics.Lrc), true);
    return file.save();
}

bool saveFlac(const QByteArray& path, const TEmbeddedLyrics& lyrics) {
    TagLib::FLAC::File file(path.constData(), false);
    if (!file.isValid())
        return false;
    // Passing true creates the Vorbis comment when the FLAC file has none.
    file.xiphComment(true)->addField(kXiphLyrics, tagText(lyrics.Lrc), true);
    return file.save();
}

bool saveMp4(const QByteArray& path, const TEmbeddedLyrics& lyrics) {
    TagLib::MP4::File file(path.constData(), false);
    if (!file.isValid() || !file.tag())
        return false;
    // setItem replaces any earlier "©lyr" item with a single string.
    file.tag()->setItem(kMp4Lyrics, TagLib::StringList(tagText(lyrics.Lrc)));
    return file.save();
}

// Returns the first LYRICS value, or empty when there is no comment, no such field, or no value.
QString xiphLyrics(const TagLib::Ogg::XiphComment* comment) {
    if (!comment)
        return {};
    const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
    const auto it = fields.find(kXiphLyrics);
    return it == fields.end() || it->second.isEmpty() ? QString() : textOf(it->second.front());
}

} // namespace

// The LRC text comes from the registered "lrc" output format with the caller's options. Without
// that format, Lrc stays empty while Plain and TimedLines are still filled.
TEmbeddedLyrics EmbeddedLyricsOf(const TTranscript& transcript, const TWriteOptions& options) {
    TEmbeddedLyrics lyrics;
    lyrics.Language = transcript.Language;
    if (const TOutputFormat* lrc = OutputFormatOfKey(u"lrc"))
        lyrics.Lrc = lrc->Write(transcript, options).join(QLatin1Char('\n'));
    QStringList plain;
    for (const TTranscriptSegment& segment : transcript.Segments) {
        // One line each, as the LRC output has them.
        const QString text =
            QString(segment.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        if (text.isEmpty())
            continue;
        plain.append(text);
        lyrics.TimedLines.append({segment.StartMs, text});
    }
    lyrics.Plain = plain.join(QLatin1Char('\n'));
    return lyrics;
}

QString ExtensionOf(const QString& path) {
    // Lowercased, so "Song.MP3" gives ".mp3".
    const QString suffix = QFileInfo(DisplayPathText(path)).suffix().toLower();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

std::optional<TLyricsTagKind> LyricsTagKindOf(const QByteArray& pathBytes) {
    const QString extension = ExtensionOf(DecodePathBytes(pathBytes));
    if (extension == QLatin1String(".mp3"))
        return TLyricsTagKind::Id3v2;
    if (extension == QLatin1String(".flac"))
        return TLyricsTagKind::Flac;
    if (extension == QLatin1String(".opus"))
        return TLyricsTagKind::OggOpus;
    if (extension == QLatin1String(".m4a") || extension == QLatin1String(".m4b") ||
        extension == QLatin1String(".mp4"))
        return TLyricsTagKind::Mp4;
    // Vorbis is tried before Opus. A stream that TagLib reads as neither falls through to nullopt.
    if (extension == QLatin1String(".ogg") || extension == QLatin1String(".oga")) {
        // An Ogg file holds Vorbis or Opus (or FLAC or Speex, not written here).
        if (TagLib::Ogg::Vorbis::File(pathBytes.constData(), false).isValid())
            return TLyricsTagKind::OggVorbis;
        if (TagLib::Ogg::Opus::File(pathBytes.constData(), false).isValid())
            return TLyricsTagKind::OggOpus;
    }
    return std::nullopt;
}

bool WriteLyricsTags(const QByteArray& pathBytes, TLyricsTagKind kind,
                     const TEmbeddedLyrics& lyrics, QString* problem) {
    // Every enum value has a case, so saved stays false only for a value outside the enum.
    bool saved = false;
    switch (kind) {
    case TLyricsTagKind::Id3v2:
        saved = saveMpeg(pathBytes, lyrics);
        break;
    case TLyricsTagKind::Flac:
        saved = saveFlac(pathBytes, lyrics);
        break;
    case TLyricsTagKind::OggVorbis:
        saved = saveXiph<TagLib::Ogg::Vorbis::File>(pathBytes, lyrics);
        break;
    case TLyricsTagKind::OggOpus:
        saved = saveXiph<TagLib::Ogg::Opus::File>(pathBytes, lyrics);
        break;
    case TLyricsTagKind::Mp4:
        saved = saveMp4(pathBytes, lyrics);
        break;
    }
    if (!saved)
        *problem = QStringLiteral("TagLib could not read the file's tags or save them");
    return saved;
}

QString ReadLyricsTag(const QByteArray& pathBytes, TLyricsTagKind kind) {
    switch (kind) {
    case TLyricsTagKind::Id3v2: {
        TagLib::MPEG::File file(pathBytes.constData(), false);
        if (!file.isValid() || !file.hasID3v2Tag())
            return {};
        const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameList("USLT");
        // For MP3 this is the USLT frame's text, the plain lines. The other layouts give back the
        // LRC text.
        return frames.isEmpty() ? QString() : textOf(frames.front()->toString());
    }
    case TLyricsTagKind::Flac: {
        TagLib::FLAC::File file(pathBytes.constData(), false);
        return file.isValid() ? xiphLyrics(file.xiphComment()) : QString();
    }
    case TLyricsTagKind::OggVorbis: {
        TagLib::Ogg::Vorbis::File file(pathBytes.constData(), false);
        return file.isValid() ? xiphLyrics(file.tag()) : QString();
    }
    case TLyricsTagKind::OggOpus: {
        TagLib::Ogg::Opus::File file(pathBytes.constData(), false);
        return file.isValid() ? xiphLyrics(file.tag()) : QString();
    }
    case TLyricsTagKind::Mp4: {
        TagLib::MP4::File file(pathBytes.constData(), false);
        if (!file.isValid() || !file.tag() || !file.tag()->contains(kMp4Lyrics))
            return {};
        const TagLib::StringList items = file.tag()->item(kMp4Lyrics).toStringList();
        return items.isEmpty() ? QString() : textOf(items.front());
    }
    }
    // Reached only for a kind outside the enum.
    return {};
}

QByteArray Id3LanguageOf(const QString& code) {
    // The code is looked up as any ISO 639 form. "de" maps to German, whose ISO 639-2/T code is
    // "deu". A code Qt does not know gives AnyLanguage, and both AnyLanguage and C are reported as
    // "XXX".
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639);
    const QString part2 = language == QLocale::AnyLanguage || language == QLocale::C
                              ? QString()
                              : QLocale::languageToCode(language, QLocale::ISO639Part2T);
    return part2.size() == 3 ? part2.toLatin1() : QByteArrayLiteral("XXX");
}
