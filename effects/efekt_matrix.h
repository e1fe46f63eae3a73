// Effect 4: sixty columns of green caption text falling down the screen.
#pragma once

#include <array>
#include <string>

#include "UEfekty.h"
#include "basics.h"

// One column; its screen x follows from its index
struct TMatrixElement {
    double Y = 0.0;                         // top of the first character, pixels; grows
    TColor Color = 0;                       // RGB(0, g, 0), g 128..254
    std::string Text;                       // spelled downwards, one character per row (UTF-8)
    double Speed = 0.0;                     // pixels per second downwards, g - 78 (50..176)
};

class TEfektMatrix : public TCustomEfekt {
public:
    explicit TEfektMatrix(std::int32_t param);   // param unused; three draws per column
    void Update(std::uint32_t tick) override;    // moves by elapsed time; past 600 jumps to -400
    void Render(TDirectDrawSurface& surface) override; // "Courier New" 9 pt, font style left as found

    static int column_x(int i);             // Round(i * 40/3): 0, 13, 27, 40 ... 787

    static constexpr int kCount = 60;
    std::array<TMatrixElement, kCount> FElements;
};
