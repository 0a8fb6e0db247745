// The player, the playhead that the lines and words follow, and the waveform's peaks.

#include "gui/review/ReviewWindow.h"

#include "core/app/review/WaveformPeaks.h"
#include "core/platform/AudioPlayer.h"
#include "core/services/translation/Translation.h"
#include "gui/review/LineTextDelegate.h"
#include "gui/review/WaveformView.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {
// How often the playhead is drawn anew while playing.
constexpr int kTickMs = 40;

// Formats as hh:mm:ss.t in tenths, with negative times shown as zero. For example, 3723456 ms
// gives 01:02:03.4. Hours are padded to two digits but are not capped.
QString positionText(qint64 ms) {
    ms = std::max<qint64>(0, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 100 % 10);
}
} // namespace

// The timer is created before the early returns, because PlayerFailed stops FTick. The controls
// stay disabled until the player reports ready or failed. Every player signal is connected before
// load, so a ready or failed signal that comes back at once is not lost.
void TReviewWindow::StartPlayback() {
    FTick = new QTimer(this);
    FTick->setInterval(kTickMs);
    connect(FTick, &QTimer::timeout, this, &TReviewWindow::Tick);
    for (QWidget* control :
         std::initializer_list<QWidget*>{PlayButton, PlayLineButton, PositionSlider, SpeedBox})
        control->setEnabled(false);
    PlayPause1->setEnabled(false);
    PlayLine1->setEnabled(false);
    connect(FPlayer, &platform::IAudioPlayer::ready, this, &TReviewWindow::PlayerReady);
    connect(FPlayer, &platform::IAudioPlayer::failed, this, &TReviewWindow::PlayerFailed);
    connect(FPlayer, &platform::IAudioPlayer::playingChanged, this, &TReviewWindow::PlayingChanged);
    // While the tick timer runs, Tick draws the position itself. The player's own position reports
    // are drawn only when the timer is idle, for example after a seek while paused.
    connect(FPlayer, &platform::IAudioPlayer::positionChanged, this, [this](qint64 ms) {
        if (!FTick->isActive())
            ShowPosition(ms);
    });

    const QString& audio = FSession->Source().Audio;
    if (audio.isEmpty()) {
        // Translation group: Review window
        PlayerFailed(
            translate(QStringLiteral("no sound file of the same name was found beside it")));
        return;
    }
    if (!QFileInfo(audio).isFile()) {
        PlayerFailed(translate(QStringLiteral("the sound file %1 is missing"))
                         .arg(QFileInfo(audio).fileName()));
        return;
    }
    PlaybackNote->setText(translate(QStringLiteral("Opening the sound...")));
    PlaybackNote->show();
    FPlayer->load(audio);
}

// The slider's range takes the larger of the player's length and the strip's known length, so
// lines that end past the player's reported length stay reachable. The speed chosen before loading
// is applied now.
void TReviewWindow::PlayerReady(qint64 durationMs) {
    FPlayable = true;
    FPlaybackProblem.clear();
    PlaybackNote->hide();
    for (QWidget* control :
         std::initializer_list<QWidget*>{PlayButton, PlayLineButton, PositionSlider, SpeedBox})
        control->setEnabled(true);
    PlayPause1->setEnabled(true);
    PlayLine1->setEnabled(true);
    PositionSlider->setRange(0, int(std::max<qint64>(durationMs, Waveform->durationMs())));
    Waveform->setDurationMs(durationMs);
    FPlayer->setRate(SpeedBox->currentData().toDouble());
    ShowPosition(FPlayer->position());
}

// The reason is kept so that PlayPause and StartPeaks can show it later.
void TReviewWindow::PlayerFailed(const QString& reason) {
    FPlayable = false;
    FPlaybackProblem = reason;
    FTick->stop();
    PlaybackNote->setText(translate(QStringLiteral("No playback: %1.")).arg(reason));
    PlaybackNote->show();
    for (QWidget* control :
         std::initializer_list<QWidget*>{PlayButton, PlayLineButton, PositionSlider, SpeedBox})
        control->setEnabled(false);
    PlayPause1->setEnabled(false);
    PlayLine1->setEnabled(false);
}

// With no usable file, the note reuses FPlaybackProblem. StartPlayback sets that field for the
// same two conditions, so it must run first for the note to carry a reason.
void TReviewWindow::StartPeaks() {
    const QString& audio = FSession->Source().Audio;
    if (audio.isEmpty() || !QFileInfo(audio).isFile()) {
        Waveform->setNote(translate(QStringLiteral("No waveform: %1.")).arg(FPlaybackProblem));
        return;
    }
    Waveform->setNote(translate(QStringLiteral("Reading the waveform...")));
    connect(FPeaks, &TPeaksLoader::progress, this, [this](int percent) {
        Waveform->setNote(translate(QStringLiteral("Reading the waveform... %1%")).arg(percent));
    });
    connect(FPeaks, &TPeaksLoader::finished, this,
            [this] { Waveform->setPeaks(FPeaks->Pyramid()); });
    connect(FPeaks, &TPeaksLoader::failed, this, [this](const QString& reason) {
        Waveform->setNote(translate(QStringLiteral("No waveform: %1.")).arg(reason));
    });
    FPeaks->Start(audio, FPlaces.PeaksFolder, FPlaces.Ffmpeg);
}

// On stopping, one last Tick draws the final position and moves the selection to it.
void TReviewWindow::PlayingChanged(bool playing) {
    PlayButton->setText(playing ? translate(QStringLiteral("Pause"))
                                : translate(QStringLiteral("Play")));
    PlayButton->setAccessibleName(PlayButton->text());
    if (playing) {
        FTick->start();
    } else {
        FTick->stop();
        Tick();
    }
}

// FStopAtMs of 0 or more means one line is being played. The end is checked only on each tick, so
// playback can run past EndMs by up to one interval before it pauses.
void TReviewWindow::Tick() {
    const qint64 ms = FPlayer->position();
    if (FStopAtMs >= 0 && ms >= FStopAtMs) {
        // The end of the line being played.
        FStopAtMs = -1;
        FPlayer->pause();
    }
    ShowPosition(ms);
    FollowPlayhead(ms);
}

// The slider is left alone while the user holds it, so it does not jump under the pointer. While
// playing, the strip scrolls once the playhead leaves its visible width.
void TReviewWindow::ShowPosition(qint64 ms) {
    Waveform->setPlayhead(ms);
    if (!PositionSlider->isSliderDown())
        PositionSlider->setValue(int(ms));
    PositionLabel->setText(positionText(ms) + QStringLiteral(" / ") +
                           positionText(std::max<qint64>(FPlayer->duration(), 0)));
    if (FPlayer->isPlaying()) {
        const int x = Waveform->xAt(ms);
        if (x < 0 || x >= Waveform->width())
            Waveform->ensureVisible(ms, ms);
    }
}

// Cancels any end-of-line stop. The display still follows the requested time when nothing can
// play, so a click on the strip still selects a line.
void TReviewWindow::Seek(qint64 ms) {
    if (FPlayable)
        FPlayer->setPosition(ms);
    FStopAtMs = -1;
    ShowPosition(ms);
    FollowPlayhead(ms);
}

// Marks the line and word under ms as playing, or -1 when no line is there. A line already current
// or an open editor is left alone. FFollowing tells CurrentRowChanged that this selection came
// from playback, so it does not move the player back to the line's start.
void TReviewWindow::FollowPlayhead(qint64 ms) {
    const QList<TTranscriptSegment>& lines = FSession->Lines().lines();
    const qsizetype row = LineAt(lines, ms);
    FSession->Lines().setPlaying(row, row >= 0 ? WordAt(lines.at(row), ms) : -1);
    if (row < 0 || row == CurrentRow() || FDelegate->openEditor())
        return;
    FFollowing = true;
    SelectRow(int(row));
    FFollowing = false;
}

// A selection made by the user moves playback to the line's start and cancels any line stop. The
// line is marked as playing only if LineAt finds this same row at its start time.
void TReviewWindow::CurrentRowChanged(int row) {
    Waveform->setCurrentRow(row);
    if (row < 0 || row >= FSession->Lines().rowCount())
        return;
    const TTranscriptSegment& line = FSession->Lines().lines().at(row);
    Waveform->ensureVisible(line.StartMs, line.EndMs);
    Waveform->setAccessibleDescription(
        translate(QStringLiteral("Line %1 of %2, from %3 to %4"))
            .arg(row + 1)
            .arg(FSession->Lines().rowCount())
            .arg(ReviewTimeText(line.StartMs), ReviewTimeText(line.EndMs)));
    // A line the user goes to is where playing goes on from.
    if (!FFollowing) {
        if (FPlayable)
            FPlayer->setPosition(line.StartMs);
        FStopAtMs = -1;
        ShowPosition(line.StartMs);
        const qsizetype word = line.Words.isEmpty() ? -1 : 0;
        FSession->Lines().setPlaying(
            LineAt(FSession->Lines().lines(), line.StartMs) == row ? row : -1, word);
    }
}

// Clears the end-of-line stop, so pausing and playing again carries on past the line.
void TReviewWindow::PlayPause() {
    if (!FPlayable) {
        ShowStatus(translate(QStringLiteral("No playback: %1.")).arg(FPlaybackProblem));
        return;
    }
    FStopAtMs = -1;
    if (FPlayer->isPlaying())
        FPlayer->pause();
    else
        FPlayer->play();
}

// Without a player or a selected line this falls back to PlayPause, which reports the problem or
// toggles playback. Otherwise it plays from the line's start, and Tick pauses once the position
// reaches EndMs.
void TReviewWindow::PlayCurrentLine() {
    const int row = CurrentRow();
    if (!FPlayable || row < 0) {
        PlayPause();
        return;
    }
    const TTranscriptSegment& line = FSession->Lines().lines().at(row);
    FPlayer->setPosition(line.StartMs);
    ShowPosition(line.StartMs);
    FStopAtMs = line.EndMs;
    FPlayer->play();
}

// The box changes only if one of its entries holds exactly this rate. Otherwise it keeps showing
// its previous entry while the player uses the new rate.
void TReviewWindow::SetSpeed(double rate) {
    FPlayer->setRate(rate);
    const int index = SpeedBox->findData(rate);
    if (index >= 0)
        SpeedBox->setCurrentIndex(index);
}
