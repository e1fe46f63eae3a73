#include "efekt_szum.h"

#include <cstring>

#include "random.h"

namespace {

// k draws at once: the seed after k steps is one multiply-add of the seed before them.
struct SeedJump {
    std::uint32_t mul, add;
    constexpr std::uint32_t operator()(std::uint32_t seed) const { return seed * mul + add; }
};

constexpr SeedJump seed_jump(int k) {
    std::uint32_t from_zero = 0, from_one = 1;
    for (int i = 0; i < k; ++i) {
        from_zero = next_seed(from_zero);
        from_one = next_seed(from_one);
    }
    return {from_one - from_zero, from_zero};
}

constexpr SeedJump kJump1 = seed_jump(1), kJump2 = seed_jump(2), kJump3 = seed_jump(3), kJump4 = seed_jump(4);

// Random(196) for the seed that draw left behind, as four equal bytes.
void store_grey(std::uint8_t* pixel, std::uint32_t seed) {
    const auto c = static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * 196u) >> 32);
    const std::uint32_t bytes = c * 0x01010101u;
    std::memcpy(pixel, &bytes, 4);
}

}  // namespace

TEfektSzum::TEfektSzum(std::int32_t) { FNoise.SetSize(320, 240, 32); }

void TEfektSzum::Update(std::uint32_t) {
    // One draw per pixel, top-left to bottom-right: the draw order is part of the picture.
    // The generator's own steps, four at a time from one seed kept in a register: one serial
    // chain of 76,800 multiplies would cost more than the rest of the frame.
    std::uint32_t seed = RandSeed;
    const int width = FNoise.Width();
    for (int y = 0; y < FNoise.Height(); ++y) {
        std::uint8_t* row = FNoise.ScanLine(y);  // 32 bits per pixel
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            store_grey(row + 4 * x, kJump1(seed));
            store_grey(row + 4 * x + 4, kJump2(seed));
            store_grey(row + 4 * x + 8, kJump3(seed));
            seed = kJump4(seed);
            store_grey(row + 4 * x + 12, seed);
        }
        for (; x < width; ++x) {
            seed = next_seed(seed);
            store_grey(row + 4 * x, seed);
        }
    }
    RandSeed = seed;
}

void TEfektSzum::Render(TDirectDrawSurface& surface) {
    surface.Canvas().StretchDraw(TRect{0, 0, 800, 600}, FNoise);
    surface.ReleaseCanvas();
}
