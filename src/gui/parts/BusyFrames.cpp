#include "gui/parts/BusyFrames.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

TBusyFrames::TBusyFrames(QObject* parent) : QObject(parent) {
    FClock = [] {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference();
    };
}

bool TBusyFrames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::StyleAnimationUpdate)
        return QObject::eventFilter(watched, event);
    // A bar that is not seen stops its animation, as the widget decides.
    const auto* const widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !widget->isVisible() || widget->window()->isMinimized())
        return false;
    const qint64 now = FClock();
    if (!FPainted || now - FLastFrameMs >= MinFrameMs) {
        FPainted = true;
        FLastFrameMs = now;
        // The widget repaints (and accepts, while it is shown).
        return false;
    }
    // Accepted: the animation goes on; only this frame is not painted. The animation's phase
    // follows the time, so the next frame let through is drawn where it belongs.
    event->accept();
    return true;
}
