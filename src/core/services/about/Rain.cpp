/*
 * Drives the about window's rain. InitRain turns pixels into a grid and seeds the drops. Each
 * RainStep draws every drop through the canvas and then advances the one tick shared by all drops,
 * which decides by each drop's speed whether it moves.
 */
#include "core/services/about/Rain.h"

#include <QRandomGenerator>

TRain::TRain(RandomSource random) : FRandom(std::move(random)) {
    FDrops.reserve(MaxDrops);
}

int TRain::Random(int bound) const {
    // A bound below 1 never reaches the source; 0 comes back, so an empty grid still yields row 0.
    if (bound < 1)
        return 0;
    if (FRandom)
        return FRandom(bound);
    return static_cast<int>(QRandomGenerator::global()->bounded(bound));
}

void TRain::InitRain(int bitmapWidth, int bitmapHeight) {
    // Integer division drops partial cells: 100 x 50 pixels give 12 columns and 4 rows.
    FMatrixWidth = bitmapWidth / CharWidth;
    FMatrixHeight = bitmapHeight / CharHeight;
    ResetDrops();
}

void TRain::ResetDrops() {
    FDrops.clear();
    const int wanted = 2 * FMatrixWidth;
    for (int i = 0; i < wanted; ++i)
        AddDrop();
}

void TRain::AddDrop() {
    if (static_cast<int>(FDrops.size()) >= MaxDrops || FMatrixWidth < 1)
        return;
    TRainDrop drop;
    // Columns are dealt out in turn: with 12 columns, drops 0..23 land twice in each column.
    drop.Column = static_cast<int>(FDrops.size()) % FMatrixWidth;
    drop.Row = Random(FMatrixHeight);
    drop.Speed = 1 + Random(3);
    drop.Brightness = Random(100);
    FDrops.push_back(drop);
}

void TRain::RainStep(IRainCanvas& canvas) {
    for (TRainDrop& drop : FDrops) {
        const QChar c = FAlphabet.isEmpty() ? QChar(u' ') : FAlphabet.at(Random(FAlphabet.size()));
        DrawDropChar(canvas, drop, c);
        if (FTick % static_cast<std::uint32_t>(drop.Speed) == 0) {
            ++drop.Row;
            // The head runs one row past the grid's hidden last row before the drop restarts at
            // the top with a new speed and brightness.
            if (drop.Row > FMatrixHeight + 1) {
                drop.Row = 0;
                drop.Speed = 1 + Random(3);
                drop.Brightness = Random(100);
            }
        }
    }
    ++FTick;
}

int TRain::TailRow(int row, int matrixHeight) {
    int tail = row - TailLength;
    const int wrap = matrixHeight + 1;
    // Example: row 5 with height 30 gives -35, then -4, then 27.
    while (tail < 0)
        tail += wrap;
    return tail;
}

TRainColour TRain::HeadColour(int brightness) {
    // Example: brightness 50 gives f = 127 and the colour (74, 127, 49).
    const int f = brightness * 255 / 100;
    return {f * 150 / 255, f, f * 100 / 255};
}

TRainColour TRain::TrailColour(int brightness) {
    // The trail is a third as bright as the head: brightness 50 gives g = 42 and the colour (24,
    // 42, 16).
    const int g = brightness * 255 / 100 / 3;
    return {g * 150 / 255, g, g * 100 / 255};
}

void TRain::DrawDropChar(IRainCanvas& canvas, const TRainDrop& drop, QChar c) const {
    const int x = drop.Column * CharWidth;
    canvas.EraseCell(x, TailRow(drop.Row, FMatrixHeight) * CharHeight);
    // Row 0 has no row above it, so only the head is drawn there.
    if (drop.Row > 0)
        canvas.DrawChar(c, x, (drop.Row - 1) * CharHeight, TrailColour(drop.Brightness));
    canvas.DrawChar(c, x, drop.Row * CharHeight, HeadColour(drop.Brightness));
}
