#pragma once
// The unsynced lyrics a recording carries in its own tags (ID3 USLT, Vorbis LYRICS or
// UNSYNCEDLYRICS, MP4 ©lyr), read with ffprobe, which comes with the ffmpeg package the media
// decoding uses already. Tags are only read here, never written.

#include <QByteArray>
#include <QString>

#include <optional>

// The ffprobe program on the search path, or "" when there is none.
QString FindFfprobe();

// ffprobe's command line for the tags of the file and of its streams, as one JSON document on
// its standard output. The input is named with the "file:" protocol, so that any name is a local
// file.
QString LyricsTagCommandLine(const QString& ffprobe, const QString& input);

// The lyrics in ffprobe's answer: the file's tags first, then each stream's; a key "lyrics",
// "lyrics-<language>" (ID3's USLT as ffmpeg names it), "unsyncedlyrics" or "unsynced lyrics" in
// any letter case. Nothing when there is none, or it holds blanks only, or the answer is no JSON.
std::optional<QString> LyricsOfProbeAnswer(const QByteArray& json);
