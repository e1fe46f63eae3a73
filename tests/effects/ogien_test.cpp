#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_ogien.h"
#include "random.h"

namespace {

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr int kCols = TEfektOgien::kColumns, kRows = TEfektOgien::kRows;

// A grid that is black but for the white bottom row, as before the construction steps.
void clear_grid(TEfektOgien& e) {
    std::memset(e.FCells, 0, sizeof e.FCells);
    for (int col = 0; col < kCols; ++col) e.FCells[col][kRows - 1] = kWhite;
}

bool same_grid(const TEfektOgien& a, const TEfektOgien& b) { return std::memcmp(a.FCells, b.FCells, sizeof a.FCells) == 0; }

}  // namespace

// next_cell: the four cases in order. `channel` is the one that drops by Random(24) + 1
// (0 red, 1 green, 2 blue), or -1 for black with no draw.
struct CellCase {
    const char* name;
    TColor source, below;
    TColor base;
    int channel;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    CaseFields{os}.hex("source", c.source).hex("below", c.below).hex("base", c.base)("channel", c.channel);
}

class EfektOgienCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(EfektOgienCell, CasesInOrderWithOneDrawUnlessBlack) {
    const CellCase& c = GetParam();
    for (std::uint32_t seed : {1u, 2u, 3u, 1000u, 0x9E3779B9u, 0xC0000000u, 0xFFFFFFFFu}) {
        seed_random(seed);
        const TColor got = TEfektOgien::next_cell(c.source, c.below);
        const std::uint32_t after = RandSeed;
        seed_random(seed);
        TColor expected = c.base;
        if (c.channel >= 0) expected -= static_cast<TColor>(Random(24) + 1) << (8 * c.channel);
        EXPECT_EQ(got, expected) << "seed " << seed;
        EXPECT_EQ(after, RandSeed) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EfektOgienCell,
    ::testing::Values(
        CellCase{"SourceBlue25DropsToAtMost24", RGB(10, 20, 25), 0, RGB(10, 20, 25), 2},
        CellCase{"WhiteTurnsYellowish", kWhite, 0, kWhite, 2},
        CellCase{"BlueTestLooksAtTheSourceOnly", RGB(100, 50, 24), kWhite, RGB(100, 50, 0), 1},
        CellCase{"GreenOfCopyRaisedTo24", RGB(7, 10, 0), RGB(0, 200, 0), RGB(7, 24, 0), 1},
        CellCase{"Green23RaisedTo24", RGB(7, 23, 0), RGB(0, 25, 0), RGB(7, 24, 0), 1},
        CellCase{"GreenExactly24NotRaised", RGB(7, 24, 3), RGB(0, 25, 0), RGB(7, 24, 0), 1},
        CellCase{"Red23RaisedTo24", RGB(23, 0, 0), RGB(25, 0, 0), RGB(24, 0, 0), 0},
        CellCase{"RedOfCopyRaisedTo24", RGB(5, 0, 0), RGB(100, 24, 0), RGB(24, 0, 0), 0},
        CellCase{"RedCopiedWhenAbove24", RGB(90, 200, 0), RGB(25, 0, 0), RGB(90, 0, 0), 0},
        CellCase{"ColdBelowGivesBlackWhateverTheSource", RGB(255, 255, 24), RGB(24, 24, 255), 0, -1},
        CellCase{"BlackStaysBlack", 0, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 83 holds RGB(col, 100, 200): every cell of row 82 copies its source's red, which
// names the source column. Rows 0..81 see black and draw only their source choice.
TEST(EfektOgien, StepReadsTheRowBelowInDrawOrder) {
    for (std::uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        TEfektOgien effect(0);
        clear_grid(effect);
        for (int col = 0; col < kCols; ++col) effect.FCells[col][83] = RGB(col, 100, 200);
        seed_random(seed);
        effect.Update(0);
        const std::uint32_t after = RandSeed;

        seed_random(seed);
        for (int i = 0; i < 82 * kCols; ++i) Random(3);  // the same count for Random(2)
        for (int col = 0; col < kCols; ++col) {
            int from;
            if (col == 0) from = Random(2);
            else if (col == kCols - 1) from = kCols - 2 + Random(2);
            else from = col - 1 + Random(3);
            const TColor expected = RGB(from, 100, 200 - Random(24) - 1);
            ASSERT_EQ(effect.FCells[col][82], expected) << "column " << col;
        }
        for (int col = 0; col < kCols; ++col) {
            Random(3);
            ASSERT_EQ(effect.FCells[col][83], RGB(255, 255, 255 - Random(24) - 1)) << "column " << col;
        }
        EXPECT_EQ(after, RandSeed);
        for (int row = 0; row < 82; ++row) ASSERT_EQ(effect.FCells[57][row], 0u);
    }
}

// Row 83 alternates hot green (even columns) and a dim red-green (odd columns): odd cells
// go black even when their source is the hot green neighbour, because green and red are
// tested on the cell straight below.
TEST(EfektOgien, GreenAndRedAreTestedOnTheCellStraightBelow) {
    seed_random(99);
    TEfektOgien effect(0);
    clear_grid(effect);
    for (int col = 0; col < kCols; ++col) effect.FCells[col][83] = col % 2 == 0 ? RGB(0, 200, 0) : RGB(5, 10, 0);
    effect.Update(0);
    int from_hot = 0, from_dim = 0;
    for (int col = 0; col < kCols; ++col) {
        const TColor c = effect.FCells[col][82];
        if (col % 2 == 1) {
            EXPECT_EQ(c, 0u) << "column " << col;
            continue;
        }
        EXPECT_EQ(B(c), 0u) << "column " << col;
        if (R(c) == 0) {
            ++from_hot;
            EXPECT_GE(G(c), 176u);
            EXPECT_LE(G(c), 199u);
        } else {
            ++from_dim;  // green raised to 24 before the drop
            EXPECT_EQ(R(c), 5u);
            EXPECT_LE(G(c), 23u);
        }
    }
    EXPECT_GT(from_hot, 0);
    EXPECT_GT(from_dim, 0);
}

TEST(EfektOgien, ConstructionMakes43Steps) {
    seed_random(2024);
    TEfektOgien built(7);
    const std::uint32_t after = RandSeed;

    TEfektOgien stepped(0);
    clear_grid(stepped);
    seed_random(2024);
    for (int i = 0; i < 43; ++i) stepped.Update(0);
    EXPECT_TRUE(same_grid(built, stepped));
    EXPECT_EQ(after, RandSeed);
    EXPECT_NE(built.FCells[57][60], 0u) << "flames have grown";
}

TEST(EfektOgien, TickAndParameterChangeNothing) {
    seed_random(5);
    TEfektOgien a(0);
    a.Update(0);
    a.Update(0);
    seed_random(5);
    TEfektOgien b(-3);
    b.Update(1000);
    b.Update(0xFFFFFFFFu);
    EXPECT_TRUE(same_grid(a, b));
}

TEST(EfektOgien, BottomBandStaysWhite) {
    seed_random(8);
    TEfektOgien effect(0);
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    for (int frame = 0; frame < 50; ++frame) {
        back.Fill(0);
        effect.Update(frame * 16u);
        effect.Render(back);
        for (int col = 0; col < kCols; ++col) ASSERT_EQ(effect.FCells[col][84], kWhite);
    }
    for (int y = 588; y <= 594; ++y)
        for (int x = 0; x < 798; ++x) ASSERT_EQ(back.pixels().get_pixel(x, y), kWhite) << x << ", " << y;
    // Outside the 798 x 595 grid the black clear stays.
    for (int x = 0; x < 800; ++x)
        for (int y = 595; y < 600; ++y) ASSERT_EQ(back.pixels().get_pixel(x, y), 0u) << x << ", " << y;
    for (int y = 0; y < 600; ++y) {
        ASSERT_EQ(back.pixels().get_pixel(798, y), 0u);
        ASSERT_EQ(back.pixels().get_pixel(799, y), 0u);
    }
}

TEST(EfektOgien, RenderFillsOnlyNonBlackCellsAsBlocks) {
    TEfektOgien effect(0);
    std::memset(effect.FCells, 0, sizeof effect.FCells);
    // A cell inside and one in each corner of the grid, the top row's included.
    const struct { int col, row; TColor colour; } lit[] = {
        {3, 4, RGB(255, 128, 0)}, {0, 0, RGB(200, 0, 0)}, {kCols - 1, 0, RGB(0, 200, 0)},
        {0, kRows - 1, RGB(255, 255, 255)}, {kCols - 1, kRows - 1, RGB(24, 24, 24)}};
    for (const auto& c : lit) effect.FCells[c.col][c.row] = c.colour;
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    const TColor backdrop = RGB(0, 0, 255);  // stands in for anything already there
    back.Fill(Rgb565::pack(backdrop));
    back.Canvas().Brush.SetStyle(bsClear);  // left behind by an earlier effect
    effect.Render(back);

    const Picture& p = back.pixels();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            TColor want = backdrop;  // black cells draw nothing
            for (const auto& c : lit)
                if (x / 7 == c.col && y / 7 == c.row) want = Rgb565::unpack(Rgb565::pack(c.colour));
            ASSERT_EQ(p.get_pixel(x, y), want) << x << ", " << y;
        }
}
