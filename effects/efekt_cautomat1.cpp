#include "efekt_cautomat1.h"

#include <algorithm>

#include "random.h"

TEfektCAutomat1::TEfektCAutomat1(std::int32_t) {
    FLastTick = 0;
    const std::uint32_t blue = Random(127) + 128;
    const std::uint32_t green = Random(127) + 128;
    const std::uint32_t red = Random(127) + 128;
    FColor = RGB(red, green, blue);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) FCells[x][y] = Random(2) == 0 ? 1 : 0;
}

int TEfektCAutomat1::live_neighbours(int x, int y) const {
    const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, kColumns - 1);
    const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, kRows - 1);
    int n = -FCells[x][y];  // the box sum below counts the cell itself
    for (int nx = x0; nx <= x1; ++nx)
        for (int ny = y0; ny <= y1; ++ny) n += FCells[nx][ny];
    return n;
}

void TEfektCAutomat1::step() {
    // No second buffer: cells above and to the left already hold this step's values
    // when a cell is evaluated. That asymmetry is part of the look.
    auto vote = [](std::uint8_t& cell, int n) {
        if (n > 4) cell = 1;
        else if (n < 4) cell = 0;
    };
    for (int y = 0; y < kRows; ++y) {
        const bool inner_row = y > 0 && y < kRows - 1;
        for (int x = 0; x < kColumns; ++x) {
            if (!inner_row || x == 0 || x == kColumns - 1) {
                vote(FCells[x][y], live_neighbours(x, y));
                continue;
            }
            // Away from the border all eight neighbours exist; columns are contiguous.
            const std::uint8_t* l = &FCells[x - 1][y];
            const std::uint8_t* c = &FCells[x][y];
            const std::uint8_t* r = &FCells[x + 1][y];
            vote(FCells[x][y], l[-1] + l[0] + l[1] + c[-1] + c[1] + r[-1] + r[0] + r[1]);
        }
    }
}

void TEfektCAutomat1::Update(std::uint32_t tick) {
    if (FLastTick == 0) FLastTick = tick;
    if (tick - FLastTick <= 100u) return;  // unsigned: a wrap of the counter keeps the pacing
    step();
    FLastTick = tick;  // time beyond the 100 ms is not carried over
}

void TEfektCAutomat1::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(FColor);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            if (FCells[x][y] != 0)
                canvas.FillRect(kPitch * x, kPitch * y, kPitch * x + kSquare, kPitch * y + kSquare);
    surface.ReleaseCanvas();
}
