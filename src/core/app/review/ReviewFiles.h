#pragma once
// The files of a review: finding a transcript for a media file and the media file of a
// transcript, reading the lines from the richest of a job's outputs, and writing them back.
//
// Save writes each file from the edited lines through its format's writer, in the encoding the
// file had, replacing it in one step (a temporary file beside it, then one rename over it): the
// user asked for the file to be replaced. Export writes a format under a free name and never
// replaces anything. Either way the lines are written as the user sees them: one cue or lyric line
// per line of the review, with its own times.

#include "core/app/output/OutputFormats.h"
#include "core/app/output/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a file was when it was read or written, to tell whether something else changed it since.
struct TFileStamp {
    qint64 Size = -1; // -1: no such file
    qint64 ModifiedMs = 0;
    QByteArray Sha1;

    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
TFileStamp StampOfFile(const QString& path);

struct TReviewFile {
    QString Path;
    const TOutputFormat* Format = nullptr;
    TOutputEncoding Encoding = TOutputEncoding::Utf8Bom;
    bool WordTimed = false; // lyrics with the time of every word
    TFileStamp Stamp;       // as read or last written
};

struct TReviewSource {
    QString Title;            // the name the window shows: the first file's
    QString Audio;            // the media file to play; "" when there is none
    QList<TReviewFile> Files; // what Save writes
    TTranscript Transcript;   // the lines, read from the richest file
    QString ReadFrom;         // which file that was
    QStringList Problems;     // files that could not be read; they are left as they are
};

// Reads the files and keeps those that can be read; the lines come from the richest of them
// (word times before end times before start times before text alone). Nothing, and what went
// wrong with each file (naming the line), when none can be read.
std::optional<TReviewSource> OpenReviewFiles(const QStringList& files, const QString& audio,
                                             QString* problem);

// Whether a path names a file of a readable format, by its extension.
bool IsTranscriptFile(const QString& path);
// The readable formats as a file dialog pattern: "*.lrc;*.srt;*.vtt;*.txt".
QString TranscriptFilePattern();
// The timed transcripts beside a media file that share its name: "song.mp3" -> song.lrc,
// song.srt... in the order of the format table. Plain text keeps no times and may be anything
// of that name: it is left out.
QStringList TranscriptFilesBeside(const QString& mediaPath);
// The media file beside a transcript that shares its name; "" when there is none.
QString MediaFileBeside(const QString& transcriptPath);

// The encoding a file's bytes are in: UTF-8 with its mark, UTF-8, else the locale's encoding.
TOutputEncoding EncodingOfBytes(const QByteArray& bytes);
// The options that write the lines as they stand.
TWriteOptions ReviewWriteOptions(bool wordTimed);
// A file's bytes from the lines.
QByteArray ReviewFileBytes(const TTranscript& transcript, const TOutputFormat& format,
                           TOutputEncoding encoding, bool wordTimed);

// The files changed on disk (or gone) since they were read or last written.
QStringList ChangedOnDisk(const QList<TReviewFile>& files);
// Writes every file from the lines, each replaced in one step, and takes their new stamps. Stops
// at the first that fails, with the reason; the ones before it are written.
bool SaveReviewFiles(const TTranscript& transcript, QList<TReviewFile>& files, QString* error);
// Writes the lines in a format under the first free name of basePath + the format's extension;
// the path written, or "" and the reason.
QString ExportReviewFile(const TTranscript& transcript, const TOutputFormat& format,
                         const QString& basePath, TOutputEncoding encoding, QString* error);
