#include "efekt_matrix.h"

#include "fonts.h"
#include "random.h"

TEfektMatrix::TEfektMatrix(std::int32_t) {
    FLastTick = 0;
    // The pictures depend on this exact sequence of draws: never reorder or skip one.
    for (TMatrixElement& e : FElements) {
        const std::int32_t r = Random(127);
        e.Y = Random(800) - 400;
        e.Color = RGB(0, r + 128, 0);
        CaptionText(-1, e.Text);
        e.Speed = r + 50;                   // brighter columns fall faster
    }
}

void TEfektMatrix::Update(std::uint32_t tick) {
    if (FLastTick == 0) FLastTick = tick;
    const std::uint32_t elapsed = tick - FLastTick;  // unsigned: a counter wrap stays small
    for (TMatrixElement& e : FElements) {
        e.Y = static_cast<double>(static_cast<long double>(elapsed) / 1000.0L * static_cast<long double>(e.Speed) +
                                  static_cast<long double>(e.Y));
        if (e.Y > 600.0) e.Y = -400.0;      // overshoot dropped on purpose
    }
    FLastTick = tick;
}

int TEfektMatrix::column_x(int i) {
    // 40/3 in extended precision never lands on a tie for i in 0..59.
    return Round(static_cast<long double>(i) * (40.0L / 3.0L));
}

void TEfektMatrix::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsClear);
    canvas.Font.Name = "Courier New";
    canvas.Font.Size = 9;
    const int h = canvas.TextHeight("X");
    for (int i = 0; i < kCount; ++i) {
        const TMatrixElement& e = FElements[i];
        canvas.Font.Color = e.Color;
        const int x = column_x(i);
        const std::string_view text = e.Text;
        std::size_t pos = 0;
        for (int row = 0; pos < text.size(); ++row) {
            const std::size_t start = pos;
            next_code_point(text, pos);     // one character may span several bytes
            const long double top = static_cast<long double>(static_cast<std::int64_t>(row) * h) +
                                    static_cast<long double>(e.Y);
            canvas.TextOut(x, Round(top), text.substr(start, pos - start));
        }
    }
    surface.ReleaseCanvas();
}
