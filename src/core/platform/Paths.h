#pragma once
// Well-known folders. Folder paths come back with a trailing separator.

#include <QString>

namespace platform {

// The folder of the running executable.
QString programFolder();
// Tests point the program folder at a temporary copy; an empty path restores the real one.
void setProgramFolderForTests(const QString& folder);
// The per-user application-data folder (no trailing separator, as the callers append to it).
QString appDataFolder();
// The user's desktop folder.
QString desktopFolder();
// A folder private to this user for temporary work: the runtime folder when the session has one,
// else the temporary folder with a per-user name ("veltrino-<uid>"), created with mode 0700 when
// missing. When that name is taken (a link, not a folder, owned by someone else or open to
// others: another local user may have made it first), a fresh private folder beside it
// ("veltrino-<uid>-XXXXXX", made by mkdtemp) serves this process instead, and
// privateTempFolderNote() says why. Empty when not even that could be made.
QString privateTempFolder();
// Why the last privateTempFolder() did not give the usual folder, naming the folder refused, the
// reason and the folder used instead (or why none could be made); empty when it gave the usual
// one. For messages.
QString privateTempFolderNote();
// Removes the folder privateTempFolder() made for this process in place of a taken one, when it
// is empty; nothing else.
void removeSubstitutePrivateFolder();

// Appends the separator when missing.
QString withTrailingSeparator(const QString& path);

} // namespace platform
