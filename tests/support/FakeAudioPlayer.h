#pragma once
// A double of the audio player: it plays nothing, answers a load as the test says, and moves its
// playhead only when the test moves it. Install with FakeAudioPlayers (RAII); every player made
// while it is installed is kept, the last one first at hand.

#include "core/platform/AudioPlayer.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>

class FakeAudioPlayer final : public platform::IAudioPlayer {
public:
    FakeAudioPlayer(QObject* parent, QString failWith, qint64 durationMs)
        : IAudioPlayer(parent), FFailWith(std::move(failWith)), FDuration(durationMs) {}

    QString loaded;
    QStringList calls; // "load", "play", "pause", "seek N", "rate R"

    void load(const QString& path) override {
        loaded = path;
        calls << QStringLiteral("load");
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FFailWith.isEmpty())
                    emit ready(FDuration);
                else
                    emit failed(FFailWith);
            },
            Qt::QueuedConnection);
    }
    void play() override {
        calls << QStringLiteral("play");
        FPlaying = true;
        emit playingChanged(true);
    }
    void pause() override {
        calls << QStringLiteral("pause");
        if (FPlaying) {
            FPlaying = false;
            emit playingChanged(false);
        }
    }
    bool isPlaying() const override { return FPlaying; }
    qint64 position() const override { return FPosition; }
    void setPosition(qint64 ms) override {
        calls << QStringLiteral("seek %1").arg(ms);
        FPosition = ms;
    }
    qint64 duration() const override { return FDuration; }
    void setRate(double rate) override {
        calls << QStringLiteral("rate %1").arg(rate);
        FRate = rate;
    }
    double rate() const override { return FRate; }

    // The playhead moves on, as while playing.
    void advanceTo(qint64 ms) {
        FPosition = ms;
        emit positionChanged(ms);
    }

private:
    QString FFailWith;
    qint64 FDuration;
    bool FPlaying = false;
    qint64 FPosition = 0;
    double FRate = 1;
};

class FakeAudioPlayers {
public:
    // What the next players answer a load with: ready(durationMs), or failed(failWith).
    QString failWith;
    qint64 durationMs = 60000;
    QList<QPointer<FakeAudioPlayer>> made;

    FakeAudioPlayers() {
        platform::setAudioPlayerFactory([this](QObject* parent) {
            auto* player = new FakeAudioPlayer(parent, failWith, durationMs);
            made.append(player);
            return player;
        });
    }
    ~FakeAudioPlayers() { platform::setAudioPlayerFactory({}); }
    FakeAudioPlayers(const FakeAudioPlayers&) = delete;
    FakeAudioPlayers& operator=(const FakeAudioPlayers&) = delete;

    FakeAudioPlayer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};
