// Effect 7: a two-state majority-vote automaton on 266 x 200 cells, updated in place
// at most once per frame and only after more than 100 ms.
#pragma once

#include "UEfekty.h"

class TEfektCAutomat1 : public TCustomEfekt {
public:
    static constexpr int kColumns = 266, kRows = 200, kPitch = 3, kSquare = 2;

    explicit TEfektCAutomat1(std::int32_t param);  // param ignored; 3 colour draws, 53,200 cell draws
    void Update(std::uint32_t tick) override;      // one step when tick - FLastTick > 100 (unsigned)
    void Render(TDirectDrawSurface& surface) override; // 2 x 2 squares at a 3-pixel pitch

    void step();                                    // one in-place majority step
    int live_neighbours(int x, int y) const;        // 0..8; outside the grid counts as dead

    TColor FColor = 0;                              // live colour, components 128..254
    std::uint8_t FCells[kColumns][kRows] = {};      // column first; 0 dead, 1 live
};
