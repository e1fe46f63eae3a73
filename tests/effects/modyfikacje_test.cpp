/*
 * Builds TEfektModyfikacje objects, sets their angle through the tick given to Update, and
 * compares the drawn pattern and the rendered 800 x 600 screen with expected pixels. The fixture
 * publishes an off-screen display through the global DisplayRef before a test body constructs an
 * effect, and withdraws it afterwards. The earlier tests check fields and chosen pixels; the later
 * ones redraw the picture and both screen transformations in model_pattern, model_wave and
 * model_turn and compare them whole. Random choices are checked by seeding, constructing, noting
 * RandSeed, then seeding again and repeating the draws.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_modyfikacje.h"
#include "random.h"

namespace {

constexpr TColor kYellow = RGB(255, 255, 0), kLime = RGB(0, 255, 0), kRed = RGB(255, 0, 0),
                 kWhite = RGB(255, 255, 255);

// The effect takes its surface from the display, as in the show.
class EfektModyfikacjeTest : public ::testing::Test {
protected:
    // DisplayRef has to be set before a test body constructs its effect, because the constructor
    // already makes and draws FSurface. The black fill lets tests read 0 wherever Render has drawn
    // nothing.
    void SetUp() override {
        display_ = make_offscreen_display();
        display_->Initialize();
        DisplayRef = display_.get();
        display_->Surface().Fill(0);
    }
    // DisplayRef is a raw pointer into display_, so it is cleared while the display still exists.
    // WorksWithoutADisplay also depends on finding it null after the tests of this fixture.
    void TearDown() override { DisplayRef = nullptr; }
    TDirectDrawSurface& back() { return display_->Surface(); }

    std::unique_ptr<OffscreenDisplay> display_;
};

}  // namespace

struct ModeCase {
    const char* name;
    std::int32_t param;
    std::uint32_t seed;
};

// GoogleTest finds PrintTo by argument type and uses it for the parameter in failure messages. The
// name is left out because it is already the suffix of the test's name.
void PrintTo(const ModeCase& c, std::ostream* os) { CaseFields{os}("param", c.param)("seed", c.seed); }

class EfektModyfikacjeMode : public EfektModyfikacjeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(EfektModyfikacjeMode, OneAndTwoAreKeptOtherValuesDrawOnce) {
    const ModeCase& c = GetParam();
    seed_random(c.seed);
    TEfektModyfikacje effect(c.param);
    // Taken before the second seeding, which would overwrite the state the constructor left
    // behind.
    const std::uint32_t after = RandSeed;

    seed_random(c.seed);
    const bool fixed = c.param == 1 || c.param == 2;
    // For 1 and 2 the right side makes no draw, so the RandSeed comparison below also proves that
    // the constructor made none. For other values it proves exactly the same advance as one
    // Random(2).
    const std::int32_t expected = fixed ? c.param : Random(2) + 1;
    EXPECT_EQ(effect.FMode, expected);
    EXPECT_EQ(after, RandSeed);
    EXPECT_EQ(effect.FWidth, 480);
    EXPECT_EQ(effect.FHeight, 480);
    EXPECT_EQ(effect.FAngle, 0);
}

INSTANTIATE_TEST_SUITE_P(Params, EfektModyfikacjeMode,
                         ::testing::Values(ModeCase{"One", 1, 5}, ModeCase{"Two", 2, 5}, ModeCase{"Zero", 0, 5},
                                           ModeCase{"Three", 3, 6}, ModeCase{"MinusOne", -1, 7},
                                           ModeCase{"ZeroOtherSeed", 0, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EfektModyfikacjeTest, RandomModeTakesBothValues) {
    // Indexed directly by FMode, so slot 0 stays unused. The ASSERT in the loop leaves the test
    // before a value outside 1 and 2 could index past the array.
    bool seen[3] = {};
    for (std::uint32_t s = 1; s <= 40; ++s) {
        seed_random(s);
        TEfektModyfikacje effect(0);
        ASSERT_TRUE(effect.FMode == 1 || effect.FMode == 2);
        seen[effect.FMode] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2]);
}

// Coordinates are in the 480 x 480 picture, not on the screen, where the picture is placed 160 to
// the right and 60 down.
struct PatternPixel {
    const char* name;
    int x, y;
    TColor color;
};

void PrintTo(const PatternPixel& p, std::ostream* os) {
    CaseFields{os}("x", p.x)("y", p.y).hex("color", p.color);
}

class EfektModyfikacjePattern : public EfektModyfikacjeTest, public ::testing::WithParamInterface<PatternPixel> {};

TEST_P(EfektModyfikacjePattern, ChordPixels) {
    const PatternPixel& p = GetParam();
    TEfektModyfikacje effect(1);
    // The sizes are asserted first, so that a wrong surface ends the test before a pixel is read
    // outside it.
    ASSERT_EQ(effect.FSurface->Width(), 480);
    ASSERT_EQ(effect.FSurface->Height(), 480);
    EXPECT_EQ(effect.FSurface->pixels().get_pixel(p.x, p.y), p.color);
}

// For a = 0 the chords are the 45-degree diagonals (480,240)-(240,0), (400,240)-(240,80),
// (336,240)-(240,144) and (288,240)-(240,192); x = 480 itself is clipped. At 45 degrees the
// yellow chord is (410,70)-(70,70): 409.71 rounds up, so (410,70) is lit and (411,70),
// outside the radius-240 circle, is not.
INSTANTIATE_TEST_SUITE_P(
    Points, EfektModyfikacjePattern,
    ::testing::Values(PatternPixel{"YellowStart", 479, 239, kYellow}, PatternPixel{"YellowNearEnd", 241, 1, kYellow},
                      PatternPixel{"LimeStart", 400, 240, kLime}, PatternPixel{"LimeNearEnd", 241, 81, kLime},
                      PatternPixel{"RedStart", 336, 240, kRed}, PatternPixel{"RedMiddle", 288, 192, kRed},
                      PatternPixel{"WhiteStart", 288, 240, kWhite}, PatternPixel{"WhiteNearEnd", 241, 193, kWhite},
                      PatternPixel{"Yellow45Start", 410, 70, kYellow}, PatternPixel{"Yellow45Middle", 240, 70, kYellow},
                      PatternPixel{"Yellow45NearEnd", 71, 70, kYellow},
                      PatternPixel{"OutsideTheOuterRing", 411, 70, 0}, PatternPixel{"Centre", 240, 240, 0},
                      PatternPixel{"Corner", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct AngleCase {
    std::uint32_t tick;
    std::int32_t angle;
};

void PrintTo(const AngleCase& c, std::ostream* os) { CaseFields{os}("tick", c.tick)("angle", c.angle); }

class EfektModyfikacjeAngle : public EfektModyfikacjeTest, public ::testing::WithParamInterface<AngleCase> {};

// The angle comes from the absolute tick, not from time elapsed since an earlier call: a single
// Update on a new effect gives (tick / 75) mod 256. Tick 19199 gives 255 and 19200 gives 256,
// which wraps to 0. The largest tick, 4294967295, gives 57266230, whose remainder is 54; this
// holds only if the tick is treated as unsigned.
TEST_P(EfektModyfikacjeAngle, StepsEvery75MsAndWrapsAt256) {
    TEfektModyfikacje effect(2);
    effect.Update(GetParam().tick);
    EXPECT_EQ(effect.FAngle, GetParam().angle);
}

INSTANTIATE_TEST_SUITE_P(Ticks, EfektModyfikacjeAngle,
                         ::testing::Values(AngleCase{0, 0}, AngleCase{74, 0}, AngleCase{75, 1}, AngleCase{149, 1},
                                           AngleCase{19199, 255}, AngleCase{19200, 0}, AngleCase{19275, 1},
                                           AngleCase{0xFFFFFFFFu, 54}),
                         [](const auto& info) { return number_name("Tick", info.param.tick); });

// In a namespace of this file: surface_test.cpp has a TurnCase of its own.
namespace {

// Angles count 256 to the full turn, so 64 is a quarter.
struct TurnCase {
    const char* name;
    std::int32_t angle;
    int x, y;  // where the marker's centre lands
};

void PrintTo(const TurnCase& c, std::ostream* os) { CaseFields{os}("angle", c.angle)("x", c.x)("y", c.y); }

}  // namespace

class EfektModyfikacjeRotate : public EfektModyfikacjeTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(EfektModyfikacjeRotate, TurnsClockwiseAboutTheScreenCentre) {
    const TurnCase& c = GetParam();
    TEfektModyfikacje effect(1);
    // A white marker 215 pixels above the picture's centre replaces the pattern.
    effect.FSurface->Fill(0);
    effect.FSurface->Canvas().Brush.SetColor(kWhite);
    // The right and bottom edges are exclusive, so the marker covers 10 x 10 pixels around (240,
    // 25). Upright, it lands at 300 - 215 = 85 on the screen, in column 400.
    effect.FSurface->Canvas().FillRect(235, 20, 245, 30);
    // The first tick at which the angle is reached: 64 needs 64 * 75 = 4800.
    effect.Update(static_cast<std::uint32_t>(c.angle) * 75);
    effect.Render(back());

    const Picture& screen = back().pixels();
    EXPECT_EQ(screen.get_pixel(c.x, c.y), kWhite);
    // The four places the marker can take at quarter turns. Three must stay black, which catches a
    // turn in the wrong direction: angle 64 turned the other way would light (185, 300) instead of
    // (615, 300).
    const int places[4][2] = {{400, 85}, {615, 300}, {400, 515}, {185, 300}};
    for (const auto& p : places) {
        if (p[0] == c.x && p[1] == c.y) continue;
        EXPECT_EQ(screen.get_pixel(p[0], p[1]), 0u) << p[0] << ", " << p[1];
    }
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, EfektModyfikacjeRotate,
                         ::testing::Values(TurnCase{"Upright", 0, 400, 85}, TurnCase{"QuarterRight", 64, 615, 300},
                                           TurnCase{"Half", 128, 400, 515}, TurnCase{"ThreeQuarters", 192, 185, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EfektModyfikacjeTest, WaveAt100ShiftsTheFirstRowsBy433210) {
    TEfektModyfikacje effect(2);
    effect.FSurface->Fill(0);
    // One white pixel in column 0 of each of the first six rows: the screen column where it turns
    // up, less 160, is that row's shift.
    for (int r = 0; r < 6; ++r) effect.FSurface->pixels().set_pixel(0, r, kWhite);
    effect.Update(100 * 75);
    ASSERT_EQ(effect.FAngle, 100);  // amplitude 6, wave length 50, phase 100
    effect.Render(back());

    // Each row advances the phase by 256 / 50 = 5.12, cut to whole steps: 100, 105, 110, 115, 120,
    // 125. Row 0 gives 6 * sin(2 pi * 100 / 256) = 3.81, rounded to 4; row 5 gives 0.44, rounded
    // to 0.
    const int shifts[6] = {4, 3, 3, 2, 1, 0};
    for (int r = 0; r < 6; ++r) {
        int found = -1, count = 0;
        // The whole screen row is searched, so a pixel drawn twice or lost shows in the count even
        // when one copy is in the right column.
        for (int x = 0; x < 800; ++x)
            if (back().pixels().get_pixel(x, 60 + r) == kWhite) {
                found = x;
                ++count;
            }
        EXPECT_EQ(count, 1) << "row " << r;
        EXPECT_EQ(found, 160 + shifts[r]) << "row " << r;
    }
}

class EfektModyfikacjeFlat : public EfektModyfikacjeTest, public ::testing::WithParamInterface<std::int32_t> {};

// The amplitude is the angle divided by 15 in whole numbers, so it is 0 up to angle 14 and no row
// moves. The square then covers columns 160 to 639 and rows 60 to 539, and the test reads the
// pixels just inside and just outside those edges.
TEST_P(EfektModyfikacjeFlat, WaveBelowAngle15IsTheSquareAt160By60) {
    TEfektModyfikacje effect(2);
    // Fill takes a value already packed for the surface, unlike Brush.SetColor, which takes a
    // TColor.
    effect.FSurface->Fill(Rgb565::pack(kWhite));
    effect.Update(static_cast<std::uint32_t>(GetParam()) * 75);
    effect.Render(back());
    const Picture& screen = back().pixels();
    for (int y : {60, 300, 539}) {
        EXPECT_EQ(screen.get_pixel(160, y), kWhite) << y;
        EXPECT_EQ(screen.get_pixel(639, y), kWhite) << y;
        EXPECT_EQ(screen.get_pixel(159, y), 0u) << y;
        EXPECT_EQ(screen.get_pixel(640, y), 0u) << y;
    }
    EXPECT_EQ(screen.get_pixel(400, 59), 0u);
    EXPECT_EQ(screen.get_pixel(400, 540), 0u);
}

// 0 and 1 give wave length 0, which must not divide by zero.
INSTANTIATE_TEST_SUITE_P(Angles, EfektModyfikacjeFlat, ::testing::Values(0, 1, 14),
                         [](const auto& info) { return number_name("Angle", info.param); });

// A plain TEST, without the fixture, so that DisplayRef stays null while the effect creates its
// surface. The pixel read is the one that YellowStart checks with a display present.
TEST(EfektModyfikacje, WorksWithoutADisplay) {
    ASSERT_EQ(DisplayRef, nullptr);
    TEfektModyfikacje effect(1);
    ASSERT_NE(effect.FSurface, nullptr);
    EXPECT_EQ(effect.FSurface->pixels().get_pixel(479, 239), kYellow);
}

namespace {

// The pattern as described: 40 starting angles 9 degrees apart, four chords each, a
// quarter of their circle long, in ring order yellow, lime, red, white.
Picture model_pattern() {
    TDirectDrawSurface s;
    s.SetSize(480, 480);
    s.Fill(0);
    TCanvas& c = s.Canvas();
    // Divisors of 480, giving circle radii of 240, 160, 96 and 48 pixels.
    const int divisors[4] = {2, 3, 5, 10};
    const TColor pens[4] = {kYellow, kLime, kRed, kWhite};
    const double pi = 3.14159265358979323846;
    // Screen rows grow downwards, so the sine is subtracted to make angles run anticlockwise. The
    // centre is added before rounding, and nearbyint sends ties to the even number by default. For
    // t = 45 degrees and k = 2, x is 409.71, giving 410, and y is 70.29, giving 70.
    auto point = [](double t, int k, int& x, int& y) {
        x = static_cast<int>(std::nearbyint(std::cos(t) * 480 / k + 240.0));
        y = static_cast<int>(std::nearbyint(240.0 - std::sin(t) * 480 / k));
    };
    for (int step = 0; step < 40; ++step) {
        const double a = step * pi / 20;
        // Chords cross, and the one drawn last keeps the shared pixel. The rings must therefore be
        // drawn inside the step loop; drawing all yellow chords first would change the crossings.
        for (int ring = 0; ring < 4; ++ring) {
            int x0, y0, x1, y1;
            point(a, divisors[ring], x0, y0);
            point(a + pi / 2, divisors[ring], x1, y1);
            c.Pen.Color = pens[ring];
            c.MoveTo(x0, y0);
            c.LineTo(x1, y1);
        }
    }
    return s.pixels();
}

// The waved screen: row r of the picture at screen row 60 + r, shifted right from x = 160
// by Round((b div 15) * sin(2 pi j / 256)), j from a 16.16 accumulator.
Picture model_wave(const Picture& pattern, std::int32_t b) {
    Picture screen(pattern.format());
    screen.resize(800, 600);
    // 16777216 is 256 in 16.16 fixed point, so one wave spans b / 2 rows. For b = 100 the step is
    // 335544, or 5.12 per row. For b of 0 or 1 the wave length is 0 and the step is set to 0
    // instead of dividing.
    const std::int64_t step = b / 2 == 0 ? 0 : 16777216 / (b / 2);
    for (int r = 0; r < 480; ++r) {
        // 64 bits are needed for small angles: at b = 2 the step is 16777216, and 479 rows of it
        // exceed the 32-bit range.
        const std::int64_t j = ((static_cast<std::int64_t>(b) * 65536 + r * step) / 65536) % 256;
        // b / 15 is a whole-number division made before the sine is applied: b = 240 gives
        // amplitude 16 and b = 255 gives 17.
        const int shift = static_cast<int>(std::nearbyint((b / 15) * std::sin(2 * 3.14159265358979323846 * j / 256)));
        for (int x = 0; x < 480; ++x) {
            const int sx = 160 + shift + x;
            if (sx >= 0 && sx < 800) screen.set_pixel(sx, 60 + r, pattern.get_pixel(x, r));
        }
    }
    return screen;
}

// The turned screen at a quarter turn q (angle 64 q): the whole pattern, unscaled, its
// centre on (400, 300), turned clockwise by q * 90 degrees; a quarter turn moves pixel
// centres onto pixel centres, so every pixel has one exact place.
Picture model_turn(const Picture& pattern, int q) {
    Picture screen(pattern.format());
    screen.resize(800, 600);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x) {
            // offset of the pixel's centre from the picture's centre, in half pixels
            int dx = 2 * x + 1 - 480, dy = 2 * y + 1 - 480;
            for (int i = 0; i < q; ++i) {
                const int t = dx;  // (dx, dy) -> (-dy, dx): a quarter turn clockwise on screen
                dx = -dy;
                dy = t;
            }
            // Turns half-pixel offsets from the centre back into pixel indices. The offsets are
            // odd, so the division is exact. Pixel (0, 0) has offsets (-479, -479) and lands at
            // (160, 60) for q = 0; after one quarter turn they are (479, -479), which gives (639,
            // 60), the top right corner.
            screen.set_pixel((800 + dx - 1) / 2, (600 + dy - 1) / 2, pattern.get_pixel(x, y));
        }
    return screen;
}

// Stops at the first differing pixel, so that a wrong picture gives one message with its position
// and not thousands. Sizes are compared first, which keeps the reads from b inside its bounds.
bool same_pixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.get_pixel(x, y) != b.get_pixel(x, y)) {
                ADD_FAILURE() << "first difference at " << x << ", " << y;
                return false;
            }
    return true;
}

}  // namespace

TEST_F(EfektModyfikacjeTest, PatternIsFortyRosettesOfFourChords) {
    TEfektModyfikacje effect(1);
    EXPECT_TRUE(same_pixels(effect.FSurface->pixels(), model_pattern()));
}

// Angles where b div 15 and b div 16 differ (240: 16 against 15), and the largest angle.
TEST_F(EfektModyfikacjeTest, WavedScreenMatchesTheModel) {
    TEfektModyfikacje effect(2);
    // Taken from the model and not from effect.FSurface, so the comparison also covers the pattern
    // that mode 2 draws.
    const Picture pattern = model_pattern();
    for (std::int32_t b : {30, 100, 240, 255}) {
        SCOPED_TRACE(b);
        // Clears what the previous angle drew. The effect itself is reused, so a Render that
        // altered its picture would show at the next angle.
        back().Fill(0);
        effect.Update(static_cast<std::uint32_t>(b) * 75);
        effect.Render(back());
        EXPECT_TRUE(same_pixels(back().pixels(), model_wave(pattern, b)));
    }
}

// The turning picture at the four quarter turns; the picture's centre sits on the screen's.
TEST_F(EfektModyfikacjeTest, TurnedScreenMatchesTheModel) {
    TEfektModyfikacje effect(1);
    const Picture pattern = model_pattern();
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        back().Fill(0);
        effect.Update(static_cast<std::uint32_t>(64 * q) * 75);
        effect.Render(back());
        EXPECT_TRUE(same_pixels(back().pixels(), model_turn(pattern, q)));
    }
}
