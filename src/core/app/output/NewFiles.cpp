#include "core/app/output/NewFiles.h"

#include "core/app/output/OutputNames.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 FileSizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

namespace {

bool noReplaceMoveUnsupported = false; // tests: as on a file system without either call

enum class TPlaced { Done, Taken, Unsupported, Failed };

// Forces the file's bytes out to the disk. Some file systems (NFS, a full quota, a thin volume,
// a failing disk) take a write into their cache and report its loss only here. False, with errno
// set, when the bytes are lost; a file that cannot be synced at all has nothing to report.
bool syncedToDisk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// Moves from into to unless to exists. Unsupported when the file system has neither a
// no-replace rename nor hard links (vfat, exFAT, some network and FUSE mounts).
TPlaced moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    errno = EINVAL;
    if (!noReplaceMoveUnsupported &&
        renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return TPlaced::Done;
    if (errno == EEXIST)
        return TPlaced::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return TPlaced::Failed;
    // File systems without the flag: a hard link fails the same way on an existing name.
    errno = EPERM;
    if (!noReplaceMoveUnsupported && link(from.constData(), to.constData()) == 0) {
        unlink(from.constData());
        return TPlaced::Done;
    }
    if (errno == EEXIST)
        return TPlaced::Taken;
    return errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
                   errno == EMLINK
               ? TPlaced::Unsupported
               : TPlaced::Failed;
}

// The last way that still never replaces a file: the final name is created exclusively and the
// bytes written into it; a write that fails takes the half-written file away again. errno holds
// the reason of a failure.
TPlaced createExclusively(const QByteArray& to, const QByteArray& bytes) {
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? TPlaced::Taken : TPlaced::Failed;
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ok = ok && syncedToDisk(fd);
    int reason = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(to.constData());
        errno = reason != 0 ? reason : EIO;
        return TPlaced::Failed;
    }
    return TPlaced::Done;
}

// The process's file-creation mask, read without changing it: umask() would change it for every
// thread while it is being read.
mode_t creationMask() {
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return static_cast<mode_t>(value);
                }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// The temporary name must stay a legal name where the final one is, so only the beginning of the
// final name goes into it.
constexpr qsizetype TempStemLength = 32;

// The temporary file beside finalPath that the bytes go to first.
QString temporaryTemplate(const QString& finalPath) {
    const QString folder = FolderOf(finalPath);
    return (folder.isEmpty() ? QStringLiteral(".") : folder) + QLatin1Char('/') + QLatin1Char('.') +
           FileNameWithoutExtension(finalPath).left(TempStemLength) +
           QStringLiteral(".XXXXXX.part");
}

} // namespace

bool CanCreateFileBeside(const QString& finalPath, QString* error) {
    QTemporaryFile probe(temporaryTemplate(finalPath));
    if (probe.open())
        return true;
    if (error)
        *error = probe.errorString();
    return false;
}

QString WriteNewFile(const QString& finalPath, const QString& basePath, const QByteArray& bytes,
                     QString* error) {
    QTemporaryFile temp(temporaryTemplate(finalPath));
    if (!temp.open()) {
        if (error)
            *error = temp.errorString();
        return {};
    }
    if (temp.write(bytes) != bytes.size() || !temp.flush()) {
        if (error)
            *error = temp.errorString();
        return {};
    }
    // A temporary file is the owner's alone; the output is an ordinary file, readable by whoever
    // a file made here would be readable by (a media server, another account).
    ::fchmod(temp.handle(), 0666 & ~creationMask());
    // Before the name is taken: an output whose bytes are lost must fail, not end "OK" truncated.
    if (!syncedToDisk(temp.handle())) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    // QTemporaryFile keeps its descriptor open past close(); whatever close() flushes is checked.
    temp.close();
    if (temp.error() != QFileDevice::NoError) {
        if (error)
            *error = temp.errorString();
        return {};
    }
    const QByteArray from = QFile::encodeName(temp.fileName());
    bool moveUnsupported = false;
    // Something may have taken the name since the job started: the next free number is taken,
    // and the bound only guards against a competitor creating names as fast as we try them.
    for (qint64 n = 0; n < 100000; ++n) {
        const QString target = n == 0 ? finalPath : NumberedFileName(basePath, n);
        const QByteArray to = QFile::encodeName(target);
        TPlaced placed = moveUnsupported ? TPlaced::Unsupported : moveWithoutReplacing(from, to);
        if (placed == TPlaced::Unsupported) {
            moveUnsupported = true;
            placed = createExclusively(to, bytes);
        }
        if (placed == TPlaced::Done) {
            // Moved: the temporary name is gone. Written anew: the temporary file is removed.
            temp.setAutoRemove(moveUnsupported);
            return target;
        }
        if (placed == TPlaced::Failed) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("no free file name");
    return {};
}

void setNoReplaceMoveUnsupportedForTests(bool unsupported) {
    noReplaceMoveUnsupported = unsupported;
}
