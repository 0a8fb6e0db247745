#pragma once
// Writing an output under its final name without ever replacing a file that exists.

#include <QByteArray>
#include <QString>

// Size of the file from its directory entry, -1 when there is none.
qint64 FileSizeOf(const QString& path);

// Whether the folder of finalPath takes the temporary file WriteNewFile starts with (created and
// removed again); the reason in error when it does not.
bool CanCreateFileBeside(const QString& finalPath, QString* error);

// Writes bytes under finalPath, or, when something has taken that name meanwhile, under the first
// free name of basePath's numbering ("name (n).ext", never nested). The bytes go to a temporary
// file in the same folder first and are moved into place without replacing anything, so a crash
// never leaves a partial file under a final name. Where the file system can neither rename without
// replacing nor link, the final name is created exclusively and written, and removed again when
// that write fails. The bytes are forced to the disk before they take the final name, so a loss
// the file system reports only then (NFS, a full quota) fails the write instead of leaving a
// truncated output. Returns the path written; on failure returns empty and sets error.
QString WriteNewFile(const QString& finalPath, const QString& basePath, const QByteArray& bytes,
                     QString* error);

// Tests: the no-replace rename and the hard link fail as on file systems that have neither, so
// the exclusive creation of the final name is used.
void setNoReplaceMoveUnsupportedForTests(bool unsupported);
