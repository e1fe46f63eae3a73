#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "efekt_szum.h"
#include "random.h"

namespace {

// What a grey noise value looks like after the 16-bit back surface stored it.
TColor on_screen(std::uint8_t c) { return Rgb565::unpack(Rgb565::pack(RGB(c, c, c))); }

}  // namespace

TEST(EfektSzum, UpdateDrawsOneGreyPerPixelInRowOrder) {
    seed_random(777);
    TEfektSzum effect(0);
    EXPECT_EQ(RandSeed, 777u) << "the constructor draws nothing";
    effect.Update(0);
    const std::uint32_t after = RandSeed;

    seed_random(777);
    for (int y = 0; y < 240; ++y) {
        const std::uint8_t* row = effect.FNoise.ScanLine(y);
        for (int x = 0; x < 320; ++x) {
            const auto c = static_cast<std::uint8_t>(Random(196));
            const std::uint8_t expected[4] = {c, c, c, c};
            ASSERT_EQ(std::memcmp(row + 4 * x, expected, 4), 0) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(after, RandSeed) << "exactly 76,800 draws per Update";
}

TEST(EfektSzum, FramesDoNotDependOnParameterTickOrEachOther) {
    seed_random(31);
    TEfektSzum a(0);
    a.Update(0);
    a.Update(0);
    seed_random(31);
    TEfektSzum b(-55);
    b.Update(123456);  // the first frame's noise is simply overwritten
    b.Update(99);
    const Picture& pa = a.FNoise.pixels();
    const Picture& pb = b.FNoise.pixels();
    ASSERT_EQ(pa.size_bytes(), pb.size_bytes());
    EXPECT_TRUE(std::equal(pa.data(), pa.data() + pa.size_bytes(), pb.data()));
}

TEST(EfektSzum, RenderStretchesTheNoiseOverTheWholeScreen) {
    seed_random(4242);
    TEfektSzum effect(1);
    effect.Update(0);
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    back.Fill(Rgb565::pack(RGB(255, 0, 0)));  // no grey can come out red
    effect.Render(back);

    const Picture& noise = effect.FNoise.pixels();
    auto noise_at = [&](int x, int y) { return on_screen(static_cast<std::uint8_t>(R(noise.get_pixel(x, y)))); };
    EXPECT_EQ(back.pixels().get_pixel(0, 0), noise_at(0, 0));
    EXPECT_EQ(back.pixels().get_pixel(799, 599), noise_at(319, 239));
    // Each screen pixel comes from the noise pixel under it at a factor of 2.5; either
    // sampling convention (pixel corners or centres) is fine.
    for (int y = 0; y < 600; ++y) {
        const int sy0 = 2 * y / 5, sy1 = (2 * y + 1) / 5;
        for (int x = 0; x < 800; ++x) {
            const int sx0 = 2 * x / 5, sx1 = (2 * x + 1) / 5;
            const TColor c = back.pixels().get_pixel(x, y);
            const bool ok = c == noise_at(sx0, sy0) || c == noise_at(sx1, sy0) || c == noise_at(sx0, sy1) ||
                            c == noise_at(sx1, sy1);
            ASSERT_TRUE(ok) << "screen pixel " << x << ", " << y;
        }
    }
}

TEST(EfektSzum, GreysStayAtOrBelow195) {
    seed_random(9);
    TEfektSzum effect(0);
    int brightest = 0;
    for (int frame = 0; frame < 3; ++frame) {
        effect.Update(0);
        const Picture& noise = effect.FNoise.pixels();
        brightest = std::max(brightest, static_cast<int>(*std::max_element(noise.data(), noise.data() + noise.size_bytes())));
    }
    EXPECT_EQ(brightest, 195);  // 230,400 draws reach the top value, never beyond it
}
