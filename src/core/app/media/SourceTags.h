#pragma once
// The title, artist and album a recording names in its own tags (ID3, Vorbis comments, MP4 items,
// RIFF INFO...), read with TagLib. Word-timed lyrics and JSON carry them, so a player shows the
// song's name beside its lyrics.

#include <QString>

struct TSourceTags {
    QString Title;
    QString Artist;
    QString Album;

    friend bool operator==(const TSourceTags&, const TSourceTags&) = default;
};

// The tags of a regular file (path as PathBytes.h keeps it), each trimmed; empty for a file that
// has none, that TagLib cannot read, or that is not a regular file (a pipe is never opened). Any
// thread; it reads only the file's tag blocks.
TSourceTags ReadSourceTags(const QString& path);
