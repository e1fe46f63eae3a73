/*
 * These tests pin down an effect that paints 100 x 100 tiles into an 800 x 600 picture by walking
 * a painter over each tile. The small static steps (turn rule, heading, channel arithmetic) are
 * checked first by tables. The walk built from them is then compared with hand-traced pixels and
 * with an independent model, and finally PaintTile, Update and Render are checked on the whole
 * picture. The tests share the global RandSeed, so an expected value that involves draws is
 * computed from the same seed as the call under test, with seed_random called again in between.
 * Tests that construct the effect use the fixture, because DisplayRef must point at an initialized
 * display first.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_cautomat2.h"
#include "random.h"

namespace {

using Effect = TEfektCAutomat2;

// The picture's surface comes from the display, as in the show.
class EfektCAutomat2Test : public ::testing::Test {
protected:
    // DisplayRef is a plain global pointer, so it is set only after the display has been
    // initialized and before a test body constructs its effect.
    void SetUp() override {
        display_ = make_offscreen_display();
        display_->Initialize();
        DisplayRef = display_.get();
    }
    // The fixture's members are destroyed after TearDown, so the global is cleared while the
    // display still exists and is not left dangling for the next test.
    void TearDown() override { DisplayRef = nullptr; }
    TDirectDrawSurface& back() { return display_->Surface(); }

    std::unique_ptr<OffscreenDisplay> display_;
};

// The sizes are compared first because std::equal takes its length from a alone and would read
// past the end of a shorter b.
bool same_picture(const Picture& a, const Picture& b) {
    return a.size_bytes() == b.size_bytes() && std::equal(a.data(), a.data() + a.size_bytes(), b.data());
}

// A black 100 x 100 tile, as PaintTile prepares it.
std::unique_ptr<TBitmap> black_tile(int width = 100, int height = 100) {
    auto tile = std::make_unique<TBitmap>();
    tile->SetWidth(width);
    tile->SetHeight(height);
    tile->Canvas().Brush.SetColor(0);
    tile->Canvas().FillRect(0, 0, width, height);
    return tile;
}

TColor red(std::uint32_t r) { return RGB(r, 0, 0); }

// One row of the rule table: rule number r, colour c as 0xBBGGRR, step k, parameter m and the
// expected turn. For R0Mixed, 7 % 5 = 2, 2 + 1193046 = 1193048, the remainder by 3 is 2, and
// subtracting 1 gives a turn of 1.
struct RuleCase {
    const char* name;
    std::int32_t r, c, k, m;
    std::int32_t turn;
};

// GoogleTest calls this to describe a failing case. The colour goes through an unsigned cast so
// that it prints as hex, which shows its channels.
void PrintTo(const RuleCase& c, std::ostream* os) {
    CaseFields{os}("r", c.r).hex("c", static_cast<std::uint32_t>(c.c))("k", c.k)("m", c.m)("turn", c.turn);
}

}  // namespace

// The turns are not confined to -1..1. Rule 6 has no final subtraction and gives 0..2, while a
// negative dividend in rule 2 gives as little as -3, since -117681599 % 3 is -2 and 1 is then
// taken off. Code that uses a turn has to accept this wider range.
class EfektCAutomat2Rule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EfektCAutomat2Rule, TurnWithoutDraws) {
    // The rows that need rounding are chosen so that truncation would fail. In R3RoundsUp 40960 %
    // 3 = 1 gives turn 0, while 40959 % 3 = 0 would give -1; in R5RoundsUp 4095 gives -1, while
    // 4094 would give 1.
    const RuleCase& c = GetParam();
    seed_random(17);
    EXPECT_EQ(Effect::turn_by_rule(c.r, c.c, c.k, c.m), c.turn);
    // An unchanged seed proves that the rule consumed no random number; an extra draw would shift
    // every later draw of the walk and so change the picture.
    EXPECT_EQ(RandSeed, 17u);
}

// Signed 32-bit arithmetic, division and remainder toward zero, rounding to nearest.
INSTANTIATE_TEST_SUITE_P(
    Table, EfektCAutomat2Rule,
    ::testing::Values(RuleCase{"R0Black", 0, 0, 0, 1, -1}, RuleCase{"R0Mixed", 0, 0x123456, 7, 5, 1},
                      RuleCase{"R0Green", 0, 0x00FF00, 3, 7, -1}, RuleCase{"R1", 1, 0, 7, 5, 1},
                      RuleCase{"R1Modulus1AlwaysLeft", 1, 0, 0, 1, -1},
                      RuleCase{"R1IgnoresColour", 1, 0xFFFFFF, 9, 4, 0}, RuleCase{"R2Black", 2, 0, 0, 1, 0},
                      RuleCase{"R2WrapsNegative", 2, 0xFFFFFF, 0, 1, -1},     // v = -33554430
                      RuleCase{"R2NegativeRemainderGivesMinus3", 2, 0x42E718, 0, 1, -3}, // v = -117681599
                      RuleCase{"R2Small", 2, 0xFF, 0, 100, 0}, RuleCase{"R3Exact", 3, 0x10, 0, 4, 1},
                      RuleCase{"R3RoundsUp", 3, 0xFFFFFF, 0, 100, 0},       // sqrt 40959.9988 -> 40960
                      RuleCase{"R4", 4, 0xFFFFFF, 9999, 100, -1}, RuleCase{"R4Small", 4, 100, 3, 7, 1},
                      RuleCase{"R5", 5, 0x10, 19, 1, 1},                     // sqrt 3 -> 2
                      RuleCase{"R5RoundsUp", 5, 0xFFFFFF, 9999, 1, -1},     // sqrt 4094.78 -> 4095
                      RuleCase{"R6Two", 6, 257, 0, 1, 2}, RuleCase{"R6One", 6, 0x100, 0, 3, 1},
                      RuleCase{"R6Zero", 6, 0xFFFFFF, 0, 100, 0}, RuleCase{"R7", 7, 257, 0, 1, 1},
                      RuleCase{"R7Low", 7, 0xFFFFFF, 0, 100, -1}, RuleCase{"R7Truncates", 7, 11, 0, 2, 1},
                      RuleCase{"R10Two", 10, 0, 0, 5, 2},                    // 1.9589 -> 2
                      RuleCase{"R10MinusTwo", 10, 3, 11, 44, -2},            // -2.0077 -> -2
                      RuleCase{"R10NearOneAndAHalf", 10, 0, 0, 100, 2}),     // 1.5064 -> 2
    [](const auto& info) { return std::string(info.param.name); });

TEST(EfektCAutomat2, RulesEightNineElevenDrawOncePerStep) {
    // With m = 7 the divisor in rule 8 lies between 7 and 106, so it cannot be zero. This colour
    // is divisible by 3, so rule 9's turn depends on the draw alone: a draw of 5 gives 1193081 % 3
    // - 1 = 1.
    const std::int32_t c = 0x123456, k = 5000, m = 7;
    // Small seeds give small first draws; the large ones reach the top of each range.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 0x2545F491u, 0x9E3779B9u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        seed_random(seed);
        const std::int32_t expected8 = (k / (Random(100) + m)) % 3;
        // The seed after a single draw serves for all three rules. Rule 11 draws from a range of
        // 10 instead of 100, but the generator advances by the same step whatever range is asked
        // for.
        const std::uint32_t one_draw = RandSeed;
        seed_random(seed);
        EXPECT_EQ(Effect::turn_by_rule(8, c, k, m), expected8);
        EXPECT_EQ(RandSeed, one_draw);

        seed_random(seed);
        const std::int32_t expected9 = (c + Random(100) * m) % 3 - 1;
        seed_random(seed);
        EXPECT_EQ(Effect::turn_by_rule(9, c, k, m), expected9);
        EXPECT_EQ(RandSeed, one_draw);

        seed_random(seed);
        // The sum stays in long double until Round, because narrowing it earlier could tip a value
        // close to a half to the other integer and change the turn.
        const long double s = Sin(static_cast<long double>(c)) * Cos(static_cast<long double>(m)) + Random(10);
        const std::int32_t expected11 = Round(s) % 3 - 1;
        seed_random(seed);
        EXPECT_EQ(Effect::turn_by_rule(11, c, k, m), expected11);
        EXPECT_EQ(RandSeed, one_draw);
    }
}

// The walk's cached rule against the plain one: same turns, same draws, for every rule,
// with colours that repeat and collide in the cache and steps beyond the sine table;
// white is the last 16-bit colour, the cache's last entry.
TEST(EfektCAutomat2, CachedTurnMatchesThePlainRule) {
    // 0x18 and 0xF8FCF8 come twice, so a later lookup can meet an entry that was filled earlier in
    // the same round, with other colours looked up in between.
    const std::int32_t colours[] = {0,        0x18,     0xF8FCF8, 0x18,     0x42E718,
                                    0x000100, 0x010000, 0xF8FCF8, 0x7B6DE6, 0xFFFFFF};
    for (std::int32_t r = 0; r < 12; ++r)
        for (std::int32_t m : {1, 44, 100}) {
            SCOPED_TRACE(testing::Message() << "rule " << r << ", m " << m);
            // One object serves every step and colour of this rule and m, so entries cached at an
            // early k are still present at later ones. A cache that ignored a dependence on k
            // would show up here.
            PainterTurn cached(r, m);
            std::uint32_t seed = 1000 + r;
            // A walk has at most 9999 steps, so its k ends at 9998. The values from 9999 on check
            // what happens just past that and well beyond it.
            for (std::int32_t k : {0, 1, 2, 11, 500, 9998, 9999, 10000, 12345}) {
                for (std::int32_t c : colours) {
                    seed_random(seed);
                    const std::int32_t plain = Effect::turn_by_rule(r, c, k, m);
                    const std::uint32_t after = RandSeed;
                    seed_random(seed);
                    ASSERT_EQ(cached(c, k), plain) << "c " << c << ", k " << k;
                    // Equal turns are not enough: a cached result that skipped a draw would leave
                    // the generator behind, and the rest of the walk would differ.
                    ASSERT_EQ(RandSeed, after);
                    // The next comparison continues from the seed just reached, so rules that draw
                    // meet a fresh number each time instead of repeating the first one.
                    seed = after;
                }
            }
        }
}

// Heading d before the turn, in 0..7, the turn t, and the heading expected afterwards.
struct HeadingCase {
    std::int32_t d, t, next;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { CaseFields{os}("d", c.d)("t", c.t)("next", c.next); }

class EfektCAutomat2Heading : public ::testing::TestWithParam<HeadingCase> {};

// Headings are not taken modulo 8. From 7 a turn of 2 makes 9 and lands on 0, not 1; from 1 a turn
// of -3 makes -2 and lands on 7, not 6. Replacing the reset with a mask or a remainder would
// change the painted patterns.
TEST_P(EfektCAutomat2Heading, OvershootLandsOnZeroOrSeven) {
    EXPECT_EQ(Effect::next_heading(GetParam().d, GetParam().t), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Turns, EfektCAutomat2Heading,
                         ::testing::Values(HeadingCase{7, 2, 0}, HeadingCase{6, 2, 0}, HeadingCase{7, 1, 0},
                                           HeadingCase{1, -3, 7}, HeadingCase{0, -2, 7}, HeadingCase{0, -1, 7},
                                           HeadingCase{3, 2, 5}, HeadingCase{5, -3, 2}, HeadingCase{4, 0, 4}),
                         [](const auto& info) {
                             // Headings 7 and 0 occur in several rows, so the name also includes
                             // the turn; GoogleTest rejects duplicate parameter names.
                             return number_name("From", info.param.d) + number_name("By", info.param.t);
                         });

class EfektCAutomat2Channel : public ::testing::TestWithParam<std::pair<int, int>> {};

// The wrap subtracts 255, not 256. 225 becomes 255 and stays, while 226 becomes 256 and then 1,
// where byte arithmetic would give 0. Starting from 0..255, the result therefore lies in 1..255.
TEST_P(EfektCAutomat2Channel, AddsThirtyAndSubtracts255) {
    EXPECT_EQ(Effect::add_to_channel(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Values, EfektCAutomat2Channel,
                         ::testing::Values(std::pair{0, 30}, std::pair{225, 255}, std::pair{226, 1},
                                           std::pair{255, 30}, std::pair{100, 130}),
                         [](const auto& info) { return number_name("From", info.param.first); });

// The three channels before the addition and the same three expected after it.
struct PackedCase {
    int r, g, b, r2, g2, b2;
};

void PrintTo(const PackedCase& c, std::ostream* os) {
    CaseFields{os}("rgb", std::vector<int>{c.r, c.g, c.b})("after", std::vector<int>{c.r2, c.g2, c.b2});
}

class EfektCAutomat2Packed : public ::testing::TestWithParam<PackedCase> {};

// 30 is added to the colour as one number with red in its low byte. For 255, 255, 0 red becomes
// 285, which leaves 29 and carries 1; green becomes 256, which leaves 0 and carries 1 into blue.
// With blue also at 255 the final carry leaves the 24 bits and is lost.
TEST_P(EfektCAutomat2Packed, CarriesRedIntoGreenIntoBlueAndDropsTheLast) {
    const PackedCase& c = GetParam();
    // add_packed changes its arguments in place, so it works on copies of the constant parameters.
    std::int32_t r = c.r, g = c.g, b = c.b;
    Effect::add_packed(r, g, b);
    EXPECT_EQ(r, c.r2);
    EXPECT_EQ(g, c.g2);
    EXPECT_EQ(b, c.b2);
}

INSTANTIATE_TEST_SUITE_P(Values, EfektCAutomat2Packed,
                         ::testing::Values(PackedCase{255, 255, 0, 29, 0, 1}, PackedCase{250, 0, 0, 24, 1, 0},
                                           PackedCase{255, 255, 255, 29, 0, 0}, PackedCase{0, 0, 0, 30, 0, 0}),
                         [](const auto& info) {
                             return number_name("R", info.param.r) + number_name("G", info.param.g) +
                                    number_name("B", info.param.b);
                         });

// Rule 6 with c < m does not turn: from (0, 0) heading up the painter wraps to (0, 99) and
// walks straight up, each pixel one step brighter than the last, at 16-bit precision
// (red 30 is stored as 24, 24 + 30 = 54 as 49, ...). Red 107 divided by 100 finally turns
// it right, one step up-right.
TEST(EfektCAutomat2, NoTurnWalksUpFromTheBottomRow) {
    auto tile = black_tile();
    // PainterParams is filled in the order N, r, m, mode: five steps of rule 6 with m = 100, and
    // mode 0, which brightens red alone. The painter moves before it paints, so (0, 0) stays black
    // and five steps light five pixels.
    Effect::walk(*tile, PainterParams{5, 6, 100, 0});
    const std::pair<std::pair<int, int>, TColor> expected[] = {
        {{0, 99}, red(24)}, {{0, 98}, red(49)}, {{0, 97}, red(74)}, {{0, 96}, red(107)}, {{1, 95}, red(140)}};
    // The lit pixels are counted over the whole tile as well, since checking the five expected
    // ones would not reveal a stray sixth.
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) lit += tile->Canvas().GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 5);
    for (const auto& [p, color] : expected) EXPECT_EQ(tile->Canvas().GetPixel(p.first, p.second), color);
}

// Rule 1 with m = 1 turns left before every move: a closed loop of eight pixels through the
// wrapped corners. The ninth step reads back red 239 (236 stored at 16 bits), adds 30 and
// wraps to 14, stored as 8; at full precision it would have been 15.
TEST(EfektCAutomat2, AlwaysLeftWalksAnEightStepLoop) {
    auto tile = black_tile();
    // The heading starts at 0 and each turn is -1, so it runs 7, 6, 5 down to 0 and then resets to
    // 7. The ninth step therefore repeats the first move and lands on (99, 99) again, replacing
    // the red 24 stored there with 8.
    Effect::walk(*tile, PainterParams{9, 1, 1, 0});
    const std::pair<std::pair<int, int>, TColor> expected[] = {
        {{99, 99}, red(8)},  {{98, 99}, red(49)},  {{97, 0}, red(74)}, {{97, 1}, red(107)},
        {{98, 2}, red(140)}, {{99, 2}, red(173)}, {{0, 1}, red(206)}, {{0, 0}, red(239)}};
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) lit += tile->Canvas().GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 8);
    for (const auto& [p, color] : expected)
        EXPECT_EQ(tile->Canvas().GetPixel(p.first, p.second), color) << p.first << ", " << p.second;
}

// The later pixel tests rely on this start: they take a nonzero pixel as one that a tile has
// painted.
TEST_F(EfektCAutomat2Test, StartsBlack800By600) {
    Effect effect(3);
    ASSERT_EQ(effect.FSurface->Width(), 800);
    ASSERT_EQ(effect.FSurface->Height(), 600);
    const Picture& p = effect.FSurface->pixels();
    EXPECT_TRUE(std::all_of(p.data(), p.data() + p.size_bytes(), [](std::uint8_t b) { return b == 0; }));
}

// PaintTile draws N, r, m and mode in that order, walks, and stamps the tile.
TEST_F(EfektCAutomat2Test, PaintTileDrawsItsParametersThenWalks) {
    // 12, 13 and 20 draw rules 11, 9 and 7, and 23 a length, where a range off by one draws
    // another value; 23's walk also changes the tile at its last step (not every walk does).
    for (std::uint32_t seed : {5u, 6u, 7u, 12u, 13u, 20u, 23u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        // The effect is constructed before seeding, so whatever its constructor might draw cannot
        // shift the numbers PaintTile receives.
        Effect effect(0);
        seed_random(seed);
        effect.PaintTile(2, 1);
        const std::uint32_t after = RandSeed;

        seed_random(seed);
        PainterParams p;
        // Each draw is a statement of its own, which fixes the order. The ranges are N 5000..9999,
        // r 0..11, m 1..100 and mode -2..2; the + 1 keeps m from being zero where the rules divide
        // by it.
        p.N = Random(5000) + 5000;
        p.r = Random(12);
        p.m = Random(100) + 1;
        p.mode = Random(5) - 2;
        auto tile = black_tile();
        Effect::walk(*tile, p);
        // Both runs must end on the same seed, which also covers the draws made inside the walk by
        // rules 8, 9 and 11.
        EXPECT_EQ(after, RandSeed);

        const Picture& picture = effect.FSurface->pixels();
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                // Column 2, row 1 is the square starting at (200, 100). The loop visits the whole
                // picture, so a pixel written outside that square fails too.
                const bool inside = x >= 200 && x < 300 && y >= 100 && y < 200;
                const TColor expected = inside ? tile->Canvas().GetPixel(x - 200, y - 100) : 0;
                ASSERT_EQ(picture.get_pixel(x, y), expected) << x << ", " << y;
            }
    }
}

// Update draws the row first (Random(7)), then the column (Random(9)).
TEST_F(EfektCAutomat2Test, UpdateDrawsRowThenColumn) {
    // Seeds spread over the whole range, so that each square of the picture can come up.
    for (std::uint32_t start : {0x00000000u, 0x30000000u, 0x60000000u, 0x90000000u, 0xC0000000u, 0xF0000000u}) {
        std::uint32_t seed = start;
        int row = 0, column = 0;
        // The search moves on from the start value until both draw orders hit the picture and name
        // different squares. Otherwise a version drawing the column first could paint the same
        // square, or miss the picture, and the test would say nothing clear about the order.
        for (;; ++seed) {
            seed_random(seed);
            row = Random(7);
            column = Random(9);
            seed_random(seed);
            // Declarators in one declaration are evaluated from left to right, so the column
            // really is drawn first here.
            const int swapped_column = Random(9), swapped_row = Random(7);
            if (row < 6 && column < 8 && swapped_row < 6 && swapped_column < 8 &&
                (swapped_row != row || swapped_column != column))
                break;
        }
        SCOPED_TRACE(seed);
        Effect effect(0);
        seed_random(seed);
        effect.Update(12345);
        const Picture& picture = effect.FSurface->pixels();
        int lit_inside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (picture.get_pixel(x, y) == 0) continue;
                const bool inside = x / 100 == column && y / 100 == row;
                ASSERT_TRUE(inside) << "lit pixel " << x << ", " << y << " outside square " << column << ", " << row;
                ++lit_inside;
            }
        // A picture left entirely black would pass the loop above, so at least one lit pixel is
        // required.
        EXPECT_GT(lit_inside, 0);
    }
}

TEST_F(EfektCAutomat2Test, TilesAtColumn8OrRow6FallOffThePicture) {
    Effect effect(0);
    seed_random(77);
    // Two tiles inside the picture are painted first, so that damage from the later ones would
    // show against more than plain black.
    effect.PaintTile(3, 2);
    effect.PaintTile(7, 5);
    // This has to be a copy; a reference would follow the surface and compare it with itself.
    Picture before = effect.FSurface->pixels();
    for (auto [column, row] : {std::pair{8, 0}, std::pair{0, 6}, std::pair{8, 6}}) {
        const std::uint32_t seed = RandSeed;
        effect.PaintTile(column, row);
        // A moved seed shows that PaintTile still draws for a tile that will not be seen.
        // Returning early for such squares would shift the random sequence for the tiles that
        // follow.
        EXPECT_NE(RandSeed, seed) << "the tile is still painted";
        EXPECT_TRUE(same_picture(effect.FSurface->pixels(), before)) << column << ", " << row;
    }
}

TEST_F(EfektCAutomat2Test, TileReplacesItsSquareBlackIncluded) {
    Effect effect(0);
    // On a white background a copy that treated black as transparent would leave white in the
    // square, and the count of black pixels would be zero. White survives the 16-bit format
    // exactly, so the outside can be compared with 255, 255, 255.
    effect.FSurface->Fill(Rgb565::pack(RGB(255, 255, 255)));
    seed_random(3);
    effect.PaintTile(1, 1);
    const Picture& picture = effect.FSurface->pixels();
    int black = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool inside = x >= 100 && x < 200 && y >= 100 && y < 200;
            const TColor c = picture.get_pixel(x, y);
            if (!inside) ASSERT_EQ(c, RGB(255, 255, 255)) << x << ", " << y;
            else black += c == 0;
        }
    EXPECT_GT(black, 0);
}

TEST_F(EfektCAutomat2Test, RenderCopiesTheWholePicture) {
    Effect effect(0);
    seed_random(11);
    for (int i = 0; i < 20; ++i) effect.Update(0);
    // The target is cleared after the updates, so whatever matches the effect's picture afterwards
    // was put there by Render.
    back().Fill(0);
    effect.Render(back());
    EXPECT_TRUE(same_picture(back().pixels(), effect.FSurface->pixels()));
}

namespace {

// The model has its own version of the channel step so that it does not depend on the function it
// helps to check. For inputs up to 255 the loop runs at most once.
int plus30(int v) {
    v += 30;
    while (v > 255) v -= 255;
    return v;
}

// The walk as described, for the two rules that draw nothing (0: the colour steers;
// 1: it does not), over a 16-bit picture like the tile's. X wraps at the tile's width, Y at its height.
Picture model_walk(const PainterParams& p, int width, int height) {
    // The 16-bit format matters here: each stored colour is rounded and then read back by the next
    // step, so a model at full precision would drift away from the walk.
    Picture tile(PixelFormat::Rgb565);
    tile.resize(width, height);
    int x = 0, y = 0, d = 0;
    // Headings run clockwise from up: 0 is up, 2 right, 4 down and 6 left, with the diagonals at
    // odd numbers. Y grows downward.
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (int k = 0; k < p.N; ++k) {
        // The colour is read at the old position, before the move, and written back at the new
        // one. The painter thus carries its brightness along, and what lay on the target pixel is
        // overwritten without being read.
        const std::int32_t c = static_cast<std::int32_t>(tile.get_pixel(x, y));
        int R = c & 0xFF, G = (c >> 8) & 0xFF, B = (c >> 16) & 0xFF;
        // For example, rule 0 with k = 15, m = 13 and c = 24 gives (2 + 24) % 3 - 1 = 1, a right
        // turn. Any r other than 0 is handled as rule 1 here, so new cases must keep to these two
        // rules.
        const int t = p.r == 0 ? ((k % p.m) + c) % 3 - 1 : (k % p.m) % 3 - 1;
        d += t;
        if (d > 7) d = 0;
        if (d < 0) d = 7;
        x += dx[d];
        if (x > width - 1) x = 0;
        if (x < 0) x = width - 1;
        y += dy[d];
        if (y > height - 1) y = 0;
        if (y < 0) y = height - 1;
        switch (p.mode) {
        case -2: {
            // The addition is made on the whole packed value, so an overflowing red carries into
            // green and green into blue. An overflow of blue ends up above bit 23, where the masks
            // discard it.
            const std::uint32_t v = RGB(R, G, B) + 30;
            R = v & 0xFF, G = (v >> 8) & 0xFF, B = (v >> 16) & 0xFF;
            break;
        }
        case -1: R = plus30(R), G = plus30(G), B = plus30(B); break;
        case 0: R = plus30(R); break;
        case 1: G = plus30(G); break;
        case 2: B = plus30(B); break;
        }
        tile.set_pixel(x, y, RGB(R, G, B));
    }
    return tile;
}

}  // namespace

// The parameters are listed as N, r, m, mode. With rule 1 and m = 7 the turns repeat as -1, 0, 1,
// -1, 0, 1, -1, a net turn of one to the left every seven steps, which bends the path instead of
// letting it run straight.
struct WalkCase {
    const char* name;
    PainterParams p;
    int width = 100, height = 100;  // the show's tiles are square; the walk wraps each axis at its own side
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    CaseFields{os}("N", c.p.N)("r", c.p.r)("m", c.p.m)("mode", c.p.mode)("tile", std::vector<int>{c.width, c.height});
}

class EfektCAutomat2Walk : public ::testing::TestWithParam<WalkCase> {};

// Every colour mode, with a walk that revisits its pixels so the channels wrap: the whole
// tile against the model.
TEST_P(EfektCAutomat2Walk, WholeTileMatchesTheModel) {
    const WalkCase& c = GetParam();
    const PainterParams& p = c.p;
    // The narrow and low tiles have unequal sides, so a walk that wrapped x at the height or y at
    // the width would differ from the model.
    auto tile = black_tile(c.width, c.height);
    Effect::walk(*tile, p);
    const Picture want = model_walk(p, c.width, c.height);
    int lit = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(tile->Canvas().GetPixel(x, y), want.get_pixel(x, y)) << x << ", " << y;
            lit += want.get_pixel(x, y) != 0;
        }
    // This guards the case itself: a walk that lit just a few pixels would compare equal without
    // testing much.
    EXPECT_GT(lit, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EfektCAutomat2Walk,
    ::testing::Values(WalkCase{"GreenSteered", {3000, 0, 13, 1}}, WalkCase{"BlueSteered", {3000, 0, 13, 2}},
                      WalkCase{"AllThreeSteered", {3000, 0, 13, -1}}, WalkCase{"PackedSteered", {3000, 0, 13, -2}},
                      WalkCase{"RedSteered", {3000, 0, 13, 0}}, WalkCase{"GreenBlind", {2000, 1, 7, 1}},
                      WalkCase{"BlueBlind", {2000, 1, 7, 2}}, WalkCase{"AllThreeBlind", {2000, 1, 7, -1}},
                      WalkCase{"NarrowTile", {3000, 0, 13, -1}, 37, 100}, WalkCase{"LowTile", {2000, 1, 7, 1}, 100, 23}),
    [](const auto& info) { return std::string(info.param.name); });
