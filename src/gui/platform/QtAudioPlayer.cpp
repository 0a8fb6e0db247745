/*
 * Wraps a QMediaPlayer and its audio output behind IAudioPlayer. Qt's status and error signals
 * become a single ready() or failed() answer for each loaded file. load() clears FAnswered, and
 * whichever path answers first (loaded status, invalid media, error signal or missing output) sets
 * it, so the later ones stay silent. Playing, pausing, position and rate calls go straight to the
 * QMediaPlayer. installQtAudioPlayer registers a factory that makes these players.
 */
#include "gui/platform/QtAudioPlayer.h"
#include "core/services/translation/Translation.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace platform {

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : IAudioPlayer(parent), FPlayer(new QMediaPlayer(this)), FOutput(new QAudioOutput(this)) {
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (FAnswered)
            return;
        // LoadedMedia and BufferedMedia can both arrive for one file; the flag checked above keeps
        // ready() to the first of them.
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) {
            FAnswered = true;
            emit ready(FPlayer->duration());
        } else if (s == QMediaPlayer::InvalidMedia) {
            FAnswered = true;
            // An empty Qt error text is replaced by a translated generic reason, so the listener
            // still gets something to show.
            emit failed(FPlayer->errorString().isEmpty()
                            // Translation group: Review window
                            ? translate(QStringLiteral("the sound of the file cannot be played"))
                            : FPlayer->errorString());
        }
    });
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                // InvalidMedia and errorOccurred can both report the same failure; only the first
                // one reaches failed().
                if (FAnswered)
                    return;
                FAnswered = true;
                emit failed(text.isEmpty() ? translate(QStringLiteral(
                                                 "the sound of the file cannot be played"))
                                           : text);
            });
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                emit playingChanged(state == QMediaPlayer::PlayingState);
            });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, &IAudioPlayer::positionChanged);
}

void QtAudioPlayer::load(const QString& path) {
    // Cleared before anything else so the previous file's answer does not suppress the one for
    // this file.
    FAnswered = false;
    if (QMediaDevices::audioOutputs().isEmpty()) {
        FAnswered = true;
        // Queued, so failed() comes from the event loop after load() returns, like the player's
        // other answers; the source is never set in this case.
        QMetaObject::invokeMethod(
            this,
            [this] { emit failed(translate(QStringLiteral("this computer has no sound output"))); },
            Qt::QueuedConnection);
        return;
    }
    FPlayer->setSource(QUrl::fromLocalFile(path));
}

void QtAudioPlayer::play() {
    FPlayer->play();
}

void QtAudioPlayer::pause() {
    FPlayer->pause();
}

bool QtAudioPlayer::isPlaying() const {
    return FPlayer->playbackState() == QMediaPlayer::PlayingState;
}

qint64 QtAudioPlayer::position() const {
    return FPlayer->position();
}

void QtAudioPlayer::setPosition(qint64 ms) {
    FPlayer->setPosition(ms);
}

qint64 QtAudioPlayer::duration() const {
    return FPlayer->duration();
}

void QtAudioPlayer::setRate(double rate) {
    FPlayer->setPlaybackRate(rate);
}

double QtAudioPlayer::rate() const {
    return FPlayer->playbackRate();
}

void installQtAudioPlayer() {
    setAudioPlayerFactory([](QObject* parent) { return new QtAudioPlayer(parent); });
}

} // namespace platform
