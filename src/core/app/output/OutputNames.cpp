/*
 * Paths are cut by hand at the last "/" and the last dot, so only those characters separate. The
 * free-name search asks the file system and counts only entries that are not folders.
 */
#include "core/app/output/OutputNames.h"

#include <QFileInfo>

QString FileNameWithoutExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

namespace {
bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
} // namespace

// Below 2 the path comes back as it is; "/d/a.b.srt" with 3 gives "/d/a.b (3).srt", and a name
// without a dot just gets " (3)".
QString NumberedFileName(const QString& path, qint64 n) {
    if (n < 2)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    return path.left(slash + 1) + FileNameWithoutExtension(path) + QStringLiteral(" (") +
           QString::number(n) + QLatin1Char(')') + ext;
}

QString UniqueFileName(const QString& path) {
    QString candidate = path;
    // No bound: the loop stops at the first candidate that is missing or a folder.
    for (qint64 n = 2; isFile(candidate); ++n)
        candidate = NumberedFileName(path, n);
    return candidate;
}

QString OutputBase(const QString& folder, const QString& source) {
    return folder + QLatin1Char('/') + FileNameWithoutExtension(source);
}
