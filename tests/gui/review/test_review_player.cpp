// The real player, on Qt Multimedia, where this machine has a sound output; where it has none the
// player must say so instead of hanging, and the playing part is skipped with the reason.

#include "GeneratedAudio.h"
#include "TestEnvironment.h"
#include "gui/platform/QtAudioPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot is one QtTest case, and both drive the real QtAudioPlayer rather than the fake
// player the other review tests use.
class TestReviewPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The device check comes only after the wait, because without an output the player is expected
    // to answer load() with failed rather than ready; so either signal ends the 20-second wait.
    void playsAGeneratedFile() {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(testenv::writeFile(wav, ToneWav(3.0)));
        platform::QtAudioPlayer player;
        QSignalSpy ready(&player, &platform::IAudioPlayer::ready);
        QSignalSpy failed(&player, &platform::IAudioPlayer::failed);
        player.load(wav);
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 20000);
        if (QMediaDevices::audioOutputs().isEmpty()) {
            // Exactly one failure, carrying this exact text, is what shows the player reported the
            // missing device instead of hanging.
            QCOMPARE(failed.size(), qsizetype(1));
            QCOMPARE(failed.first().first().toString(),
                     QStringLiteral("this computer has no sound output"));
            QSKIP("this machine has no sound output: the real player cannot be heard here");
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        // The first argument of ready is read as the length in milliseconds: the three-second tone
        // must report within 100 of 3000, so 2950 or 3099 passes and 3100 fails.
        QVERIFY(std::abs(ready.first().first().toLongLong() - 3000) < 100);
        player.setRate(2.0);
        QCOMPARE(player.rate(), 2.0);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 10000);
        // A position past 200 ms proves the sound really advances, not only that the playing flag
        // was set.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 200, 10000);
        player.pause();
        QTRY_VERIFY(!player.isPlaying());
        player.setPosition(1500);
        // The seek may land after the call returns, so the position is polled until it reads 1500.
        QTRY_COMPARE(player.position(), qint64(1500));
    }

    void aFileThatIsNoSoundFails() {
        // Without an output every load fails with the no-sound-output message, so the check below
        // would pass for the wrong reason.
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("this machine has no sound output: the real player cannot be asked here");
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("fake.mp3"));
        QVERIFY(testenv::writeFile(fake, "this is not a sound at all"));
        platform::QtAudioPlayer player;
        QSignalSpy failed(&player, &platform::IAudioPlayer::failed);
        player.load(fake);
        QVERIFY(failed.wait(20000));
        // Any non-empty reason is accepted, since its wording comes from the media backend.
        QVERIFY(!failed.first().first().toString().isEmpty());
    }
};

VELTRINO_TEST_MAIN(TestReviewPlayer)
#include "test_review_player.moc"
