#include "efekt_cautomat2.h"

#include <cmath>
#include <vector>

#include "pixels.h"
#include "random.h"

namespace {

// Moves by heading 0..7: up, then clockwise in 45-degree steps (y grows downward).
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

constexpr std::int32_t kMaxSteps = 9999;

// sin k for every step index a tile can reach, filled once per process.
const std::vector<long double>& step_sines() {
    static const std::vector<long double> table = [] {
        std::vector<long double> t(kMaxSteps + 1);
        for (std::int32_t k = 0; k <= kMaxSteps; ++k) t[k] = Sin(static_cast<long double>(k));
        return t;
    }();
    return table;
}

long double sin_of_step(std::int32_t k) {
    if (k >= 0 && k <= kMaxSteps) return step_sines()[k];
    return Sin(static_cast<long double>(k));
}

enum class Trig { Cos, Sin };

// cos c or sin c of a colour. Colours at 16-bit precision (all that a tile holds) are
// computed once per process; a long double sine of a large argument costs far more than
// the rest of a step.
long double colour_term(Trig which, std::int32_t c) {
    const auto exact = [&] {
        const auto x = static_cast<long double>(c);
        return which == Trig::Cos ? Cos(x) : Sin(x);
    };
    const Rgb565::Pixel p = Rgb565::pack(static_cast<TColor>(c));
    if (Rgb565::unpack(p) != static_cast<TColor>(c)) return exact();
    struct Table {
        std::vector<long double> value;
        std::vector<std::uint8_t> known;
    };
    static Table tables[2];
    Table& t = tables[which == Trig::Cos ? 0 : 1];
    if (t.value.empty()) {
        t.value.resize(65536);
        t.known.assign(65536, 0);
    }
    if (!t.known[p]) {
        t.value[p] = exact();
        t.known[p] = 1;
    }
    return t.value[p];
}

}  // namespace

PainterTurn::PainterTurn(std::int32_t r, std::int32_t m) : r_(r), m_(m) {
    if (r_ == 10 || r_ == 11) {
        sin_m_ = Sin(static_cast<long double>(m_));
        cos_m_ = Cos(static_cast<long double>(m_));
    }
}

std::int32_t PainterTurn::operator()(std::int32_t c, std::int32_t k) {
    // Same terms in the same order as turn_by_rule, so the sums round identically.
    if (r_ == 10) return Round(colour_term(Trig::Cos, c) + sin_of_step(k) - sin_m_) % 3;
    if (r_ == 11) return Round(colour_term(Trig::Sin, c) * cos_m_ + Random(10)) % 3 - 1;
    return TEfektCAutomat2::turn_by_rule(r_, c, k, m_);
}

TEfektCAutomat2::TEfektCAutomat2(std::int32_t) {
    FSurface = DisplayRef ? DisplayRef->CreateSurface() : std::make_unique<TDirectDrawSurface>();
    FSurface->SetSize(800, 600);
    FSurface->Fill(0);
    step_sines();  // built here rather than in the first frame that needs it
}

TEfektCAutomat2::~TEfektCAutomat2() = default;

void TEfektCAutomat2::Update(std::uint32_t) {
    const std::int32_t row = Random(7);
    const std::int32_t column = Random(9);
    PaintTile(column, row);
}

void TEfektCAutomat2::Render(TDirectDrawSurface& surface) {
    surface.Draw(0, 0, TRect{0, 0, 800, 600}, *FSurface, false);
}

void TEfektCAutomat2::PaintTile(std::int32_t column, std::int32_t row) {
    TBitmap tile;
    tile.SetWidth(kTile);
    tile.SetHeight(kTile);
    TCanvas& tc = tile.Canvas();
    tc.Brush.SetStyle(bsSolid);
    tc.Brush.SetColor(0);
    tc.FillRect(0, 0, kTile, kTile);

    PainterParams p;
    p.N = Random(5000) + 5000;
    p.r = Random(12);
    p.m = Random(100) + 1;
    p.mode = Random(5) - 2;
    walk(tile, p);

    FSurface->Canvas().Draw(kTile * column, kTile * row, tile);
    FSurface->ReleaseCanvas();
}

std::int32_t TEfektCAutomat2::turn_by_rule(std::int32_t r, std::int32_t c, std::int32_t k, std::int32_t m) {
    // c < 2^24, k < 10^4, m in 1..100: every product below stays inside 32 bits except
    // rule 2's, which wraps on purpose. Every divisor is at least 1.
    switch (r) {
    case 0: return ((k % m) + c) % 3 - 1;
    case 1: return (k % m) % 3 - 1;
    case 2: {
        const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(c) +
                                                 static_cast<std::uint32_t>(m));
        return v % 3 - 1;  // negative for many colours: -3..1
    }
    case 3: return Round(std::sqrt(static_cast<long double>(c * m))) % 3 - 1;
    case 4: return (k * k + c / m) % 3 - 1;
    case 5: return Round(std::sqrt(static_cast<long double>(c ^ k))) % 3 - 1;
    case 6: return (c / m) % 3;
    case 7: return (c / m) % 3 - 1;
    case 8: return (k / (Random(100) + m)) % 3;
    case 9: return (c + Random(100) * m) % 3 - 1;
    case 10: {
        const long double s = Cos(static_cast<long double>(c)) + Sin(static_cast<long double>(k)) -
                              Sin(static_cast<long double>(m));
        return Round(s) % 3;
    }
    case 11: {
        const long double s = Sin(static_cast<long double>(c)) * Cos(static_cast<long double>(m)) +
                              Random(10);
        return Round(s) % 3 - 1;
    }
    default: return 0;
    }
}

std::int32_t TEfektCAutomat2::next_heading(std::int32_t d, std::int32_t t) {
    // Not modulo 8: an overshoot either way lands on 0 or 7.
    d += t;
    if (d > 7) d = 0;
    if (d < 0) d = 7;
    return d;
}

std::int32_t TEfektCAutomat2::add_to_channel(std::int32_t v) {
    v += 30;
    while (v > 255) v -= 255;  // 255, not 256: 226 becomes 1
    return v;
}

void TEfektCAutomat2::add_packed(std::int32_t& R, std::int32_t& G, std::int32_t& B) {
    const std::int32_t v = static_cast<std::int32_t>(RGB(R, G, B)) + 30;
    R = v & 0xFF;
    G = (v >> 8) & 0xFF;
    B = (v >> 16) & 0xFF;  // a carry out of blue is lost
}

namespace {

// The tile's pixels as the walk sees them. A sized 16-bit tile is read and written in
// place (the walk never leaves it); anything else goes through the canvas's clipped calls.
struct DirectPixels {
    Rgb565::Pixel* base;
    std::ptrdiff_t stride;
    TColor get(int x, int y) const { return Rgb565::unpack(base[y * stride + x]); }
    void set(int x, int y, TColor c) const { base[y * stride + x] = Rgb565::pack(c); }
};

struct CanvasPixels {
    TCanvas& canvas;
    TColor get(int x, int y) const { return canvas.GetPixel(x, y); }
    void set(int x, int y, TColor c) const { canvas.SetPixel(x, y, c); }
};

template <class Pixels>
void walk_steps(const Pixels& pixels, int max_x, int max_y, const PainterParams& p) {
    PainterTurn turn(p.r, p.m);
    std::int32_t x = 0, y = 0, d = 0;
    for (std::int32_t k = 0; k < p.N; ++k) {
        // The tile keeps 16-bit colours, so c is what the last write left after rounding.
        const auto c = static_cast<std::int32_t>(pixels.get(x, y));
        std::int32_t R = c & 0xFF, G = (c >> 8) & 0xFF, B = (c >> 16) & 0xFF;

        d = TEfektCAutomat2::next_heading(d, turn(c, k));

        x += kDx[d];
        if (x > max_x) x = 0;
        if (x < 0) x = max_x;
        y += kDy[d];
        if (y > max_y) y = 0;
        if (y < 0) y = max_y;

        switch (p.mode) {
        case -2: TEfektCAutomat2::add_packed(R, G, B); break;
        case -1:
            R = TEfektCAutomat2::add_to_channel(R);
            G = TEfektCAutomat2::add_to_channel(G);
            B = TEfektCAutomat2::add_to_channel(B);
            break;
        case 0: R = TEfektCAutomat2::add_to_channel(R); break;
        case 1: G = TEfektCAutomat2::add_to_channel(G); break;
        case 2: B = TEfektCAutomat2::add_to_channel(B); break;
        default: break;
        }
        pixels.set(x, y, RGB(R, G, B));
    }
}

}  // namespace

void TEfektCAutomat2::walk(TBitmap& tile, const PainterParams& p) {
    const int max_x = tile.Width() - 1, max_y = tile.Height() - 1;
    Picture& picture = tile.pixels();
    if (picture.format() == PixelFormat::Rgb565 && max_x >= 0 && max_y >= 0)
        walk_steps(DirectPixels{picture.row_as<Rgb565>(0), picture.pitch() / 2}, max_x, max_y, p);
    else
        walk_steps(CanvasPixels{tile.Canvas()}, max_x, max_y, p);
}
