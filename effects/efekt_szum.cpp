#include "efekt_szum.h"

#include "random.h"

TEfektSzum::TEfektSzum(std::int32_t) { FNoise.SetSize(320, 240, 32); }

void TEfektSzum::Update(std::uint32_t) {
    // One draw per pixel, top-left to bottom-right: the draw order is part of the picture.
    const int bytes_per_pixel = FNoise.BitCount() / 8;
    for (int y = 0; y < FNoise.Height(); ++y) {
        std::uint8_t* row = FNoise.ScanLine(y);
        for (int x = 0; x < FNoise.Width(); ++x) {
            const auto c = static_cast<std::uint8_t>(Random(196));
            std::uint8_t* p = row + x * bytes_per_pixel;
            p[0] = c;
            p[1] = c;
            p[2] = c;
            p[3] = c;
        }
    }
}

void TEfektSzum::Render(TDirectDrawSurface& surface) {
    surface.Canvas().StretchDraw(TRect{0, 0, 800, 600}, FNoise);
    surface.ReleaseCanvas();
}
