#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_cautomat1.h"
#include "random.h"

namespace {

constexpr int kCols = TEfektCAutomat1::kColumns, kRows = TEfektCAutomat1::kRows;

void clear_grid(TEfektCAutomat1& e) { std::memset(e.FCells, 0, sizeof e.FCells); }

bool same_grid(const TEfektCAutomat1& a, const TEfektCAutomat1& b) {
    return std::memcmp(a.FCells, b.FCells, sizeof a.FCells) == 0;
}

int live_count(const TEfektCAutomat1& e) {
    int n = 0;
    for (const auto& column : e.FCells)
        for (std::uint8_t v : column) n += v;
    return n;
}

// The double-buffered rule, only to show that the effect is not that.
std::vector<std::uint8_t> synchronous_step(const TEfektCAutomat1& e) {
    std::vector<std::uint8_t> out(kCols * kRows);
    for (int x = 0; x < kCols; ++x)
        for (int y = 0; y < kRows; ++y) {
            int n = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < kCols && ny < kRows) n += e.FCells[nx][ny];
                }
            out[x * kRows + y] = n > 4 ? 1 : n < 4 ? 0 : e.FCells[x][y];
        }
    return out;
}

}  // namespace

// Several seeds: a range one short (Random(126) for Random(127)) gives the same value for
// many seeds, and only some show it.
TEST(EfektCAutomat1, ConstructionDrawsColourThenCellsInRowOrder) {
    for (std::uint32_t seed : {3u, 1234u, 0x9E3779B9u, 0xF0000000u, 0xDEADBEEFu, 0x7FFFFFFFu}) {
        SCOPED_TRACE(seed);
        seed_random(seed);
        TEfektCAutomat1 effect(42);
        const std::uint32_t after = RandSeed;

        seed_random(seed);
        const std::uint32_t first = Random(127), second = Random(127), third = Random(127);
        EXPECT_EQ(effect.FColor, RGB(third + 128, second + 128, first + 128));  // first draw is blue
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x)
                ASSERT_EQ(effect.FCells[x][y], Random(2) == 0 ? 1 : 0) << x << ", " << y;
        EXPECT_EQ(after, RandSeed);
        EXPECT_EQ(effect.FLastTick, 0u);
    }
}

// When a step happens: after more than 100 ms, measured as an unsigned difference.
struct PaceCase {
    const char* name;
    std::uint32_t last_tick;  // FLastTick before the Update; 0 = not yet recorded
    std::uint32_t tick;
    bool steps;
};

void PrintTo(const PaceCase& c, std::ostream* os) {
    CaseFields{os}("last_tick", c.last_tick)("tick", c.tick)("steps", c.steps);
}

class EfektCAutomat1Pace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(EfektCAutomat1Pace, StepsOnlyAfterMoreThan100Ms) {
    const PaceCase& c = GetParam();
    seed_random(3);
    TEfektCAutomat1 effect(0);
    effect.FLastTick = c.last_tick;
    TEfektCAutomat1 expected = effect;
    if (c.steps) expected.step();

    effect.Update(c.tick);
    EXPECT_TRUE(same_grid(effect, expected));
    // A step restarts the 100 ms from this tick, not from the old tick plus 100.
    EXPECT_EQ(effect.FLastTick, c.steps || c.last_tick == 0 ? c.tick : c.last_tick);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, EfektCAutomat1Pace,
    ::testing::Values(PaceCase{"FirstUpdateOnlyRecords", 0, 5000, false},
                      PaceCase{"Exactly100Waits", 1000, 1100, false},
                      PaceCase{"After101Steps", 1000, 1101, true},
                      PaceCase{"LongPauseGivesOneStep", 1000, 60000, true},
                      PaceCase{"WrapExactly100Waits", 0xFFFFFFD0u, 52, false},
                      PaceCase{"WrapAfter101Steps", 0xFFFFFFD0u, 53, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EfektCAutomat1, PacingOverSeveralFrames) {
    TEfektCAutomat1 effect(0);
    int steps = 0;
    for (std::uint32_t tick = 1000; tick <= 2000; tick += 20) {
        effect.Update(tick);
        if (effect.FLastTick == tick && tick != 1000) ++steps;
    }
    // Frames every 20 ms: a step at 1120, 1240, ... 1960 (more than 100 ms each time).
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(effect.FLastTick, 1960u);
}

// A small pattern whose centre has exactly four live neighbours before the step. In place,
// its upper-left neighbours die first, so it gets fewer and dies; a double-buffered step
// would keep it.
TEST(EfektCAutomat1, StepIsInPlaceInRowOrder) {
    TEfektCAutomat1 effect(0);
    clear_grid(effect);
    const int ox = 50, oy = 50;
    const int live[][2] = {{1, 1}, {2, 2}, {3, 2}, {3, 3}, {2, 4}, {4, 4}};
    for (const auto& p : live) effect.FCells[ox + p[0]][oy + p[1]] = 1;

    const std::vector<std::uint8_t> synchronous = synchronous_step(effect);
    effect.step();

    EXPECT_EQ(live_count(effect), 0) << "in place the whole pattern dies";
    int synchronous_live = 0;
    for (std::uint8_t v : synchronous) synchronous_live += v;
    EXPECT_EQ(synchronous_live, 1);
    EXPECT_EQ(synchronous[(ox + 3) * kRows + oy + 3], 1);
}

// The step's border-free fast path against the plain bounded neighbour count, applied in
// the same in-place order, over a few steps from random noise.
TEST(EfektCAutomat1, StepMatchesThePlainNeighbourCount) {
    seed_random(606);
    TEfektCAutomat1 effect(0);
    TEfektCAutomat1 plain = effect;
    for (int s = 0; s < 3; ++s) {
        effect.step();
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const int n = plain.live_neighbours(x, y);
                if (n > 4) plain.FCells[x][y] = 1;
                else if (n < 4) plain.FCells[x][y] = 0;
            }
        ASSERT_TRUE(same_grid(effect, plain)) << "step " << s;
    }
}

class EfektCAutomat1Tie : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(EfektCAutomat1Tie, FourLiveNeighboursKeepTheValue) {
    TEfektCAutomat1 effect(0);
    clear_grid(effect);
    // Four live neighbours that the step has not reached yet when it evaluates (100, 100).
    effect.FCells[101][100] = effect.FCells[99][101] = effect.FCells[100][101] = effect.FCells[101][101] = 1;
    effect.FCells[100][100] = GetParam();
    effect.step();
    EXPECT_EQ(effect.FCells[100][100], GetParam());
}

INSTANTIATE_TEST_SUITE_P(DeadOrLive, EfektCAutomat1Tie, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Live" : "Dead"; });

TEST(EfektCAutomat1, CornersDieAndStayDead) {
    TEfektCAutomat1 effect(0);
    std::memset(effect.FCells, 1, sizeof effect.FCells);
    for (int s = 0; s < 2; ++s) {
        effect.step();
        for (int x = 0; x < kCols; ++x)
            for (int y = 0; y < kRows; ++y) {
                const bool corner = (x == 0 || x == kCols - 1) && (y == 0 || y == kRows - 1);
                ASSERT_EQ(effect.FCells[x][y], corner ? 0 : 1) << "step " << s << " at " << x << ", " << y;
            }
    }
}

// Bottom border cell (100, 199) has five in-grid neighbours. It sits dead in a live band
// (rows 197..199, columns 90..110) whose upper rows survive their own update, so it sees
// five live neighbours, or four with its right neighbour cleared.
class EfektCAutomat1Border : public ::testing::TestWithParam<bool> {};

TEST_P(EfektCAutomat1Border, LiveOnlyWithAllFiveNeighbours) {
    const bool right_live = GetParam();
    TEfektCAutomat1 effect(0);
    clear_grid(effect);
    for (int x = 90; x <= 110; ++x)
        for (int y = 197; y < kRows; ++y) effect.FCells[x][y] = 1;
    effect.FCells[100][199] = 0;
    effect.FCells[101][199] = right_live ? 1 : 0;
    effect.step();
    EXPECT_EQ(effect.FCells[100][199], right_live ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(RightNeighbour, EfektCAutomat1Border, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Live" : "Dead"; });

TEST(EfektCAutomat1, RenderDrawsTwoByTwoSquaresAtPitchThree) {
    TEfektCAutomat1 effect(0);
    clear_grid(effect);
    effect.FColor = RGB(200, 150, 250);
    effect.FCells[0][0] = effect.FCells[10][5] = effect.FCells[kCols - 1][kRows - 1] = 1;
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    back.Fill(0);
    back.Canvas().Brush.SetStyle(bsClear);  // left behind by an earlier effect
    effect.Render(back);

    const TColor live = Rgb565::unpack(Rgb565::pack(effect.FColor));
    const Picture& p = back.pixels();
    for (auto [cx, cy] : {std::pair{0, 0}, std::pair{30, 15}, std::pair{795, 597}}) {
        EXPECT_EQ(p.get_pixel(cx, cy), live);
        EXPECT_EQ(p.get_pixel(cx + 1, cy + 1), live);
        EXPECT_EQ(p.get_pixel(cx + 2, cy), 0u);
        EXPECT_EQ(p.get_pixel(cx, cy + 2), 0u);
    }
    EXPECT_EQ(p.get_pixel(3, 0), 0u) << "dead cells draw nothing";
    int lit = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) lit += p.get_pixel(x, y) != 0;
    EXPECT_EQ(lit, 12);
}
