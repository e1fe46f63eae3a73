/*
 * The constructor paints the rosettes once onto an off-screen surface, and no line is drawn again
 * after that. Update turns the tick into a phase held in FAngle, and Render passes the finished
 * surface and that phase to a rotating or a waving blit. Calling Render before Update shows phase
 * 0.
 */
#include "efekt_modyfikacje.h"

#include <cmath>
#include <numbers>

#include "random.h"

TEfektModyfikacje::TEfektModyfikacje(std::int32_t param) {
    // Random is called only for a param other than 1 or 2, so an explicit mode leaves the shared
    // seed untouched.
    FMode = (param == 1 || param == 2) ? param : Random(2) + 1;
    FWidth = 480;
    FHeight = 480;
    // Tests may run without a display; a plain surface has the same format.
    FSurface = DisplayRef ? DisplayRef->CreateSurface() : std::make_unique<TDirectDrawSurface>();
    FSurface->SetSize(FWidth, FHeight);
    FSurface->Fill(0);
    draw_pattern(FSurface->Canvas());
    FSurface->ReleaseCanvas();
}

void TEfektModyfikacje::draw_pattern(TCanvas& canvas) const {
    constexpr long double pi = std::numbers::pi_v<long double>;
    const long double cx = FWidth / 2.0L, cy = FHeight / 2.0L;
    struct Ring {
        int divisor;
        TColor pen;
    };
    constexpr Ring rings[] = {
        {2, RGB(255, 255, 0)}, {3, RGB(0, 255, 0)}, {5, RGB(255, 0, 0)}, {10, RGB(255, 255, 255)}};
    // Angles grow counter-clockwise on screen (y grows downward).
    auto x_at = [&](long double t, int k) { return Round(Cos(t) * FWidth / k + cx); };
    auto y_at = [&](long double t, int k) { return Round(cy - Sin(t) * FHeight / k); };

    // Each step draws one 90-degree chord per ring, and 40 steps of pi / 20 make a full turn.
    // Dividing 480 by the divisors gives radii of 240, 160, 96 and 48.
    double a = 0;  // kept as a double between steps, like the angle it reproduces
    for (int i = 0; i < 40; ++i) {
        for (const Ring& ring : rings) {
            canvas.Pen.Color = ring.pen;
            canvas.MoveTo(x_at(a, ring.divisor), y_at(a, ring.divisor));
            const long double b = a + pi / 2;
            canvas.LineTo(x_at(b, ring.divisor), y_at(b, ring.divisor));
        }
        a = static_cast<double>(a + pi / 20);
    }
}

void TEfektModyfikacje::Update(std::uint32_t tick) { FAngle = static_cast<std::int32_t>((tick / 75u) % 256u); }

void TEfektModyfikacje::Render(TDirectDrawSurface& surface) {
    const TRect src{0, 0, FWidth, FHeight};
    if (FMode == 1) {
        surface.DrawRotate(400, 300, FWidth, FHeight, src, *FSurface, 0.5, 0.5, false, FAngle);
    } else {
        surface.DrawWave(400 - FWidth / 2, 300 - FHeight / 2, FWidth, FHeight, src, *FSurface, false,
                         FAngle / 15, FAngle / 2, FAngle);
    }
}
