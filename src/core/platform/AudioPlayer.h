#pragma once
// Playing a media file's sound. Windows never create a media player themselves: they ask
// createAudioPlayer(), which the application points at its Qt Multimedia player and tests at a
// double, so that no test needs a sound device and every test decides what the player does.

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// One file's playback. Everything runs on the thread that created the player.
class IAudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts opening a file; ready() or failed() follows (possibly before load returns).
    virtual void load(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // The position and the length in milliseconds (the length is 0 until known).
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 duration() const = 0;
    // The playback speed, 1 for normal; the window offers 0.5 to 2.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;

Q_SIGNALS:
    // The file can be played; its length in milliseconds (0 when the player does not know it).
    void ready(qint64 durationMs);
    // The file cannot be played, and why, in words for the user.
    void failed(const QString& reason);
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
};

// Makes a player owned by parent.
using AudioPlayerFactory = std::function<IAudioPlayer*(QObject* parent)>;

// A new player from the installed factory. Before one is installed the player answers every
// load with failed(), so a tool or test without sound never blocks or plays.
IAudioPlayer* createAudioPlayer(QObject* parent);
// Installs a factory; an empty one restores the silent default.
void setAudioPlayerFactory(AudioPlayerFactory factory);

} // namespace platform
