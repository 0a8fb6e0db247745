#pragma once
// Lyrics written into a recording's own tags with TagLib, for players that read lyrics only from
// there: MP3 ID3v2 USLT (the text) and SYLT (each line's time in milliseconds), FLAC, Ogg Vorbis
// and Opus Vorbis comment LYRICS (the LRC text), MP4/M4A "©lyr" (the LRC text). These functions
// change the file they are given; LyricsEmbedding.h makes sure that is a copy, never the
// user's file.

#include "core/app/output/OutputFormats.h"
#include "core/app/output/Transcript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The tag layouts lyrics can be written in.
enum class TLyricsTagKind { Id3v2, Flac, OggVorbis, OggOpus, Mp4 };

// The lyrics in every form a tag takes them.
struct TEmbeddedLyrics {
    QString Lrc;                                  // the LRC output's text, lines joined with LF
    QString Plain;                                // the lines without times, joined with LF
    QList<std::pair<qint64, QString>> TimedLines; // each line's start (ms) and its text
    QString Language; // the recognized language's code ("de"), "" when not known
};

// The lyrics of a transcript, laid out as the LRC output is with these options.
TEmbeddedLyrics EmbeddedLyricsOf(const TTranscript& transcript, const TWriteOptions& options);

// The layout for a file, judged by its extension (".mp3", ".flac", ".ogg"/".oga" (Vorbis or
// Opus, by the stream), ".opus", ".m4a"/".m4b"/".mp4"); nothing for a format not written here.
// pathBytes: the file's name as bytes; the file is read only for Ogg.
std::optional<TLyricsTagKind> LyricsTagKindOf(const QByteArray& pathBytes);
// The extension as the user sees it (".wav"), for a note; "" without one.
QString ExtensionOf(const QString& path);

// Writes the lyrics into the file's tags, replacing lyrics it held; true when TagLib saved them,
// else false and why.
bool WriteLyricsTags(const QByteArray& pathBytes, TLyricsTagKind kind,
                     const TEmbeddedLyrics& lyrics, QString* problem);
// The lyrics the file's tags hold, as written by WriteLyricsTags (USLT for MP3); "" when none.
// For checking a written copy.
QString ReadLyricsTag(const QByteArray& pathBytes, TLyricsTagKind kind);

// The ISO 639-2 code ID3 names a language with ("deu" for "de"); "XXX" when not known.
QByteArray Id3LanguageOf(const QString& code);
