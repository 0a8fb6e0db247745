// The hashing pipeline of the model download: whatever the pieces the bytes arrive in and whatever
// the pool, its SHA-1 is the one-shot SHA-1 of the whole; a cancel releases a producer at once;
// a pipeline destroyed with work in hand ends without hanging.

#include "TestEnvironment.h"
#include "core/models/HashPipeline.h"

#include <QCryptographicHash>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>

namespace {

constexpr qsizetype MiB = qsizetype(1) << 20;
// Bound for what must end at once; only a hang comes near it.
constexpr std::chrono::seconds HangLimit{20};

// Bytes without a period, so that a block handed over twice, dropped or out of order changes the
// digest.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

QString oneShot(QByteArrayView bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Feeds bytes in pieces of `chunk`; false when a piece was refused.
bool feed(THashPipeline& pipeline, QByteArrayView bytes, qsizetype chunk) {
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        if (!pipeline.addData(bytes.sliced(at, std::min(chunk, bytes.size() - at))))
            return false;
    return true;
}

} // namespace

class TestHashPipeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void digestIsTheOneShotDigest_data() {
        QTest::addColumn<qsizetype>("total");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<qsizetype>("blockSize");
        QTest::addColumn<int>("blockCount");
        const qsizetype total = 5 * MiB + 123;
        const qsizetype block = THashPipeline::DefaultBlockSize;
        const int count = THashPipeline::DefaultBlockCount;
        QTest::newRow("1 byte") << total << qsizetype(1) << block << count;
        QTest::newRow("7 bytes") << total << qsizetype(7) << block << count;
        QTest::newRow("4 KiB - 1") << total << qsizetype(4095) << block << count;
        QTest::newRow("16 KiB, a TLS record") << total << qsizetype(16384) << block << count;
        QTest::newRow("block - 1") << total << block - 1 << block << count;
        QTest::newRow("one block") << total << block << block << count;
        QTest::newRow("block + 1") << total << block + 1 << block << count;
        QTest::newRow("3 MiB + 5") << total << 3 * MiB + 5 << block << count;
        QTest::newRow("all at once") << total << total << block << count;
        // A pool the producer keeps waiting for.
        QTest::newRow("one 4 KiB block") << total << qsizetype(16384) << qsizetype(4096) << 1;
        QTest::newRow("1-byte blocks")
            << qsizetype(64 * 1024 + 3) << qsizetype(100) << qsizetype(1) << 2;
        QTest::newRow("less than a block") << qsizetype(1000) << qsizetype(10) << block << count;
    }
    void digestIsTheOneShotDigest() {
        QFETCH(qsizetype, total);
        QFETCH(qsizetype, chunk);
        QFETCH(qsizetype, blockSize);
        QFETCH(int, blockCount);
        const QByteArray bytes = noise(total, quint32(chunk));
        THashPipeline pipeline(blockSize, blockCount);
        // A digest in between covers what came so far, and the stream goes on after it.
        const qsizetype half = total / 2;
        QVERIFY(feed(pipeline, QByteArrayView(bytes).first(half), chunk));
        QCOMPARE(pipeline.hex(), oneShot(QByteArrayView(bytes).first(half)));
        QVERIFY(feed(pipeline, QByteArrayView(bytes).sliced(half), chunk));
        QCOMPARE(pipeline.hex(), oneShot(bytes));
        QCOMPARE(pipeline.hex(), oneShot(bytes));
    }

    // The speaker models are published with SHA-256 sums: the same pipeline computes those.
    void sha256IsTheOneShotDigest_data() {
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<qsizetype>("blockSize");
        QTest::newRow("7 bytes, default blocks") << qsizetype(7) << THashPipeline::DefaultBlockSize;
        QTest::newRow("16 KiB, 4 KiB blocks") << qsizetype(16384) << qsizetype(4096);
        QTest::newRow("all at once") << qsizetype(3 * MiB) << THashPipeline::DefaultBlockSize;
    }
    void sha256IsTheOneShotDigest() {
        QFETCH(qsizetype, chunk);
        QFETCH(qsizetype, blockSize);
        const QByteArray bytes = noise(3 * MiB + 11, quint32(chunk));
        THashPipeline pipeline(blockSize, 2, THashKind::Sha256);
        QVERIFY(feed(pipeline, bytes, chunk));
        QCOMPARE(pipeline.hex(), QString::fromLatin1(
                                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        pipeline.reset();
        QCOMPARE(pipeline.hex(), QString::fromLatin1(QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex()));
    }

    void nothingAddedIsTheEmptyDigest() {
        THashPipeline pipeline;
        QCOMPARE(pipeline.hex(), oneShot({}));
        QVERIFY(pipeline.addData({}));
        QCOMPARE(pipeline.hex(), oneShot({}));
    }

    void resetForgetsQueuedAndHashedBytes() {
        // Several blocks still queued and one partly filled when the reset comes.
        THashPipeline pipeline(64 * 1024, 64);
        QVERIFY(pipeline.addData(noise(3 * MiB + 17, 1)));
        pipeline.reset();
        const QByteArray fresh = noise(MiB + 5, 2);
        QVERIFY(feed(pipeline, fresh, 16384));
        QCOMPARE(pipeline.hex(), oneShot(fresh));
        // And after a digest was taken.
        pipeline.reset();
        QCOMPARE(pipeline.hex(), oneShot({}));
    }

    void cancelReleasesAWaitingProducer() {
        // One small block: the producer waits for the worker at nearly every piece.
        THashPipeline pipeline(4096, 1);
        const QByteArray piece = noise(16384, 3);
        std::atomic<qint64> accepted{0};
        auto producer = std::async(std::launch::async, [&] {
            while (pipeline.addData(piece))
                ++accepted;
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted.load() > 100, 20000);
        pipeline.cancel();
        QCOMPARE(producer.wait_for(HangLimit), std::future_status::ready);
        QVERIFY(pipeline.cancelled());
        // The test thread is the producer now: everything refuses at once.
        QVERIFY(!pipeline.addData(piece));
        QCOMPARE(pipeline.hex(), QString());
    }

    void cancelEndsAWaitForTheDigest() {
        THashPipeline pipeline(MiB, 32);
        QVERIFY(pipeline.addData(noise(32 * MiB, 4)));
        pipeline.cancel();
        QCOMPARE(pipeline.hex(), QString());
        pipeline.reset();
        QVERIFY(!pipeline.addData(noise(10, 5)));
    }

    void destroyedWhileBusy_data() {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("queue full") << false;
        QTest::newRow("cancelled first") << true;
    }
    void destroyedWhileBusy() {
        QFETCH(bool, cancelFirst);
        const QByteArray bytes = noise(16 * MiB, 6);
        auto ended = std::async(std::launch::async, [&] {
            THashPipeline pipeline(MiB, 16);
            pipeline.addData(bytes);
            if (cancelFirst)
                pipeline.cancel();
        });
        QCOMPARE(ended.wait_for(HangLimit), std::future_status::ready);
    }

    void neverFedStartsNoWork() {
        // Created and destroyed unused, as in every download without a published sum.
        auto ended = std::async(std::launch::async, [] {
            THashPipeline pipeline;
            pipeline.reset();
        });
        QCOMPARE(ended.wait_for(HangLimit), std::future_status::ready);
    }
};

VELTRINO_TEST_CORE_MAIN(TestHashPipeline)
#include "test_hashpipeline.moc"
