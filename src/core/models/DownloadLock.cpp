#include "core/models/DownloadLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/stat.h>

TDownloadLock::TDownloadLock(const QString& fileName, std::chrono::milliseconds refreshEvery)
    : FFileName(fileName), FRefreshEvery(refreshEvery), FLock(fileName) {
    // Qt's own age limit would also take the lock of a long download running on this machine;
    // a lock here is stale only when its process has gone, which QLockFile checks by itself.
    FLock.setStaleLockTime(0);
}

bool TDownloadLock::ReadOwner(QString* owner, bool* otherMachine) const {
    // QLockFile writes: process number, program name, host name, machine id, boot id.
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines[0].isEmpty())
        return false;
    const QString host = QString::fromUtf8(lines[2]);
    const QByteArray machine = lines.value(3);
    *otherMachine = !machine.isEmpty() ? machine != QSysInfo::machineUniqueId()
                                       : host != QSysInfo::machineHostName();
    *owner = QStringLiteral("process %1 on %2")
                 .arg(QString::fromUtf8(lines[0]), host.isEmpty() ? QStringLiteral("?") : host);
    return true;
}

bool TDownloadLock::TryLock() {
    FProblem.clear();
    if (FLock.tryLock(0)) {
        FSinceRefresh.start();
        return true;
    }
    if (FLock.error() != QLockFile::LockFailedError) {
        // No lock could be made at all (a read-only folder): the download itself will say why.
        return true;
    }
    QString owner;
    bool otherMachine = false;
    bool known = ReadOwner(&owner, &otherMachine);
    const QDateTime touched = QFileInfo(FFileName).lastModified();
    const qint64 ageMs = touched.isValid() ? touched.msecsTo(QDateTime::currentDateTime()) : 0;
    if (known && otherMachine &&
        ageMs > std::chrono::duration_cast<std::chrono::milliseconds>(StaleAfter).count()) {
        // Its program cannot be asked from here, and a running one would have refreshed it. Two
        // machines judging the same lock within the same few milliseconds could both take it
        // over; an hour-old lock makes that a rare meeting.
        FLock.removeStaleLockFile();
        if (FLock.tryLock(0)) {
            FSinceRefresh.start();
            return true;
        }
        known = ReadOwner(&owner, &otherMachine);
    }
    FProblem =
        QStringLiteral("The lock file %1 is held by %2, last refreshed %3; delete it if no "
                       "download is running there.")
            .arg(QDir::toNativeSeparators(FFileName),
                 known ? owner : QStringLiteral("another program"), touched.toString(Qt::ISODate));
    return false;
}

void TDownloadLock::Refresh() {
    if (!FSinceRefresh.isValid() || FSinceRefresh.elapsed() < FRefreshEvery.count())
        return;
    FSinceRefresh.restart();
    // Now as its modification time; the contents stay.
    ::utimensat(AT_FDCWD, QFile::encodeName(FFileName).constData(), nullptr, 0);
}
