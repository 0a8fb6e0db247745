/*
 * Turns the raw command-line bytes into cleaned paths for the job list. The start folder is read
 * with getcwd so its name is decoded from bytes the same way as the arguments.
 */
#include "core/app/media/LaunchArguments.h"

#include "core/platform/PathBytes.h"

#include <QDir>

#include <cerrno>
#include <vector>

#include <unistd.h>

QStringList LaunchPaths(const QList<QByteArray>& arguments, const QString& currentFolder) {
    QStringList paths;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // The whole argument goes to LocalPathsOfUriList, and every path it returns is added at
        // this point in the order.
        if (argument.startsWith("file://")) {
            paths += LocalPathsOfUriList(argument);
            continue;
        }
        const QString path = DecodePathBytes(argument);
        // "./song.mp3" and "../album" name the same rows a drop of those files would add.
        paths.append(QDir::cleanPath(
            QDir::isAbsolutePath(path) ? path : currentFolder + QLatin1Char('/') + path));
    }
    return paths;
}

QList<QByteArray> ArgumentBytes(int argc, const char* const* argv) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString CurrentFolderText() {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // until the name fits; any other error falls back to QDir::currentPath.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    return DecodePathBytes(buffer.data());
}
