/*
 * Hands out players through a factory kept in a function-local static. createAudioPlayer calls the
 * installed factory when one is set; otherwise it builds a silent player whose load always reports
 * failure. setAudioPlayerFactory replaces the stored factory, so only players made after the call
 * come from the new one.
 */
#include "core/platform/AudioPlayer.h"

#include <QMetaObject>

namespace platform {
namespace {

// Plays nothing: every file "fails" with the same reason, reported after load returns.
class TSilentPlayer final : public IAudioPlayer {
public:
    using IAudioPlayer::IAudioPlayer;
    void load(const QString&) override {
        // Queued rather than emitted directly, so failed reaches slots that the caller connects
        // right after load returns.
        QMetaObject::invokeMethod(
            this,
            [this] { emit failed(QStringLiteral("this program has no sound playback")); },
            Qt::QueuedConnection);
    }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    qint64 position() const override { return FPosition; }
    void setPosition(qint64 ms) override { FPosition = ms; }
    qint64 duration() const override { return 0; }
    void setRate(double rate) override { FRate = rate; }
    double rate() const override { return FRate; }

private:
    qint64 FPosition = 0;
    double FRate = 1;
};

AudioPlayerFactory& installedFactory() {
    static AudioPlayerFactory factory;
    return factory;
}

} // namespace

IAudioPlayer* createAudioPlayer(QObject* parent) {
    // An empty std::function tests false, which is how an empty factory falls back to the silent
    // player.
    if (const AudioPlayerFactory& factory = installedFactory())
        return factory(parent);
    return new TSilentPlayer(parent);
}

void setAudioPlayerFactory(AudioPlayerFactory factory) {
    installedFactory() = std::move(factory);
}

} // namespace platform
