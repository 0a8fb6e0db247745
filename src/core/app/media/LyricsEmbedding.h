#pragma once
// Lyrics written into the user's own audio file, without ever risking it. The file is never
// changed in place: a copy is written beside it (same folder, so the same file system), the copy
// is tagged (LyricsTags.h), its audio stream is checked against the original's (ffmpeg hashes
// the stream's packets, which tags do not touch), and only then does the copy take the
// original's name in one rename, with the original's permissions. Whatever fails on the way,
// the copy is removed and the original stays byte for byte as it was; the outcome says why.

#include "core/app/media/LyricsTags.h"

#include <QString>

#include <functional>

// The points between the steps, for tests that make a step fail (remove the file, fill the disk).
enum class TEmbedStage {
    Checked,       // the file was found writable and its audio hashed
    CopyWritten,   // the copy is complete
    CopyTagged,    // the copy holds the lyrics
    BeforeReplace, // the copy's audio checked; the rename comes next
};

struct TEmbedRequest {
    QString Path; // the user's file, as PathBytes.h keeps names
    TEmbeddedLyrics Lyrics;
    // The ffmpeg that hashes the audio; empty: found on the search path.
    QString Ffmpeg;
    // How long one hashing may take before it is given up.
    int HashTimeoutMs = 120000;
    // Asked between the steps and while ffmpeg runs: true gives up (the original untouched).
    std::function<bool()> Stopped;
    // Called at each stage, on the thread that embeds; for tests.
    std::function<void(TEmbedStage)> AtStage;
};

struct TEmbedOutcome {
    enum TKind {
        Embedded,     // the file holds the lyrics now
        NotAttempted, // a format TagLib does not write here, a read-only file or folder...
        Failed,       // a step failed; the original is untouched
    };
    TKind Kind = NotAttempted;
    QString Note; // one sentence for the row's note and the report

    bool Ok() const { return Kind == Embedded; }
};

// The whole procedure; blocks until done. Any thread (the engine runs it on a thread of its
// own): it touches no object but its own.
TEmbedOutcome EmbedLyricsInFile(const TEmbedRequest& request);

// The MD5 of the file's audio streams' packets as ffmpeg copies them ("-map 0:a -c copy -f md5"),
// e.g. "MD5=9e10...". Empty, and why, when it cannot be had.
QString AudioStreamHash(const QString& path, const QString& ffmpeg, int timeoutMs,
                        const std::function<bool()>& stopped, QString* problem);
