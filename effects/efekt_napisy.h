// Effect 3: thirty captions drifting leftwards, larger and faster with the index.
#pragma once

#include <array>
#include <string>

#include "UEfekty.h"
#include "basics.h"

// One caption
struct TNapis {
    double X = 0.0;                         // left edge, pixels; decreases
    double Y = 0.0;                         // top edge, pixels; fixed
    TColor Color = 0;                       // font colour, each channel 128..254
    std::string Text;                       // one of the caption texts (UTF-8)
    std::string FontName;                   // "Fixedsys", "Courier New", "Times New Roman" or "Verdana"
    std::int32_t FontSize = 0;              // points, 2i + 20
    double Speed = 0.0;                     // pixels per second leftwards, 10i + 100
};

class TEfektNapisy : public TCustomEfekt {
public:
    explicit TEfektNapisy(std::int32_t param);   // param unused; seven draws per caption
    void Update(std::uint32_t tick) override;    // moves by elapsed time; at or past -1000 jumps to 800
    void Render(TDirectDrawSurface& surface) override; // clear brush, font style left as found

    static constexpr int kCount = 30;
    std::array<TNapis, kCount> FCaptions;   // drawn in index order
};
