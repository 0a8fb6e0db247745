/*
 * Reports free memory, free disk space and the processor's name from the kernel's /proc text files
 * and statvfs. Reading and parsing are kept apart, so the parsers accept any bytes. A file that
 * cannot be opened yields empty bytes, which each parser treats as absent: nullopt for memory,
 * "Unknown CPU" for the processor.
 */
#include "core/platform/SystemInfo.h"

#include "core/platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace platform {

namespace {

QByteArray readProcFile(const char* path) {
    // /proc files report a size of 0, so they are read to their end rather than by size.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}


} // namespace

std::optional<qint64> parseMemAvailable(const QByteArray& meminfo) {
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // 13 is the length of "MemAvailable:". For example, "MemAvailable:    2000 kB" gives 2000
        // × 1024 = 2048000 bytes.
        QByteArray rest = line.mid(13).trimmed();
        qint64 factor = 1;
        if (rest.endsWith(" kB")) {
            factor = 1024;
            rest.chop(3);
        }
        bool ok = false;
        const qint64 value = rest.trimmed().toLongLong(&ok);
        // Only the first MemAvailable line counts: a malformed or negative value gives nullopt
        // without searching further.
        if (!ok || value < 0)
            return std::nullopt;
        return value * factor;
    }
    return std::nullopt;
}

QString parseCpuModelName(const QByteArray& cpuinfo) {
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        const QString name = TrimmedOfControls(QString::fromUtf8(line.mid(colon + 1)));
        // An empty name is passed over, so a later processor's line can still supply one.
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Unknown CPU");
}

std::optional<qint64> availablePhysicalMemory() {
    return parseMemAvailable(readProcFile("/proc/meminfo"));
}

std::optional<qint64> availableDiskSpace(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // The output folder may not exist yet; its nearest existing ancestor is on the same volume.
    QString folder = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).path();
        // Only a path whose root does not exist reaches a parent equal to itself; it has no volume
        // to ask.
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
    struct statvfs st {};
    if (statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

QString processorName() {
    return parseCpuModelName(readProcFile("/proc/cpuinfo"));
}

} // namespace platform
