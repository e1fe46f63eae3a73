// Effect 1: full-screen grey noise, drawn anew on every frame.
#pragma once

#include "UEfekty.h"
#include "bitmap.h"

class TEfektSzum : public TCustomEfekt {
public:
    explicit TEfektSzum(std::int32_t param);   // param ignored
    void Update(std::uint32_t tick) override;  // tick ignored; 76,800 draws of Random(196), row order
    void Render(TDirectDrawSurface& surface) override; // one stretch draw onto (0, 0, 800, 600)

    TDIB FNoise;                                // 320 x 240, 32 bits per pixel; grey 0..195
};
