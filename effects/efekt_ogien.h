// Effect 5: block fire. A 114 x 85 grid of 7 x 7 blocks rises from a white bottom row;
// each step a cell copies a random neighbour below and cools it (blue, then green, then red).
#pragma once

#include "UEfekty.h"

class TEfektOgien : public TCustomEfekt {
public:
    static constexpr int kColumns = 114, kRows = 85, kBlock = 7;

    explicit TEfektOgien(std::int32_t param);  // param ignored; makes 43 steps
    void Update(std::uint32_t tick) override;  // tick ignored; exactly one step, rows 0..83
    void Render(TDirectDrawSurface& surface) override; // one 7 x 7 fill per non-black cell

    // The new value of a cell from its source colour (chosen from the row below) and the
    // cell straight below it; draws Random(24) unless the result is black.
    static TColor next_cell(TColor source, TColor below);

    TColor FCells[kColumns][kRows] = {};        // column first; row 84 stays white
};
