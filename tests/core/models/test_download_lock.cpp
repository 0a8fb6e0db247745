// The lock beside a model's part: refreshed while a download runs, so that another machine
// sharing the folder does not take a running download's lock for an abandoned one.
#include "TestEnvironment.h"
#include "core/models/DownloadLock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

class TestDownloadLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aHeldLockIsRefreshedAndReleased() {
        using namespace std::chrono_literals;
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("ggml-small.bin.part.lock"));
        const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 3600);
        {
            TDownloadLock lock(name, 0ms);
            QVERIFY(lock.TryLock());
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
            file.close();
            lock.Refresh();
            const QDateTime touched = QFileInfo(name).lastModified();
            QVERIFY2(touched.secsTo(QDateTime::currentDateTime()) < 60,
                     qPrintable(touched.toString(Qt::ISODate)));
            // A second holder in this very process is refused and told where the lock is.
            TDownloadLock second(name);
            QVERIFY(!second.TryLock());
            QVERIFY2(second.Problem().contains(name), qPrintable(second.Problem()));
        }
        QVERIFY(!QFile::exists(name));

        // Between refreshes the lock's time stays as it is.
        TDownloadLock lock(name);
        QVERIFY(lock.TryLock());
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        lock.Refresh();
        QCOMPARE(QFileInfo(name).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }
};

VELTRINO_TEST_CORE_MAIN(TestDownloadLock)
#include "test_download_lock.moc"
