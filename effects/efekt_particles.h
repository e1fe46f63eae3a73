// Effect 9: 1,500 particles in one of four modes: falling field (0), leftward
// stream (1), fountain (2), burst (3). Any other mode shows nothing.
#pragma once

#include <array>

#include "UEfekty.h"
#include "basics.h"

// One particle. A dead one has X, Y, VX, VY all -1.0 and Color 0.
struct TParticle {
    double X = 0.0;                         // pixels from the left edge
    double Y = 0.0;                         // pixels from the top, growing downward
    double VX = 0.0;                        // pixels per 10 ms
    double VY = 0.0;                        // pixels per 10 ms, positive downward
    TColor Color = 0;
};

class TEfektParticles : public TCustomEfekt {
public:
    explicit TEfektParticles(std::int32_t param); // param: mode 0..3, -1 random (one Random(4))
    void Update(std::uint32_t tick) override;     // mode rule, then motion; then 10 emitted (modes 2, 3)
    void Render(TDirectDrawSurface& surface) override; // a 3x3 square per particle whose X is not -1.0

    void ResetParticle(int index);          // make it dead
    void AdvanceRing();                     // FNext := (FNext + 1) mod 1500

    static constexpr int kCount = 1500;
    static constexpr int kEmitPerUpdate = 10;
    std::array<TParticle, kCount> FParticles;
    std::int32_t FMode = 0;                 // fixed at construction
    std::int32_t FNext = 0;                 // the slot the emitter fills next
};
