#pragma once
// Fewer frames for a busy (marquee) progress bar. The style animates an indeterminate bar by
// asking it to repaint about 30 times a second for as long as the bar is busy, which during a
// conversion is most of every job (until the recognizer's first segment). Painted through the
// style, those frames cost the recognizer, which shares the processors, about 2 % of a run. Put on
// the bar as an event filter, this lets one repaint through per MinFrameMs and drops the others,
// while keeping the style's animation going: the bar moves as before, at the same speed, in
// coarser steps. A determinate bar is not touched (it has no animation).

#include <QObject>

#include <functional>

class TBusyFrames : public QObject {
    Q_OBJECT
public:
    // 10 frames a second: plenty for a sign that work goes on.
    static constexpr qint64 MinFrameMs = 100;

    explicit TBusyFrames(QObject* parent = nullptr);

    // Milliseconds on a steady clock; replaceable so that tests choose the time.
    std::function<qint64()> FClock;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 FLastFrameMs = 0;
    bool FPainted = false; // FLastFrameMs holds a frame let through
};
