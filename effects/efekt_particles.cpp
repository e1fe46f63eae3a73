/*
 * All particles live in one fixed array that is never resized. The constructor fills it with a
 * visible field in modes 0 and 1 and with dead slots otherwise. Each Update applies the mode's
 * rule, moves every slot, and in modes 2 and 3 then overwrites the next slots of a ring. Render
 * paints in array order, so higher slots cover lower ones.
 */
#include "efekt_particles.h"

#include "random.h"

TEfektParticles::TEfektParticles(std::int32_t param) {
    FMode = param == -1 ? Random(4) : param;
    FLastTick = 0;
    FNext = 0;
    // The pictures depend on this exact sequence of draws: X, Y, then VX (mode 0).
    for (int i = 0; i < kCount; ++i) {
        TParticle& p = FParticles[i];
        // Spreads 0..255 over the array: slot 0 gets 0, slot 750 gets 127 and slot 1499 gets 255.
        // Speed is derived from the same value, so brighter particles move faster.
        const std::int32_t c = 255 * i / (kCount - 1);
        switch (FMode) {
        case 0:
            p.Color = RGB(c, c, c);
            p.X = Random() * 800.0L;
            p.Y = Random() * 600.0L;
            p.VX = Random() * 1.5L - 1.0L;
            p.VY = static_cast<double>(static_cast<long double>(c) / 96.0L);
            break;
        case 1:
            p.Color = RGB(c, c, c);
            p.X = Random() * 800.0L;
            p.Y = Random() * 600.0L;
            p.VX = static_cast<double>(-static_cast<long double>(c) / 48.0L);
            p.VY = 0.0;
            break;
        default:
            ResetParticle(i);
            break;
        }
    }
}

void TEfektParticles::ResetParticle(int index) {
    TParticle& p = FParticles[index];
    // X = -1.0 doubles as the mark that Render compares exactly.
    p.X = p.Y = p.VX = p.VY = -1.0;
    p.Color = 0;
}

void TEfektParticles::AdvanceRing() {
    if (++FNext >= kCount) FNext = 0;
}

namespace {

// Each channel one lower, 0 wrapping to 255.
TColor fade(TColor c) {
    return RGB((R(c) + 255) & 0xFF, (G(c) + 255) & 0xFF, (B(c) + 255) & 0xFF);
}

}  // namespace

void TEfektParticles::Update(std::uint32_t tick) {
    // Zero stands for "no update yet": the first call then measures 0 ms elapsed instead of the
    // whole tick, which would fling the particles away.
    if (FLastTick == 0) FLastTick = tick;
    const long double dt = static_cast<std::uint32_t>(tick - FLastTick);  // a counter wrap stays small

    for (int i = 0; i < kCount; ++i) {
        TParticle& p = FParticles[i];
        // The rule sees last frame's position, so an edge crossing is drawn once before it wraps.
        switch (FMode) {
        case 0:
            if (p.Y >= 600.0) p.Y = 0.0;
            if (p.X < 0.0) p.X = 799.0;
            if (p.X >= 800.0) p.X = 0.0;
            break;
        case 1:
            if (p.X < 0.0) p.X = 799.0;
            break;
        case 2:
            // Gravity is added before the move below, so a 20 ms frame adds 0.2 to VY and already
            // falls by the new speed.
            p.VY = static_cast<double>(p.VY + dt / 100.0L);
            if (p.Y >= 600.0) ResetParticle(i);
            break;
        case 3:
            p.VY = static_cast<double>(p.VY + dt / 100.0L);
            if (p.Y >= 600.0) ResetParticle(i);
            p.Color = fade(p.Color);
            break;
        default:
            break;
        }
        p.X = static_cast<double>(p.X + dt * p.VX / 10.0L);
        p.Y = static_cast<double>(p.Y + dt * p.VY / 10.0L);
    }

    // Emission follows the motion, so a new particle is first drawn exactly at its launch point.
    // It counts updates, not time: after 150 updates the ring returns to a slot and replaces it,
    // dead or alive.
    for (int k = 0; k < kEmitPerUpdate && (FMode == 2 || FMode == 3); ++k) {
        TParticle& p = FParticles[FNext];
        p.X = 400.0;
        if (FMode == 2) {
            p.Y = 599.0;                    // below 600 so the next update's floor test lets it rise first
            p.VX = Random() * 4.0L - 2.0L;
            p.VY = -(Random() + 1.0L) * 5.0L;
            p.Color = RGB(0, Random(255), 255);
        } else {
            p.Y = 200.0;
            p.VX = Random() * 6.0L - 3.0L;
            p.VY = Random() * 8.0L - 4.0L;
            // Separate statements fix the order of draws as blue, green, red; as arguments of one
            // call their order would be unspecified. The largest sum, 62 + 196 = 258, is masked to
            // 2.
            const std::uint32_t blue = (Random(63) + 196) & 0xFF;
            const std::uint32_t green = (Random(63) + 196) & 0xFF;
            const std::uint32_t red = (Random(63) + 196) & 0xFF;
            p.Color = RGB(red, green, blue);
        }
        AdvanceRing();
    }
    FLastTick = tick;
}

void TEfektParticles::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    for (const TParticle& p : FParticles) {
        if (p.X == -1.0) continue;
        canvas.Brush.SetColor(p.Color);     // also makes a clear brush solid
        const int left = Round(p.X), top = Round(p.Y);
        canvas.FillRect(left, top, left + 3, top + 3);
    }
    surface.ReleaseCanvas();
}
