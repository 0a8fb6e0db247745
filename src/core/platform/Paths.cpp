#include "core/platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString withTrailingSeparator(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

namespace {
QString programFolderOverride;
}

QString programFolder() {
    if (!programFolderOverride.isEmpty())
        return withTrailingSeparator(programFolderOverride);
    return withTrailingSeparator(QCoreApplication::applicationDirPath());
}

void setProgramFolderForTests(const QString& folder) {
    programFolderOverride = folder;
}

QString appDataFolder() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString desktopFolder() {
    // As the user would type it: no separator at the end.
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

namespace {

// Why path is not a real folder of ours that nobody else can write into; empty when it is.
QString privateFolderProblem(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return qt_error_string(errno);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != geteuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("others may use it (mode %1)")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// Makes the folder when missing; why it cannot be used, empty when it can.
QString ensurePrivate(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return qt_error_string(errno);
    return privateFolderProblem(native);
}

// The folder made for this process in place of a taken per-user folder, and what was said about
// it. Guarded: the work folder may be asked for from more than one thread.
struct TSubstitute {
    QString Usual;  // the per-user folder it stands in for
    QString Folder; // with a trailing separator
    QString Note;
};
std::mutex substituteLock;
TSubstitute substitute;

// Called with substituteLock held.
QString substituteFor(const QString& usual, const QString& problem) {
    if (substitute.Usual == usual && !substitute.Folder.isEmpty() &&
        privateFolderProblem(QFile::encodeName(substitute.Folder)).isEmpty())
        return substitute.Folder;
    QByteArray pattern = QFile::encodeName(usual) + "-XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody could have taken before.
    if (mkdtemp(pattern.data()) == nullptr) {
        substitute = {usual, QString(),
                      QStringLiteral("%1 cannot be used: %2; no private folder "
                                     "could be made beside it either: %3.")
                          .arg(usual, problem, qt_error_string(errno))};
        return {};
    }
    const QString folder = QFile::decodeName(pattern);
    substitute = {usual, withTrailingSeparator(folder),
                  QStringLiteral("%1 cannot be used: %2; the private folder %3 is used instead.")
                      .arg(usual, problem, folder)};
    return substitute.Folder;
}

} // namespace

QString privateTempFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const std::lock_guard guard(substituteLock);
    if (!runtime.isEmpty() && privateFolderProblem(runtime).isEmpty()) {
        substitute.Note.clear();
        return withTrailingSeparator(QFile::decodeName(runtime));
    }
    // A TMPDIR that names no folder gives no temporary path at all: the system's folder then.
    QString temp = QDir::tempPath();
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    const QString perUser = temp + QStringLiteral("/veltrino-") + QString::number(geteuid());
    const QString problem = ensurePrivate(perUser);
    if (problem.isEmpty()) {
        substitute.Note.clear();
        return withTrailingSeparator(perUser);
    }
    return substituteFor(perUser, problem);
}

QString privateTempFolderNote() {
    const std::lock_guard guard(substituteLock);
    return substitute.Note;
}

void removeSubstitutePrivateFolder() {
    const std::lock_guard guard(substituteLock);
    if (!substitute.Folder.isEmpty() &&
        rmdir(QFile::encodeName(substitute.Folder).constData()) == 0)
        substitute.Folder.clear();
}

} // namespace platform
