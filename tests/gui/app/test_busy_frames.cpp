// The busy progress bar's animation frames: the style's animation keeps going while the bar is
// busy and seen, but only one repaint per TBusyFrames::MinFrameMs reaches the bar; a bar that is
// not seen decides itself (and so stops the animation).
#include "gui/parts/BusyFrames.h"

#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// Counts the animation frames that reach it.
class FrameCounter : public QObject {
public:
    int Frames = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleAnimationUpdate)
            ++Frames;
        return false;
    }
};

// A frame as the style's animation sends it: not accepted until someone takes it.
bool SendFrame(QWidget& target) {
    QEvent frame(QEvent::StyleAnimationUpdate);
    frame.setAccepted(false);
    QCoreApplication::sendEvent(&target, &frame);
    return frame.isAccepted();
}

} // namespace

class TestBusyFrames : public QObject {
    Q_OBJECT

    // A bar that counts the frames sent to it (Sent) and those let through (Painted).
    struct Bar {
        // Made first, gone last: the bar uses it to the end.
        std::unique_ptr<QStyle> Style{QStyleFactory::create(QStringLiteral("Fusion"))};
        QProgressBar Widget;
        FrameCounter Painted;
        TBusyFrames Frames;
        FrameCounter Sent;
        qint64 Now = 1000;

        Bar() {
            Frames.FClock = [this] { return Now; };
            // Filters run newest first: Sent, then Frames, then Painted.
            Widget.installEventFilter(&Painted);
            Widget.installEventFilter(&Frames);
            Widget.installEventFilter(&Sent);
            Widget.setStyle(Style.get());
            Widget.resize(260, 16);
        }
    };

private Q_SLOTS:
    // The style's own animation of a busy bar: its frames keep coming while the clock stands
    // still (every frame is accepted), but one repaint only gets through until MinFrameMs pass.
    void busyBarKeepsAnimatingWithFewerRepaints() {
        Bar bar;
        bar.Widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar.Widget));
        bar.Widget.setRange(0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(bar.Sent.Frames >= 5, 10000);
        QCOMPARE(bar.Painted.Frames, 1);
        bar.Now += TBusyFrames::MinFrameMs;
        const int sentBefore = bar.Sent.Frames;
        QTRY_VERIFY_WITH_TIMEOUT(bar.Sent.Frames > sentBefore, 10000);
        QCOMPARE(bar.Painted.Frames, 2);
        // A determinate bar has no animation to thin out.
        bar.Widget.setRange(0, 100);
        bar.Widget.setValue(40);
        QCOMPARE(bar.Painted.Frames, 2);
    }

    void framesLetThrough_data() {
        QTest::addColumn<QList<qint64>>("times"); // ms after the first frame
        QTest::addColumn<QList<bool>>("painted");
        QTest::newRow("the first frame") << QList<qint64>{0} << QList<bool>{true};
        QTest::newRow("frames within the interval")
            << QList<qint64>{0, 30, 60, 99} << QList<bool>{true, false, false, false};
        QTest::newRow("one per interval, counted from the frame let through")
            << QList<qint64>{0, 50, 100, 150, 199, 200}
            << QList<bool>{true, false, true, false, false, true};
        QTest::newRow("a long gap")
            << QList<qint64>{0, 5000, 5001} << QList<bool>{true, true, false};
    }
    void framesLetThrough() {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<bool>, painted);
        Bar bar;
        bar.Widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar.Widget));
        const qint64 start = bar.Now;
        for (qsizetype i = 0; i < times.size(); ++i) {
            bar.Now = start + times.at(i);
            const int before = bar.Painted.Frames;
            // Every frame is taken, painted or not: the animation must not stop.
            QVERIFY2(SendFrame(bar.Widget), qPrintable(QString::number(i)));
            QCOMPARE(bar.Painted.Frames - before, painted.at(i) ? 1 : 0);
        }
    }

    // A hidden bar gets every frame and declines it, as a bar without the filter does, which
    // ends the animation; other events pass untouched.
    void hiddenBarDecidesItself() {
        Bar bar;
        QVERIFY(!SendFrame(bar.Widget));
        QVERIFY(!SendFrame(bar.Widget));
        QCOMPARE(bar.Painted.Frames, 2);
        QEvent other(QEvent::UpdateRequest);
        QVERIFY(!bar.Frames.eventFilter(&bar.Widget, &other));
    }
};

QTEST_MAIN(TestBusyFrames)
#include "test_busy_frames.moc"
