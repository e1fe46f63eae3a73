#include "efekt_ogien.h"

#include "random.h"

TEfektOgien::TEfektOgien(std::int32_t) {
    for (auto& column : FCells) column[kRows - 1] = RGB(255, 255, 255);
    // Start with grown flames: the first frame's own Update makes the 44th step.
    for (int i = 0; i < 43; ++i) Update(0);
}

TColor TEfektOgien::next_cell(TColor c, TColor below) {
    // Blue is tested on the source, green and red on the cell straight below: the two
    // tests deliberately look at different cells. The raises touch only the copy.
    if (B(c) > 24) return RGB(R(c), G(c), B(c) - Random(24) - 1);
    if (G(below) > 24) {
        std::uint32_t g = G(c) < 24 ? 24 : G(c);
        return RGB(R(c), g - Random(24) - 1, 0);
    }
    if (R(below) > 24) {
        std::uint32_t r = R(c) < 24 ? 24 : R(c);
        return RGB(r - Random(24) - 1, 0, 0);
    }
    return 0;
}

void TEfektOgien::Update(std::uint32_t) {
    // In place, top row first: each row reads only the row below, which this step has not
    // reached yet, so the order matters only for the sequence of draws.
    constexpr int last = kColumns - 1;
    for (int row = 0; row < kRows - 1; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            int from;
            if (col == 0) from = Random(2);
            else if (col == last) from = last - 1 + Random(2);
            else from = col - 1 + Random(3);
            FCells[col][row] = next_cell(FCells[from][row + 1], FCells[col][row + 1]);
        }
    }
}

void TEfektOgien::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    // Setting the colour also makes a clear brush solid, so no style is set here.
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const TColor c = FCells[col][row];
            if (c == 0) continue;
            canvas.Brush.SetColor(c);
            canvas.FillRect(kBlock * col, kBlock * row, kBlock * col + kBlock, kBlock * row + kBlock);
        }
    }
    surface.ReleaseCanvas();
}
