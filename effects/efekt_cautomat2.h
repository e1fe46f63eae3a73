// Effect 8: painter tiles. Each frame a painter walks 5000..9999 steps over a black
// 100 x 100 tile, turning by the colour under it and carrying a brightened colour
// forward; the tile is stamped at a random square of a persistent 800 x 600 picture.
#pragma once

#include <memory>

#include "UEfekty.h"
#include "bitmap.h"

// One tile's walk, drawn per tile in this order: N, r, m, mode.
struct PainterParams {
    std::int32_t N = 0;     // steps, 5000..9999
    std::int32_t r = 0;     // turning rule, 0..11
    std::int32_t m = 1;     // rule modulus, 1..100
    std::int32_t mode = 0;  // colour mode, -2..2
};

// One tile's turning rule, evaluated step by step with results identical to
// TEfektCAutomat2::turn_by_rule. Rules 10 and 11 take their long double sines and cosines
// from caches: those of m once per tile, sin k and the colour's terms from process-wide
// tables (a colour read from the tile is one of 65,536 16-bit colours).
class PainterTurn {
public:
    PainterTurn(std::int32_t r, std::int32_t m);
    std::int32_t operator()(std::int32_t c, std::int32_t k);  // same draws as turn_by_rule

private:
    std::int32_t r_, m_;
    long double sin_m_ = 0, cos_m_ = 0;
};

class TEfektCAutomat2 : public TCustomEfekt {
public:
    static constexpr int kTile = 100;

    explicit TEfektCAutomat2(std::int32_t param);   // param ignored
    ~TEfektCAutomat2() override;
    void Update(std::uint32_t tick) override;       // row := Random(7), then column := Random(9)
    void Render(TDirectDrawSurface& surface) override; // copies FSurface over the whole frame

    // Paints a tile and draws it at (100 * column, 100 * row); column 8 and row 6 fall
    // outside the picture and change nothing.
    void PaintTile(std::int32_t column, std::int32_t row);

    // The painter's parts (exposed for tests)
    // Walks p.N steps from (0, 0) heading up, reading and writing the tile's pixels.
    static void walk(TBitmap& tile, const PainterParams& p);
    // Turn t for colour c at step k; rules 8 and 9 draw Random(100), rule 11 Random(10).
    static std::int32_t turn_by_rule(std::int32_t r, std::int32_t c, std::int32_t k, std::int32_t m);
    static std::int32_t next_heading(std::int32_t d, std::int32_t t);  // d + t; >7 -> 0, <0 -> 7
    static std::int32_t add_to_channel(std::int32_t v);              // +30, minus 255 while > 255
    static void add_packed(std::int32_t& R, std::int32_t& G, std::int32_t& B); // RGB + 30, carries

    std::unique_ptr<TDirectDrawSurface> FSurface;   // the accumulated 800 x 600 picture
};
