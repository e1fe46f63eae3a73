/*
 * Checks how the falling captions are set up, moved and drawn. Construction consumes the shared
 * random generator, so a test seeds it before making an effect, then replays the same draws or
 * overwrites chosen elements with known values. Movement is tested by feeding ticks to Update and
 * comparing Y. Drawing is tested by comparing the pixels of Render with a second surface painted
 * through the canvas directly.
 */
#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_matrix.h"
#include "random.h"

TEST(EfektMatrix, ConstructionDrawsShadeThenPlaceThenCaption) {
    seed_random(777);
    TEfektMatrix effect(0);
    // Saved before the replay below reseeds the same global state.
    const std::uint32_t after = RandSeed;

    seed_random(777);
    for (int i = 0; i < TEfektMatrix::kCount; ++i) {
        SCOPED_TRACE(i);
        const TMatrixElement& e = effect.FElements[i];
        // One draw sets both brightness and speed, so brighter columns fall faster: 100 gives
        // green 228 and speed 150.
        const std::int32_t r = Random(127);
        EXPECT_EQ(e.Y, Random(800) - 400.0);
        EXPECT_EQ(e.Color, RGB(0, r + 128, 0));
        EXPECT_EQ(e.Text, kCaptions[Random(6)]);
        EXPECT_EQ(e.Speed, r + 50.0);
    }
    // Equal states mean the constructor consumed the same run of draws as the replay, with none
    // extra at the end.
    EXPECT_EQ(after, RandSeed);
}

struct FallCase {
    const char* name;
    double start_y;
    double speed;
    std::uint32_t first_tick, second_tick;
    double expected_y;
};

void PrintTo(const FallCase& c, std::ostream* os) {
    CaseFields{os}("start_y", c.start_y)("speed", c.speed)("first_tick", c.first_tick)("second_tick", c.second_tick)(
        "expected_y", c.expected_y);
}

class EfektMatrixFall : public ::testing::TestWithParam<FallCase> {};

TEST_P(EfektMatrixFall, MovesDownAndWrapsWithoutCarry) {
    const FallCase& c = GetParam();
    seed_random(1);
    TEfektMatrix effect(0);
    effect.FElements[0].Y = c.start_y;
    effect.FElements[0].Speed = c.speed;
    // This call only records the tick; the movement comes from the difference to the second one.
    effect.Update(c.first_tick);
    effect.Update(c.second_tick);
    EXPECT_EQ(effect.FElements[0].Y, c.expected_y);
}

// Speed is in pixels per second and ticks are milliseconds: 550 + 100 * 0.5 = 600, which is still
// allowed. Past 600 the excess is dropped, so 601 becomes -400 and not -399. In the last case
// unsigned subtraction gives 490 + 10 = 500 ms, hence 50 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, EfektMatrixFall,
    ::testing::Values(FallCase{"FirstUpdateMovesNothing", 399.0, 176.0, 700, 700, 399.0},
                      FallCase{"EndingAt600Stays", 550.0, 100.0, 700, 1200, 600.0},
                      FallCase{"From599To601Wraps", 599.0, 100.0, 700, 720, -400.0},
                      FallCase{"LongStallStillLandsAtMinus400", 0.0, 50.0, 700, 10000700, -400.0},
                      FallCase{"TickCounterWrapGivesSmallStep", 10.0, 100.0, 0xFFFFFFF6u, 490u, 60.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each update moves by the time since the one before, not since the first.
TEST(EfektMatrix, StepsAddUpOverManyUpdates) {
    seed_random(1);
    TEfektMatrix effect(0);
    effect.FElements[0].Y = 0.0;
    effect.FElements[0].Speed = 100.0;
    // 550 ms pass after the first tick, giving 55 pixels; measuring each step from 700 would add
    // up to 115.
    for (std::uint32_t tick : {700u, 800u, 900u, 1000u, 1250u}) effect.Update(tick);
    EXPECT_EQ(effect.FElements[0].Y, 55.0);
}

TEST(EfektMatrix, NoColumnWrapsOnTheFirstUpdate) {
    for (std::uint32_t seed : {1u, 99u, 123456u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        seed_random(seed);
        TEfektMatrix effect(0);
        std::array<double, TEfektMatrix::kCount> before{};
        for (int i = 0; i < TEfektMatrix::kCount; ++i) before[i] = effect.FElements[i].Y;
        // Were time counted from tick 0, 42 ms would shift even the slowest column, at speed 50,
        // by 2.1 pixels.
        effect.Update(42);
        for (int i = 0; i < TEfektMatrix::kCount; ++i) EXPECT_EQ(effect.FElements[i].Y, before[i]);
    }
}

TEST(EfektMatrix, ColumnsSitAtNearestIntegerOfFortyThirds) {
    EXPECT_EQ(TEfektMatrix::column_x(0), 0);
    EXPECT_EQ(TEfektMatrix::column_x(1), 13);
    EXPECT_EQ(TEfektMatrix::column_x(2), 27);
    EXPECT_EQ(TEfektMatrix::column_x(3), 40);
    EXPECT_EQ(TEfektMatrix::column_x(59), 787);
    // Adding 1 before the integer division rounds to nearest: 80 / 3 is 26.67 and 81 / 3 gives 27,
    // while 41 / 3 stays 13.
    for (int i = 0; i < TEfektMatrix::kCount; ++i) EXPECT_EQ(TEfektMatrix::column_x(i), (40 * i + 1) / 3) << i;
}

class EfektMatrixRender : public ::testing::Test {
protected:
    void SetUp() override {
        surface.SetSize(800, 600);
        reference.SetSize(800, 600);
        seed_random(4);
    }
    // A one-column picture drawn character by character with the canvas directly.
    const Picture& expected(int x, const std::vector<int>& rows, std::string_view text, TColor color) {
        TCanvas& c = reference.Canvas();
        c.Brush.SetStyle(bsClear);
        c.Font.Name = "Courier New";
        c.Font.Size = 9;
        c.Font.Color = color;
        // Cuts single bytes, so text must be ASCII, and rows needs an entry for each of them.
        for (std::size_t j = 0; j < text.size(); ++j) c.TextOut(x, rows[j], text.substr(j, 1));
        return reference.pixels();
    }
    TDirectDrawSurface surface, reference;
};

TEST_F(EfektMatrixRender, SpellsTextDownOneCharacterPerRowRoundingHalfToEven) {
    TEfektMatrix effect(0);
    // Parks the columns far below the 600-row surface, leaving just the one set next in view.
    for (auto& e : effect.FElements) e.Y = 5000.0;
    effect.FElements[3] = {100.5, RGB(0, 200, 0), "Zimo", 100.0};
    effect.Render(surface);

    TCanvas& c = reference.Canvas();
    c.Font.Name = "Courier New";
    c.Font.Size = 9;
    const int pitch = c.TextHeight("X");
    ASSERT_GT(pitch, 0);
    // 100.5 rounds to 100; the later rows are whole steps of the pitch below it.
    const Picture& want = expected(40, {100, 100 + pitch, 100 + 2 * pitch, 100 + 3 * pitch}, "Zimo", RGB(0, 200, 0));
    const Picture& got = surface.pixels();
    // std::equal gets no end for the second range, so differing sizes must stop the test first.
    ASSERT_EQ(got.size_bytes(), want.size_bytes());
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.size_bytes(), want.data()));
    EXPECT_EQ(surface.Canvas().Brush.Style(), bsClear);
}

TEST_F(EfektMatrixRender, LeavesFontStyleAsFound) {
    TEfektMatrix effect(0);
    // Both values are tried, since a Render that forced one style would still pass with the other.
    surface.Canvas().Font.Bold = true;
    effect.Render(surface);
    EXPECT_TRUE(surface.Canvas().Font.Bold);
    surface.Canvas().Font.Bold = false;
    effect.Render(surface);
    EXPECT_FALSE(surface.Canvas().Font.Bold);
}

TEST_F(EfektMatrixRender, MultiByteCharacterIsOneRow) {
    TEfektMatrix effect(0);
    for (auto& e : effect.FElements) e.Y = 5000.0;
    // Two bytes form the first character, so "a" belongs one pitch down, not two. The literal is
    // split because "a" is a hex digit and would extend the escape.
    effect.FElements[0] = {10.0, RGB(0, 255, 0), "\xC5\xBC" "a", 100.0};  // "ża"
    effect.Render(surface);
    TCanvas& c = reference.Canvas();
    c.Brush.SetStyle(bsClear);
    c.Font.Name = "Courier New";
    c.Font.Size = 9;
    c.Font.Color = RGB(0, 255, 0);
    const int pitch = c.TextHeight("X");
    c.TextOut(0, 10, "\xC5\xBC");
    c.TextOut(0, 10 + pitch, "a");
    const Picture& got = surface.pixels();
    const Picture& want = reference.pixels();
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.size_bytes(), want.data()));
}
