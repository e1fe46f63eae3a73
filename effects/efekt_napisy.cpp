#include "efekt_napisy.h"

#include "random.h"

namespace {

constexpr const char* kFontNames[4] = {"Fixedsys", "Courier New", "Times New Roman", "Verdana"};

}  // namespace

TEfektNapisy::TEfektNapisy(std::int32_t) {
    FLastTick = 0;
    // The pictures depend on this exact sequence of draws: never reorder or skip one.
    for (int i = 0; i < kCount; ++i) {
        TNapis& c = FCaptions[i];
        c.X = Random(2000) - 1000;
        c.Y = Random(800) - 100;
        const std::uint32_t blue = Random(127) + 128;
        const std::uint32_t green = Random(127) + 128;
        const std::uint32_t red = Random(127) + 128;
        c.Color = RGB(red, green, blue);
        c.FontSize = 2 * i + 20;
        c.FontName = kFontNames[Random(4)];
        CaptionText(-1, c.Text);
        c.Speed = 10 * i + 100;
    }
}

void TEfektNapisy::Update(std::uint32_t tick) {
    if (FLastTick == 0) FLastTick = tick;
    const std::uint32_t elapsed = tick - FLastTick;  // unsigned: a counter wrap stays small
    for (TNapis& c : FCaptions) {
        c.X = static_cast<double>(static_cast<long double>(c.X) -
                                  static_cast<long double>(elapsed) / 1000.0L * static_cast<long double>(c.Speed));
        // The overshoot is dropped on purpose: every caption re-enters at the same edge.
        if (!(c.X > -1000.0)) c.X = 800.0;
    }
    FLastTick = tick;
}

void TEfektNapisy::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsClear);
    for (const TNapis& c : FCaptions) {
        canvas.Font.Name = c.FontName;
        canvas.Font.Size = c.FontSize;
        canvas.Font.Color = c.Color;
        canvas.TextOut(Round(c.X), Round(c.Y), c.Text);
    }
    surface.ReleaseCanvas();
}
