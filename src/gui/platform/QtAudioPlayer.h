#pragma once
// The audio player of the windows, on Qt Multimedia. Installed by the application; tests install
// doubles instead (see core/platform/AudioPlayer.h).

#include "core/platform/AudioPlayer.h"

class QAudioOutput;
class QMediaPlayer;

namespace platform {

class QtAudioPlayer final : public IAudioPlayer {
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);

    void load(const QString& path) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    qint64 position() const override;
    void setPosition(qint64 ms) override;
    qint64 duration() const override;
    void setRate(double rate) override;
    double rate() const override;

private:
    QMediaPlayer* FPlayer; // children of this player
    QAudioOutput* FOutput;
    bool FAnswered = false; // ready() or failed() given for the current file
};

// Points createAudioPlayer() at QtAudioPlayer.
void installQtAudioPlayer();

} // namespace platform
