/*
 * Checks TEfektNapisy, which keeps a fixed set of captions, drifts them to the left in Update and
 * writes them onto a surface in Render. Construction takes its values from the seeded random
 * generator, so tests seed first, construct, then seed again and repeat the draws in the same
 * order. Update measures time from the previous tick stored in FLastTick, so a first call sets the
 * starting time and a second one produces movement. Render tests compare pixels, either between
 * two renders of one effect or against a model drawn with the same canvas calls.
 */
#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_napisy.h"
#include "random.h"

namespace {

// Moves every caption but one far below the screen so a picture shows only that one.
void isolate(TEfektNapisy& effect, int keep) {
    for (int i = 0; i < TEfektNapisy::kCount; ++i)
        if (i != keep) effect.FCaptions[i].Y = 10000.0;
}

// The sizes must be compared first, because std::equal reads as many bytes from b as a holds. Only
// byte counts are compared, so callers have to pass pictures of the same dimensions and format.
bool same_picture(const Picture& a, const Picture& b) {
    return a.size_bytes() == b.size_bytes() && std::equal(a.data(), a.data() + a.size_bytes(), b.data());
}

}  // namespace

TEST(EfektNapisy, ConstructionDrawsSevenValuesPerCaptionInOrder) {
    seed_random(20240611);
    TEfektNapisy effect(0);
    const std::uint32_t after = RandSeed;

    seed_random(20240611);
    const char* fonts[4] = {"Fixedsys", "Courier New", "Times New Roman", "Verdana"};
    for (int i = 0; i < TEfektNapisy::kCount; ++i) {
        SCOPED_TRACE(i);
        const TNapis& c = effect.FCaptions[i];
        // Each draw must stay in this sequence, since the generator has a single state and one
        // swapped or extra draw changes everything after it. Random(n) gives 0 to n - 1, so X
        // starts between -1000 and 999 and Y between -100 and 699.
        EXPECT_EQ(c.X, Random(2000) - 1000.0);
        EXPECT_EQ(c.Y, Random(800) - 100.0);
        // Declarators are evaluated from left to right, while the order of function arguments is
        // unspecified. Drawing inside the RGB call could therefore mix up the channels. Each
        // channel ends up between 128 and 254.
        const std::uint32_t a = Random(127), b = Random(127), d = Random(127);
        EXPECT_EQ(c.Color, RGB(d + 128, b + 128, a + 128));  // first draw is blue
        EXPECT_EQ(c.FontSize, 2 * i + 20);
        EXPECT_EQ(c.FontName, fonts[Random(4)]);
        EXPECT_EQ(c.Text, kCaptions[Random(6)]);
        EXPECT_EQ(c.Speed, 10.0 * i + 100.0);
    }
    // Equal states show that construction made no further draw after the last caption.
    EXPECT_EQ(after, RandSeed);
}

TEST(EfektNapisy, ParameterChangesNothing) {
    seed_random(5);
    TEfektNapisy a(0);
    seed_random(5);
    TEfektNapisy b(-123);
    for (int i = 0; i < TEfektNapisy::kCount; ++i) {
        EXPECT_EQ(a.FCaptions[i].X, b.FCaptions[i].X);
        // Text is the last value drawn for a caption, so its equality together with X covers both
        // ends of each group of draws.
        EXPECT_EQ(a.FCaptions[i].Text, b.FCaptions[i].Text);
    }
}

struct DriftCase {
    const char* name;
    double start_x;
    double speed;
    std::uint32_t first_tick;
    std::uint32_t second_tick;              // 0: only the first update
    double expected_x;
};

void PrintTo(const DriftCase& c, std::ostream* os) {
    CaseFields{os}("start_x", c.start_x)("speed", c.speed)("first_tick", c.first_tick)("second_tick", c.second_tick)(
        "expected_x", c.expected_x);
}

class EfektNapisyDrift : public ::testing::TestWithParam<DriftCase> {};

// The step is elapsed milliseconds / 1000 * Speed, and an X at or below -1000 is then set to 800,
// whatever the overshoot. From -989.5 at speed 100, 100 ms move 10 pixels to -999.5, which stays;
// from -990 they reach exactly -1000, which wraps. A first update moves nothing but still applies
// the wrap test. Across the counter's wrap, 0xFFFFFF00 to 244 is 500 ms, hence -50.
TEST_P(EfektNapisyDrift, MovesLeftAndWrapsWithoutCarry) {
    const DriftCase& c = GetParam();
    seed_random(1);
    TEfektNapisy effect(0);
    // Set after construction, which would overwrite them with drawn values.
    effect.FCaptions[0].X = c.start_x;
    effect.FCaptions[0].Speed = c.speed;
    effect.Update(c.first_tick);
    if (c.second_tick != 0) effect.Update(c.second_tick);
    EXPECT_EQ(effect.FCaptions[0].X, c.expected_x);
    EXPECT_EQ(effect.FLastTick, c.second_tick != 0 ? c.second_tick : c.first_tick);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EfektNapisyDrift,
    ::testing::Values(DriftCase{"AtMinus1000WrapsOnFirstUpdate", -1000.0, 100.0, 5000, 0, 800.0},
                      DriftCase{"FirstUpdateMovesNothing", 123.0, 390.0, 5000, 0, 123.0},
                      DriftCase{"EndingAtMinus999Point5Stays", -989.5, 100.0, 5000, 5100, -999.5},
                      DriftCase{"ReachingMinus1000ExactlyWraps", -990.0, 100.0, 5000, 5100, 800.0},
                      DriftCase{"PassingMinus1000DropsOvershoot", -990.0, 100.0, 5000, 5200, 800.0},
                      DriftCase{"LongStallStillLandsAt800", 500.0, 390.0, 5000, 905000, 800.0},
                      DriftCase{"TickCounterWrapGivesSmallStep", 0.0, 100.0, 0xFFFFFF00u, 244u, -50.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EfektNapisy, StepIsElapsedOverThousandTimesSpeedInExtendedPrecision) {
    seed_random(2);
    TEfektNapisy effect(0);
    effect.Update(1000);
    std::array<double, TEfektNapisy::kCount> before{};
    // Read after the first update, since that call can already move a caption from -1000 to 800.
    for (int i = 0; i < TEfektNapisy::kCount; ++i) before[i] = effect.FCaptions[i].X;
    effect.Update(1017);
    for (int i = 0; i < TEfektNapisy::kCount; ++i) {
        // 17 / 1000 has no exact binary form, so rounding to double between the steps could change
        // the last bit. The result is compared exactly, so the quotient is formed first,
        // multiplied in long double, and rounded once at the end.
        long double x = static_cast<long double>(before[i]) - 17.0L / 1000.0L * effect.FCaptions[i].Speed;
        double expected = static_cast<double>(x);
        if (!(expected > -1000.0)) expected = 800.0;
        EXPECT_EQ(effect.FCaptions[i].X, expected) << i;
    }
}

class EfektNapisyRender : public ::testing::Test {
protected:
    void SetUp() override {
        surface.SetSize(800, 600);
        seed_random(3);
    }
    // Returns a reference to the live surface, so the next call changes a picture obtained
    // earlier. Keep a copy when two renders are to be compared.
    const Picture& render(TEfektNapisy& effect) {
        surface.Fill(0);
        effect.Render(surface);
        return surface.pixels();
    }
    TDirectDrawSurface surface;
};

TEST_F(EfektNapisyRender, PositionsRoundHalfToEven) {
    TEfektNapisy effect(0);
    isolate(effect, 29);
    effect.FCaptions[29].Y = 200.0;
    // The three ties separate the rounding rules: half up would send 10.5 to 11, and truncation
    // would send 11.5 to 11 and -3.5 to -3.
    const struct { double x, same_as; } cases[] = {{10.5, 10.0}, {11.5, 12.0}, {-3.5, -4.0}};
    for (const auto& c : cases) {
        effect.FCaptions[29].X = c.x;
        // A copy, not a reference: the renders below draw over the same surface.
        const Picture at_tie = render(effect);
        effect.FCaptions[29].X = c.same_as;
        EXPECT_TRUE(same_picture(at_tie, render(effect))) << c.x;
        // One pixel further must look different. Otherwise two blank pictures would satisfy the
        // equality above.
        effect.FCaptions[29].X = c.same_as + 1.0;
        EXPECT_FALSE(same_picture(at_tie, render(effect))) << c.x;
    }
}

TEST_F(EfektNapisyRender, DrawsCaptionsWithoutBackgroundAndKeepsFontStyle) {
    TEfektNapisy effect(0);
    for (bool bold : {false, true}) {
        surface.Canvas().Font.Bold = bold;
        // Setting a colour makes the brush solid again, which is needed on the second pass because
        // Render has left it clear. Red cannot be a caption's colour, since their channels are at
        // least 128, so a red pixel would come from a filled text background.
        surface.Canvas().Brush.SetColor(RGB(255, 0, 0));
        const Picture& picture = render(effect);
        EXPECT_EQ(surface.Canvas().Font.Bold, bold);
        EXPECT_EQ(surface.Canvas().Brush.Style(), bsClear);
        int lit = 0, red = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const TColor p = picture.get_pixel(x, y);
                lit += p != 0;
                red += p == picture.unpack(picture.pack(RGB(255, 0, 0)));
            }
        EXPECT_GT(lit, 1000);               // thirty captions, many on screen
        EXPECT_EQ(red, 0);                  // no text cell was filled with the brush
    }
}

TEST_F(EfektNapisyRender, DrawsInCaptionColour) {
    TEfektNapisy effect(0);
    isolate(effect, 10);
    effect.FCaptions[10].X = 100.0;
    effect.FCaptions[10].Y = 100.0;
    effect.FCaptions[10].Color = RGB(200, 160, 128);
    const Picture& picture = render(effect);
    // Packing loses low bits, so the expected colour takes the same way through the surface's
    // format before it is compared.
    const TColor ink = picture.unpack(picture.pack(RGB(200, 160, 128)));
    int exact = 0, outside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const TColor p = picture.get_pixel(x, y);
            if (p == ink) ++exact;
            // Leaves ten columns to the left of the caption for glyphs that reach past their
            // origin, but allows nothing above row 100.
            if (p != 0 && (x < 90 || y < 100)) ++outside;
        }
    EXPECT_GT(exact, 20);
    EXPECT_EQ(outside, 0);
}

// The whole screen against a model built from the draws alone: seven per caption, placed at
// their absolute positions, in their fonts and sizes, drawn in index order (the captions
// overlap, so another order shows), in whatever font style the canvas had.
TEST_F(EfektNapisyRender, WholeScreenMatchesTheModel) {
    const char* fonts[4] = {"Fixedsys", "Courier New", "Times New Roman", "Verdana"};
    for (std::uint32_t seed : {3u, 41u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (bold ? ", bold" : ""));
            seed_random(seed);
            TEfektNapisy effect(0);
            effect.Update(70000);
            effect.Update(70500);           // half a second: every caption moves a whole number of pixels

            TDirectDrawSurface model;
            model.SetSize(800, 600);
            TCanvas& c = model.Canvas();
            c.Font.Bold = bold;
            c.Brush.SetStyle(bsClear);
            seed_random(seed);
            for (int i = 0; i < 30; ++i) {
                double x = Random(2000) - 1000.0;
                const double y = Random(800) - 100.0;
                // Blue is drawn first, then green, then red, and the order of the declarators
                // keeps it so.
                const int blue = Random(127) + 128, green = Random(127) + 128, red = Random(127) + 128;
                c.Font.Name = fonts[Random(4)];
                c.Font.Size = 2 * i + 20;
                c.Font.Color = RGB(red, green, blue);
                const std::string text = kCaptions[Random(6)];
                // The wrap test runs twice, as in the two updates: once for the first, which does
                // not move, and once after the half second of movement. For i = 0 that movement is
                // 50 pixels, for i = 29 it is 195.
                if (x <= -1000.0) x = 800.0;
                x -= 0.5 * (10 * i + 100);
                if (x <= -1000.0) x = 800.0;
                c.TextOut(static_cast<int>(x), static_cast<int>(y), text);
            }

            // Render does not set the bold style itself, so the canvas has to be given the model's
            // setting before drawing.
            surface.Canvas().Font.Bold = bold;
            EXPECT_TRUE(same_picture(render(effect), model.pixels()));
        }
    }
}
