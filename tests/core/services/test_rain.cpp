// The about window's rain and small rules, checked without a window.
#include "TestEnvironment.h"
#include "core/services/about/AboutRules.h"
#include "core/services/about/Rain.h"

#include <QtTest>

#include <deque>

namespace {

// One recorded canvas call; erase cells come from EraseCell and so carry no character and a
// default colour.
struct DrawnCell {
    bool erase = false;
    QChar c;
    int x = 0;
    int y = 0;
    TRainColour colour;
};

// Keeps every canvas call in the order TRain made it, so a test can check both what was drawn and
// that the tail's erase came before the trail and the head.
class RecordingCanvas final : public IRainCanvas {
public:
    QList<DrawnCell> cells;
    void EraseCell(int x, int y) override { cells.append({true, QChar(), x, y, {}}); }
    void DrawChar(QChar c, int x, int y, const TRainColour& colour) override {
        cells.append({false, c, x, y, colour});
    }
};

// Answers from a script, then the largest value allowed, and records every bound asked for.
struct ScriptedRandom {
    // Consumed from the front, one per call.
    std::deque<int> answers;
    QList<int> bounds;
    // Records each bound before answering, so a test can check which draws were asked for and in
    // what order; once the script is spent, a bound of 3 gets 2.
    int operator()(int bound) {
        bounds.append(bound);
        if (answers.empty())
            return bound - 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace

// Lets TRainColour serve as a QTest data column in colours_data.
Q_DECLARE_METATYPE(TRainColour)

class TestRain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridAndDropsForTheWindowSize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("drops");
        // Cells are 8 by 12 pixels: 446 / 8 = 55 columns and 374 / 12 = 31 rows, both rounded
        // down, and two drops per column make 110.
        QTest::newRow("about window 446 x 374") << 446 << 374 << 55 << 31 << 110;
        // Seven pixels make no whole column, so the rain has no drops at all.
        QTest::newRow("one cell short of a column") << 7 << 374 << 0 << 31 << 0;
        QTest::newRow("exactly one cell") << 8 << 12 << 1 << 1 << 2;
        // 3000 columns would want 6000 drops; the cap stops at 5000, and 120 / 12 gives 10 rows.
        QTest::newRow("capped at 5000 drops") << 8 * 3000 << 120 << 3000 << 10 << 5000;
    }
    void gridAndDropsForTheWindowSize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, drops);
        TRain rain;
        rain.InitRain(width, height);
        QCOMPARE(rain.MatrixWidth(), columns);
        QCOMPARE(rain.MatrixHeight(), rows);
        QCOMPARE(int(rain.Drops().size()), drops);
        // Drops are dealt to the columns in turn, so each column starts with two.
        QList<int> perColumn(columns, 0);
        for (std::size_t i = 0; i < rain.Drops().size(); ++i) {
            const TRainDrop& d = rain.Drops()[i];
            QCOMPARE(d.Column, int(i) % columns);
            ++perColumn[d.Column];
            QVERIFY(d.Row >= 0 && d.Row < rows);
            QVERIFY(d.Speed >= 1 && d.Speed <= 3);
            QVERIFY(d.Brightness >= 0 && d.Brightness <= 99);
        }
        // Under the cap, dealing in turn leaves 2000 columns with two drops and 1000 with one, so
        // the even count holds only below it.
        if (drops < TRain::MaxDrops)
            for (int n : perColumn)
                QCOMPARE(n, 2);
    }

    // With one drop removed there are 4999, and the added drop takes the next column in the
    // dealing order: drop 4999 lands in column 4999 % 3000 = 1999.
    void addDropStopsAtTheCap() {
        TRain rain;
        rain.InitRain(8 * 3000, 120);
        QCOMPARE(int(rain.Drops().size()), 5000);
        rain.AddDrop();
        QCOMPARE(int(rain.Drops().size()), 5000);
        rain.Drops().pop_back();
        rain.AddDrop();
        QCOMPARE(int(rain.Drops().size()), 5000);
        QCOMPARE(rain.Drops().back().Column, 4999 % 3000);
    }

    // The first three draws of a new drop are its row (bound = rows), its speed minus one (bound
    // 3) and its brightness (bound 100): answer 2 gives speed 3.
    void newDropTakesItsValuesFromTheRandomSource() {
        ScriptedRandom random;
        random.answers = {7, 2, 42}; // row, speed - 1, brightness
        // std::ref makes TRain call this very object, so the answers it takes and the bounds it
        // records are the ones the test reads.
        TRain rain(std::ref(random));
        // 16 / 8 = 2 columns and 120 / 12 = 10 rows, hence the first bound of 10.
        rain.InitRain(16, 120); // 2 columns, 10 rows: four drops
        const TRainDrop& first = rain.Drops().front();
        QCOMPARE(first.Row, 7);
        QCOMPARE(first.Speed, 3);
        QCOMPARE(first.Brightness, 42);
        QCOMPARE(random.bounds.mid(0, 3), (QList<int>{10, 3, 100}));
    }

    // Each row fits a tail 40 rows behind the head, raised by matrixHeight + 1 while negative: 3 -
    // 40 = -37, then -5, then 27.
    void tailRow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("matrixHeight");
        QTest::addColumn<int>("tail");
        QTest::newRow("row 3 of 31 wraps twice") << 3 << 31 << 27;
        QTest::newRow("row 0 of 31") << 0 << 31 << 24;
        QTest::newRow("row 40 is its own tail's start") << 40 << 31 << 0;
        QTest::newRow("row 45 needs no wrap") << 45 << 31 << 5;
        QTest::newRow("short grid wraps many times") << 3 << 10 << 7;
    }
    void tailRow() {
        QFETCH(int, row);
        QFETCH(int, matrixHeight);
        QFETCH(int, tail);
        QCOMPARE(TRain::TailRow(row, matrixHeight), tail);
    }

    // Each row fits a head of {148, 252, 98} scaled by brightness / 99 and truncated (252 * 50 /
    // 99 = 127), with the trail being each head channel divided by 3.
    void colours_data() {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<TRainColour>("head");
        QTest::addColumn<TRainColour>("trail");
        QTest::newRow("99") << 99 << TRainColour{148, 252, 98} << TRainColour{49, 84, 32};
        QTest::newRow("50") << 50 << TRainColour{74, 127, 49} << TRainColour{24, 42, 16};
        QTest::newRow("1") << 1 << TRainColour{1, 2, 0} << TRainColour{0, 0, 0};
        QTest::newRow("0") << 0 << TRainColour{0, 0, 0} << TRainColour{0, 0, 0};
    }
    void colours() {
        QFETCH(int, brightness);
        QFETCH(TRainColour, head);
        QFETCH(TRainColour, trail);
        QCOMPARE(TRain::HeadColour(brightness), head);
        QCOMPARE(TRain::TrailColour(brightness), trail);
    }

    // Row 0 has no row above it, so no trail is drawn there.
    void drawDropCharErasesTheTailAndDrawsTrailAndHead_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("trail");
        QTest::newRow("row 0 draws only its head") << 0 << false;
        QTest::newRow("row 3 draws trail and head") << 3 << true;
    }
    void drawDropCharErasesTheTailAndDrawsTrailAndHead() {
        QFETCH(int, row);
        QFETCH(bool, trail);
        TRain rain;
        rain.InitRain(446, 374);
        RecordingCanvas canvas;
        // Column 5, at speed 1 and full brightness: x is 5 * 8 = 40.
        const TRainDrop drop{5, row, 1, 99};
        rain.DrawDropChar(canvas, drop, u'k');
        QCOMPARE(canvas.cells.size(), trail ? 3 : 2);
        const DrawnCell& erase = canvas.cells.front();
        QVERIFY(erase.erase);
        QCOMPARE(erase.x, 40);
        // The erase goes to the tail's row, so one cell is cleared for each head that is drawn.
        QCOMPARE(erase.y, TRain::TailRow(row, 31) * 12);
        if (trail) {
            const DrawnCell& t = canvas.cells[1];
            QVERIFY(!t.erase);
            QCOMPARE(t.c, QChar(u'k'));
            QCOMPARE(t.x, 40);
            // The trail sits one row above the head and takes the same character in the dimmer
            // colour.
            QCOMPARE(t.y, (row - 1) * 12);
            QCOMPARE(t.colour, (TRainColour{49, 84, 32}));
        }
        const DrawnCell& head = canvas.cells.back();
        QVERIFY(!head.erase);
        QCOMPARE(head.y, row * 12);
        QCOMPARE(head.colour, (TRainColour{148, 252, 98}));
    }

    // 8 by 36 pixels make one column of three rows, and its two drops are overwritten to set up
    // the case.
    void stepMovesEachDropByItsSpeedAndRestartsBelowTheGrid() {
        ScriptedRandom random;
        TRain rain(std::ref(random));
        rain.SetAlphabet(QStringLiteral("kes"));
        rain.InitRain(8, 36); // one column, three rows, two drops
        std::vector<TRainDrop>& drops = rain.Drops();
        drops[0] = {0, 0, 2, 10};
        // A drop at row matrixHeight + 1 restarts at row 0 on the next step.
        drops[1] = {0, 4, 1, 20};      // the last row below the grid (matrixHeight + 1)
        // A bound of 3 is the alphabet's length, so answer 1 picks "e" and 0 picks "k".
        random.answers = {1, 0, 0, 2}; // characters and the restarted drop's speed/brightness
        random.bounds.clear();
        RecordingCanvas canvas;
        rain.RainStep(canvas); // tick 0: every speed moves
        QCOMPARE(drops[0].Row, 1);
        QCOMPARE(drops[1].Row, 0);
        QCOMPARE(drops[1].Speed, 1);
        QCOMPARE(drops[1].Brightness, 2);
        // The restarted drop asks for a speed and a brightness but no row, since it always starts
        // again at row 0.
        QCOMPARE(random.bounds, (QList<int>{3, 3, 3, 100}));
        // The first drop drew "e" (index 1), the second "k" (index 0).
        QCOMPARE(canvas.cells.back().c, QChar(u'k'));
        QCOMPARE(canvas.cells[1].c, QChar(u'e'));
        // Each step advances the tick by one.
        QCOMPARE(rain.Tick(), 1u);
        random.answers = {0, 0};
        // Ticks 0, 1 and 2 fit a drop moving only when the tick is a multiple of its speed.
        rain.RainStep(canvas); // tick 1: speed 2 waits, speed 1 moves
        QCOMPARE(drops[0].Row, 1);
        QCOMPARE(drops[1].Row, 1);
        rain.RainStep(canvas); // tick 2: both move
        QCOMPARE(drops[0].Row, 2);
        QCOMPARE(drops[1].Row, 2);
    }

    // Each interval fits 5 * screenDpi / windowDpi rounded half to even, then raised to at least
    // 1: 96 / 192 gives 2.5 and so 2, while 96 / 1000 gives 0.48, which is raised to 1.
    void eggTimerInterval_data() {
        QTest::addColumn<double>("screenDpi");
        QTest::addColumn<double>("windowDpi");
        QTest::addColumn<int>("interval");
        QTest::newRow("96 / 96") << 96.0 << 96.0 << 5;
        QTest::newRow("96 / 144") << 96.0 << 144.0 << 3;
        QTest::newRow("96 / 192 half to even") << 96.0 << 192.0 << 2;
        QTest::newRow("144 / 96 half to even") << 144.0 << 96.0 << 8;
        QTest::newRow("96 / 128") << 96.0 << 128.0 << 4;
        QTest::newRow("at least one") << 96.0 << 1000.0 << 1;
    }
    void eggTimerInterval() {
        QFETCH(double, screenDpi);
        QFETCH(double, windowDpi);
        QFETCH(int, interval);
        QCOMPARE(EggTimerInterval(screenDpi, windowDpi), interval);
    }

    // Each ASCII letter is lowered and each blank becomes its own dash, so two blanks give two
    // dashes.
    void helpPath_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("path");
        QTest::newRow("My Tool 2") << "My Tool 2"
                                   << "/help/my-tool-2/";
        QTest::newRow("Veltrino") << "Veltrino"
                                  << "/help/veltrino/";
        QTest::newRow("two blanks") << "A  B"
                                    << "/help/a--b/";
        // The Ö and the ç are left as they are and only the ASCII X is lowered.
        QTest::newRow("only ASCII folded")
            << QStringLiteral("Ölçer X") << QStringLiteral("/help/Ölçer-x/");
    }
    void helpPath() {
        QFETCH(QString, product);
        QFETCH(QString, path);
        QCOMPARE(HelpPath(product), path);
    }

    // A click is swallowed only on the same button and menu, less than 100 ms after the menu
    // closed.
    void dropDownReclick_data() {
        QTest::addColumn<quint32>("closedAt");
        QTest::addColumn<quint32>("clickAt");
        QTest::addColumn<bool>("sameButton");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("the closing click, 99 ms") << 1000u << 1099u << true << true;
        QTest::newRow("100 ms later opens") << 1000u << 1100u << true << false;
        QTest::newRow("another button opens") << 1000u << 1010u << false << false;
        // The difference is taken modulo 2^32: 0x10 - 0xFFFFFFF0 is 0x20, which is 32 ms, so the
        // click is still swallowed.
        QTest::newRow("counter wrapped") << 0xFFFFFFF0u << 0x10u << true << true;
    }
    void dropDownReclick() {
        QFETCH(quint32, closedAt);
        QFETCH(quint32, clickAt);
        QFETCH(bool, sameButton);
        QFETCH(bool, swallowed);
        // Only the addresses of these ints are used, as the identities of the buttons and the
        // menu.
        int button = 0, other = 0, menu = 0;
        TDropDownMemory memory;
        // Before the menu has ever closed, no click is swallowed.
        QVERIFY(!memory.SwallowClick(&button, &menu, clickAt));
        memory.MenuClosed(&button, &menu, closedAt);
        QCOMPARE(memory.SwallowClick(sameButton ? &button : &other, &menu, clickAt), swallowed);
        // A swallowed click forgets the menu: the next click opens it even at once.
        if (swallowed)
            QVERIFY(!memory.SwallowClick(&button, &menu, clickAt));
    }
};

VELTRINO_TEST_CORE_MAIN(TestRain)
#include "test_rain.moc"
