#pragma once
// The review window's strip of the whole file: the waveform's peaks, each line's stretch with its
// boundaries (the current line shaded), and the playhead. It zooms (Ctrl and the wheel, or the
// window's zoom commands) and scrolls (the wheel, its scroll bar). A boundary can be dragged: the
// strip shows the move and, on release, asks for it (boundaryMoved); the window turns that into an
// edit, which keeps the lines from overlapping. A click elsewhere asks to play from there.

#include "core/app/review/WaveformPeaks.h"

#include <QWidget>

#include <memory>

class QScrollBar;
class TReviewLinesModel;

class TWaveformView : public QWidget {
    Q_OBJECT
public:
    TWaveformView(const TReviewLinesModel& lines, QWidget* parent = nullptr);

    // The peaks as a pyramid, built off the interface thread (TPeaksLoader does).
    void setPeaks(std::shared_ptr<const TPeakPyramid> peaks);
    // Shown in the strip while there are no peaks (reading them, or why there are none).
    void setNote(const QString& note);
    const QString& note() const { return FNote; }
    bool hasPeaks() const { return FPyramid != nullptr; }
    // The file's length as far as it is known (the longest of the peaks, the player, the lines).
    void setDurationMs(qint64 ms);
    qint64 durationMs() const;
    void setPlayhead(qint64 ms);
    qint64 playhead() const { return FPlayheadMs; }
    void setCurrentRow(int row);
    int currentRow() const { return FCurrentRow; }

    // The view: the time at its left edge and the milliseconds a pixel stands for.
    qint64 viewStartMs() const { return FStartMs; }
    double msPerPixel() const { return FMsPerPixel; }
    void zoomBy(double factor, qint64 aroundMs);
    void zoomIn();
    void zoomOut();
    void showWholeFile();
    // Scrolls so that [startMs, endMs] is in view (as much of it as fits).
    void ensureVisible(qint64 startMs, qint64 endMs);

    // Where a time is drawn, and the time at a place (in this widget's coordinates).
    int xAt(qint64 ms) const;
    qint64 msAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A boundary was dragged and let go: the line's start (or end) to ms.
    void boundaryMoved(int row, bool start, qint64 ms);
    void seekRequested(qint64 ms);
    // Up or Down while the strip has the focus: the previous or next line.
    void lineStepRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TBoundary {
        int Row = -1;
        bool Start = true;
    };
    // The boundary within reach of x, preferring the current line's.
    TBoundary boundaryNear(int x) const;
    // Where a dragged boundary may go (the lines' rule, so the drag shows what the edit allows).
    qint64 clampedDrag(qint64 ms) const;
    void updateScrollBar();
    void setViewStart(qint64 ms);
    int stripHeight() const;
    void paintPeaks(class QPainter& painter, int height) const;
    void paintLines(class QPainter& painter, int height) const;

    const TReviewLinesModel& FLines;
    std::shared_ptr<const TPeakPyramid> FPyramid;
    QString FNote;
    qint64 FDurationMs = 0;
    qint64 FStartMs = 0;
    double FMsPerPixel = 10;
    bool FWholeFile = true; // the zoom follows the width until the user zooms
    qint64 FPlayheadMs = 0;
    int FCurrentRow = -1;
    TBoundary FDrag;
    qint64 FDragMs = 0;
    QScrollBar* FScroll; // child
};
