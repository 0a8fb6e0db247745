/*
 * Draws a zoomable strip with the peak pyramid, each transcript line's span and boundaries, and a
 * playhead, and lets the user drag a boundary or click to seek. The view is the pair FStartMs (the
 * time at the left edge) and FMsPerPixel. xAt and msAt convert between the two, and the scroll bar
 * works in milliseconds so that its value always equals FStartMs. Lines are read from the model,
 * and every model signal repaints the strip. A drag is only previewed, through FDrag and FDragMs,
 * and is reported as boundaryMoved on release. A click elsewhere emits seekRequested. FWholeFile
 * keeps the scale fitted to the width until a zoom moves it off the whole-file scale.
 */
#include "gui/review/WaveformView.h"

#include "core/app/review/ReviewLinesModel.h"
#include "core/app/review/SegmentEdits.h"
#include "core/services/translation/Translation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// How near (in pixels) the pointer must come to a boundary to take it.
constexpr int kGrabPixels = 5;
// The closest zoom: a millisecond a pixel.
constexpr double kFinestMsPerPixel = 1.0;
} // namespace

TWaveformView::TWaveformView(const TReviewLinesModel& lines, QWidget* parent)
    : QWidget(parent), FLines(lines), FScroll(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FScroll->setObjectName(QStringLiteral("WaveformScroll"));
    // Translation group: Review window
    FScroll->setAccessibleName(translate(QStringLiteral("Waveform position")));
    // The scroll bar's value is the left-edge time in milliseconds, so it is taken over directly.
    connect(FScroll, &QScrollBar::valueChanged, this, [this](int value) {
        FStartMs = value;
        update();
    });
    // Any change to the lines can move a span or lengthen durationMs, so the whole strip is
    // repainted.
    connect(&FLines, &QAbstractItemModel::dataChanged, this, [this] { update(); });
    connect(&FLines, &QAbstractItemModel::rowsInserted, this, [this] { update(); });
    connect(&FLines, &QAbstractItemModel::rowsRemoved, this, [this] { update(); });
    connect(&FLines, &QAbstractItemModel::modelReset, this, [this] { update(); });
}

QSize TWaveformView::sizeHint() const {
    return {600, 130};
}

QSize TWaveformView::minimumSizeHint() const {
    return {120, 70};
}

// A null pyramid keeps the known length and falls back to drawing FNote.
void TWaveformView::setPeaks(std::shared_ptr<const TPeakPyramid> peaks) {
    FPyramid = std::move(peaks);
    if (FPyramid)
        setDurationMs(FPyramid->DurationMs());
    update();
}

void TWaveformView::setNote(const QString& note) {
    FNote = note;
    update();
}

void TWaveformView::setDurationMs(qint64 ms) {
    // The known length never shrinks, so the longest length reported so far wins. A player at 59 s
    // and peaks at 60 s give 60 s.
    FDurationMs = std::max(FDurationMs, ms);
    if (FWholeFile)
        showWholeFile();
    else
        updateScrollBar();
}

// The length is at least one second, so an empty file still has a usable scale. It is stretched to
// the end of the last line, so every line can be scrolled to.
qint64 TWaveformView::durationMs() const {
    qint64 ms = std::max<qint64>(FDurationMs, 1000);
    if (!FLines.lines().isEmpty())
        ms = std::max(ms, FLines.lines().last().EndMs);
    return ms;
}

// Repaints only the band between the old and the new x, widened by a pixel on each side for the
// one-pixel line. Moving from x 100 to x 104 repaints x 99 to 105.
void TWaveformView::setPlayhead(qint64 ms) {
    if (ms == FPlayheadMs)
        return;
    const int before = xAt(FPlayheadMs);
    FPlayheadMs = ms;
    const int after = xAt(FPlayheadMs);
    update(QRect(std::min(before, after) - 1, 0, std::abs(after - before) + 3, stripHeight()));
}

void TWaveformView::setCurrentRow(int row) {
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    update();
}

// The position of aroundMs is taken before the scale changes, then the view is shifted so that
// time stays at the same pixel. With FStartMs 8000, 10 ms a pixel and aroundMs 10000, x is 200.
// Halving gives 5 ms a pixel and a start of 9000, and x stays 200. Reaching the whole-file scale
// turns FWholeFile back on.
void TWaveformView::zoomBy(double factor, qint64 aroundMs) {
    const int x = xAt(aroundMs);
    const double widest = double(durationMs()) / std::max(1, width());
    FMsPerPixel =
        std::clamp(FMsPerPixel * factor, kFinestMsPerPixel, std::max(widest, kFinestMsPerPixel));
    FWholeFile = FMsPerPixel >= widest;
    updateScrollBar();
    // The time under the pointer (or the playhead) stays where it was.
    setViewStart(aroundMs - qint64(std::llround(x * FMsPerPixel)));
}

// Zooms around the playhead when it is on screen, otherwise around the middle of the strip.
void TWaveformView::zoomIn() {
    zoomBy(0.5,
           FPlayheadMs >= FStartMs && xAt(FPlayheadMs) < width() ? FPlayheadMs : msAt(width() / 2));
}

void TWaveformView::zoomOut() {
    zoomBy(2.0, msAt(width() / 2));
}

// The scale is never finer than 1 ms a pixel, so a file shorter than the width in milliseconds
// does not fill the strip.
void TWaveformView::showWholeFile() {
    FWholeFile = true;
    FMsPerPixel = std::max(kFinestMsPerPixel, double(durationMs()) / std::max(1, width()));
    updateScrollBar();
    setViewStart(0);
}

// For example, with 6000 ms shown the margin is 600. A span from 1000 to 2000 fits with both
// margins, so the view starts at 400. A wider span starts 300 before its start instead.
void TWaveformView::ensureVisible(qint64 startMs, qint64 endMs) {
    const qint64 shown = qint64(width() * FMsPerPixel);
    if (startMs >= FStartMs && endMs <= FStartMs + shown)
        return;
    // The stretch a little in from the left edge, or its start when it is wider than the view.
    const qint64 margin = shown / 10;
    setViewStart(endMs - startMs + 2 * margin <= shown ? startMs - margin : startMs - margin / 2);
}

// Uses floor rather than truncation, so a time just left of the view gets a negative x instead of
// 0.
int TWaveformView::xAt(qint64 ms) const {
    return int(std::floor(double(ms - FStartMs) / FMsPerPixel));
}

qint64 TWaveformView::msAt(int x) const {
    return FStartMs + qint64(std::llround(x * FMsPerPixel));
}

// Signals are blocked so that setting the range and value does not reach the valueChanged handler.
// FStartMs is read back because setValue clamps it to the new range. The page step is one view
// width and the single step a tenth of it.
void TWaveformView::updateScrollBar() {
    const qint64 shown = qint64(width() * FMsPerPixel);
    const QSignalBlocker quiet(FScroll);
    FScroll->setRange(0, int(std::max<qint64>(0, durationMs() - shown)));
    FScroll->setPageStep(int(std::max<qint64>(1, shown)));
    FScroll->setSingleStep(int(std::max<qint64>(1, shown / 10)));
    FScroll->setValue(int(FStartMs));
    FStartMs = FScroll->value();
}

// Clamps the start between 0 and the scroll bar's maximum, which is the last start that still
// fills the view.
void TWaveformView::setViewStart(qint64 ms) {
    FScroll->setValue(int(std::clamp<qint64>(ms, 0, FScroll->maximum())));
    FStartMs = FScroll->value();
    update();
}

// The drawing area above the scroll bar.
int TWaveformView::stripHeight() const {
    return height() - FScroll->sizeHint().height();
}

// The scroll bar is kept along the bottom edge. A whole-file view refits its scale, while a zoomed
// view keeps its scale and shows more or less time.
void TWaveformView::resizeEvent(QResizeEvent*) {
    const int bar = FScroll->sizeHint().height();
    FScroll->setGeometry(0, height() - bar, width(), bar);
    if (FWholeFile)
        showWholeFile();
    else
        updateScrollBar();
}

// ---- Painting ----------------------------------------------------------------------------

void TWaveformView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const int height = stripHeight();
    // Clipping to the strip keeps the drawing off the scroll bar. Spans go first, then peaks over
    // them, with the note shown only when there are no peaks. The playhead is drawn last so it is
    // on top.
    painter.setClipRect(event->rect() & QRect(0, 0, width(), height));
    painter.fillRect(rect(), palette().base());
    paintLines(painter, height);
    if (FPyramid) {
        paintPeaks(painter, height);
    } else if (!FNote.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, 0, width(), height).adjusted(8, 4, -8, -4),
                         Qt::AlignCenter | Qt::TextWordWrap, FNote);
    }
    const int playhead = xAt(FPlayheadMs);
    painter.setPen(QPen(QColor(200, 30, 30), 1));
    painter.drawLine(playhead, 0, playhead, height);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(QRect(0, 0, width() - 1, height - 1));
    }
}

// Each column covers the span from fromMs to fromMs plus FMsPerPixel and takes the low and high of
// those buckets, using at least one bucket when zoomed finer than a bucket. Full 16-bit amplitude
// reaches 2 pixels short of the edge. The first column past the last bucket ends the loop, and all
// columns are drawn in a single call.
void TWaveformView::paintPeaks(QPainter& painter, int height) const {
    const int middle = height / 2;
    const double scale = (height / 2 - 2) / 32768.0;
    const double bucketMs = 1000.0 / TWaveformPeaks::kBucketsPerSecond;
    QVarLengthArray<QLine, 2048> columns;
    for (int x = 0; x < width(); ++x) {
        const double fromMs = FStartMs + x * FMsPerPixel;
        const qint64 from = qint64(fromMs / bucketMs);
        if (from >= FPyramid->Buckets())
            break;
        const qint64 to = qint64((fromMs + FMsPerPixel) / bucketMs);
        const auto [low, high] = FPyramid->Range(from, std::max(to, from + 1));
        columns.append(QLine(x, middle - int(high * scale), x, middle - int(low * scale)));
    }
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    painter.drawLines(columns.constData(), int(columns.size()));
}

void TWaveformView::paintLines(QPainter& painter, int height) const {
    const QList<TTranscriptSegment>& lines = FLines.lines();
    const qint64 endMs = msAt(width());
    // The first line that may reach into view: lines are in time order.
    auto first =
        std::upper_bound(lines.cbegin(), lines.cend(), FStartMs,
                         [](qint64 t, const TTranscriptSegment& l) { return t < l.StartMs; });
    if (first != lines.cbegin())
        --first;
    const QColor shades[] = {QColor(120, 170, 230, 40), QColor(120, 200, 150, 40)};
    const QColor current(250, 200, 60, 110);
    const QColor startPen(30, 140, 60);
    const QColor endPen(170, 60, 40);
    painter.setFont(font());
    for (auto it = first; it != lines.cend() && it->StartMs <= endMs; ++it) {
        const int row = int(it - lines.cbegin());
        qint64 startMs = it->StartMs;
        qint64 lineEndMs = it->EndMs;
        // A line being dragged is drawn at its previewed time, not its stored one.
        if (FDrag.Row == row)
            (FDrag.Start ? startMs : lineEndMs) = FDragMs;
        const int left = xAt(startMs);
        // A span is at least one pixel wide, so a very short line still shows.
        const int right = std::max(left + 1, xAt(lineEndMs));
        if (right < 0)
            continue;
        painter.fillRect(QRect(left, 0, right - left, height),
                         row == FCurrentRow ? current : shades[row % 2]);
        painter.setPen(QPen(startPen, row == FCurrentRow ? 2 : 1));
        painter.drawLine(left, 0, left, height);
        painter.setPen(QPen(endPen, row == FCurrentRow ? 2 : 1));
        painter.drawLine(right, 0, right, height);
        // The line number is drawn only when the span is wider than 24 pixels.
        if (right - left > 24) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRect(left + 3, 1, right - left - 4, 14), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(row + 1));
        }
    }
}

// ---- Mouse and keys ----------------------------------------------------------------------

TWaveformView::TBoundary TWaveformView::boundaryNear(int x) const {
    // Only boundaries within kGrabPixels count, because bestDistance starts one pixel beyond that.
    // The current line is considered first and wins ties. The search covers lines starting within
    // reach of x, plus the one before. At 10 ms a pixel, the reach is 50 ms.
    const QList<TTranscriptSegment>& lines = FLines.lines();
    TBoundary best;
    int bestDistance = kGrabPixels + 1;
    const auto consider = [&](int row) {
        if (row < 0 || row >= lines.size())
            return;
        for (const bool start : {true, false}) {
            const int distance = std::abs(xAt(start ? lines[row].StartMs : lines[row].EndMs) - x);
            // The current line's boundaries win a tie with its neighbours'.
            if (distance < bestDistance || (distance == bestDistance && row == FCurrentRow)) {
                bestDistance = distance;
                best = {row, start};
            }
        }
    };
    consider(FCurrentRow);
    const qint64 ms = msAt(x);
    const qint64 reach = qint64(std::ceil(kGrabPixels * FMsPerPixel));
    auto it = std::upper_bound(lines.cbegin(), lines.cend(), ms - reach,
                               [](qint64 t, const TTranscriptSegment& l) { return t < l.StartMs; });
    if (it != lines.cbegin())
        --it;
    for (; it != lines.cend() && it->StartMs <= ms + reach; ++it)
        if (int(it - lines.cbegin()) != FCurrentRow)
            consider(int(it - lines.cbegin()));
    return best;
}

// The boundary cannot pass the line's other end. For a line from 1000 to 3000, dragging its start
// to 3500 gives 2999.
qint64 TWaveformView::clampedDrag(qint64 ms) const {
    const QList<TTranscriptSegment>& lines = FLines.lines();
    const TTranscriptSegment& line = lines[FDrag.Row];
    const auto [earliest, latest] = AllowedTimes(lines, FDrag.Row);
    // A line keeps at least a millisecond.
    return FDrag.Start ? std::clamp(ms, earliest, line.EndMs - 1)
                       : std::clamp(ms, line.StartMs + 1, latest);
}

// A press near a boundary starts a drag instead of a seek.
void TWaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int x = int(event->position().x());
    const TBoundary near = boundaryNear(x);
    if (near.Row >= 0) {
        FDrag = near;
        FDragMs = clampedDrag(msAt(x));
        update();
        return;
    }
    emit seekRequested(std::max<qint64>(0, msAt(x)));
}

// Mouse tracking is on, so this runs without a button too and only switches the cursor near a
// boundary.
void TWaveformView::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (FDrag.Row >= 0) {
        FDragMs = clampedDrag(msAt(x));
        update();
        return;
    }
    setCursor(boundaryNear(x).Row >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TWaveformView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || FDrag.Row < 0)
        return;
    const TBoundary drag = FDrag;
    // The drag is cleared before emitting, so a repaint caused by the resulting edit draws the
    // stored times, not the preview. Nothing is emitted when the boundary ends where it began.
    FDrag = {};
    const qint64 ms = FDragMs;
    update();
    const TTranscriptSegment& line = FLines.lines().value(drag.Row);
    if (ms != (drag.Start ? line.StartMs : line.EndMs))
        emit boundaryMoved(drag.Row, drag.Start, ms);
}

void TWaveformView::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units, and smaller wheel deltas give 0 steps. Such events are ignored so a
    // parent can take them.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // With Ctrl, each notch multiplies the ms per pixel by 0.8, so rolling up zooms in. Without
    // Ctrl, each notch scrolls a tenth of the view, and rolling up moves earlier.
    if (event->modifiers() & Qt::ControlModifier)
        zoomBy(std::pow(0.8, steps), msAt(int(event->position().x())));
    else
        setViewStart(FStartMs - steps * FScroll->singleStep());
    event->accept();
}

// Up and Down only ask the window for another line. Left and Right scroll by a tenth of the view.
// Other keys go to QWidget.
void TWaveformView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        emit lineStepRequested(-1);
        return;
    case Qt::Key_Down:
        emit lineStepRequested(1);
        return;
    case Qt::Key_Left:
        setViewStart(FStartMs - FScroll->singleStep());
        return;
    case Qt::Key_Right:
        setViewStart(FStartMs + FScroll->singleStep());
        return;
    case Qt::Key_Plus:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
