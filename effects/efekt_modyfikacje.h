// Effect 2: a 480 x 480 picture of line rosettes, turned about the screen centre
// (mode 1) or bent into a horizontal wave (mode 2).
#pragma once

#include <memory>

#include "UEfekty.h"

class TEfektModyfikacje : public TCustomEfekt {
public:
    explicit TEfektModyfikacje(std::int32_t param); // 1 rotate, 2 wave, else one draw picks
    void Update(std::uint32_t tick) override;       // FAngle := (tick div 75) mod 256
    void Render(TDirectDrawSurface& surface) override;

    std::unique_ptr<TDirectDrawSurface> FSurface;   // the pattern, drawn once
    std::int32_t FWidth = 480;
    std::int32_t FHeight = 480;
    std::int32_t FMode = 1;                          // 1 rotate, 2 wave
    std::int32_t FAngle = 0;                         // 0..255 (256 steps per turn, 75 ms each)

private:
    void draw_pattern(TCanvas& canvas) const;
};
