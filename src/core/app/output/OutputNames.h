#pragma once
// The names a job's outputs take: the output base of a source, and the first free name, so that
// an output never replaces a file.

#include <QString>

// The file name of a path without its last extension: "a.b.mp3" -> "a.b", ".mp3" -> "".
// Only "/" separates folders here; a backslash or colon is an ordinary character of a name.
QString FileNameWithoutExtension(const QString& path);
// The folder part of a path without a trailing separator ("" for a bare name).
QString FolderOf(const QString& path);

// path when no file has that name, else the first free "name (n).ext" with n from 2 on. Only
// files count; a folder of the candidate's name does not make it taken.
QString UniqueFileName(const QString& path);
// "name (n).ext" in the folder of path; path itself for n below 2.
QString NumberedFileName(const QString& path, qint64 n);

// The output base of a job: folder + "/" + the source's file name without its extension.
QString OutputBase(const QString& folder, const QString& source);
