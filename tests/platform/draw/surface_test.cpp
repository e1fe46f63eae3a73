/*
 * Exercises a 16-bit drawing surface: sizing and filling, the clipped copy, the turned and scaled
 * draw, and the wave draw. Sources are mostly numbered, so that a raw value on the destination
 * names the source pixel it came from; raw 0 is black, the colour a transparent draw leaves out.
 * Copies are checked against an expectation worked out per pixel, while turns and waves are also
 * compared with floating-point reference models. The table below each parameterised test supplies
 * its cases.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "display.h"
#include "draw_print.h"
#include "surface.h"

namespace {

using Px = Rgb565::Pixel;

Px raw_at(const TDirectDrawSurface& s, int x, int y) { return s.pixels().row_as<Rgb565>(y)[x]; }
void set_raw(TDirectDrawSurface& s, int x, int y, Px v) { s.pixels().row_as<Rgb565>(y)[x] = v; }

// Every pixel its own raw value (index + 1, so none is 0): a drawn pixel tells where it came from.
void number_pixels(TDirectDrawSurface& s, int w, int h) {
    s.SetSize(w, h);
    // The values stay distinct while w * h is at most 65535; beyond that the cast to Px wraps and
    // 0 turns up as well. The largest sources here hold 30000 pixels. For a value v the way back
    // is x = (v - 1) % w, y = (v - 1) / w, which the rotate test relies on.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set_raw(s, x, y, static_cast<Px>(y * w + x + 1));
}

struct Centroid {
    double x = 0, y = 0;
    int count = 0;
};

// Averages the centres of the pixels that hold exactly this value, hence the added halves: a block
// over columns 338 to 342 gives 340.5, not 340.
Centroid centroid_of(const TDirectDrawSurface& s, Px value) {
    Centroid c;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (raw_at(s, x, y) == value) c.x += x + 0.5, c.y += y + 0.5, ++c.count;
    // With no match the count is 0, so the division is skipped and the centroid stays at (0, 0);
    // callers tell that case by the count.
    if (c.count) c.x /= c.count, c.y /= c.count;
    return c;
}

} // namespace

TEST(TDirectDrawSurface, SetSizeMakesABlackSurfaceAndFillUsesTheRawColour) {
    TDirectDrawSurface s;
    s.SetSize(480, 480);
    EXPECT_EQ(s.Width(), 480);
    EXPECT_EQ(s.Height(), 480);
    EXPECT_EQ(raw_at(s, 479, 479), 0);
    s.Fill(0xF800);
    // Written as a raw value and read back through the canvas as a colour, so this also shows that
    // both views reach the same pixels.
    EXPECT_EQ(s.Canvas().GetPixel(10, 10), RGB(255, 0, 0));
    s.Fill(0);
    EXPECT_EQ(raw_at(s, 0, 0), 0);
}

TEST(TDirectDrawSurface, AbsurdSizeRaisesADisplayErrorAndKeepsTheSurface) {
    TDirectDrawSurface s;
    s.SetSize(8, 8);
    EXPECT_THROW(s.SetSize(1 << 30, 1 << 30), DisplayError);
    // 900 million pixels, or 1.8 billion bytes at two each, still fit a 32-bit int, so a check for
    // overflow alone would let this size through.
    EXPECT_THROW(s.SetSize(30000, 30000), DisplayError);
    EXPECT_EQ(s.Width(), 8);
    s.SetSize(-5, 3); // negative counts as 0: an empty surface every draw skips
    EXPECT_EQ(s.Width(), 0);
}

// The top left corner of src lands at (x, y) without scaling. The rectangle is in source
// coordinates, with Right and Bottom exclusive, and may reach past the source.
struct CopyCase {
    const char* name;
    int x, y;
    TRect src;
    bool transparent;
};
// GoogleTest finds this overload through the argument's type and uses it to show a case in its
// messages. The name is left out because it already ends the test's own name.
void PrintTo(const CopyCase& c, std::ostream* os) {
    CaseFields{os}("at", std::vector<int>{c.x, c.y})("src", c.src)("transparent", c.transparent);
}


class TDirectDrawSurfaceCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TDirectDrawSurfaceCopy, CopiesClippedToBothSurfaces) {
    const CopyCase& cc = GetParam();
    TDirectDrawSurface src, dst;
    number_pixels(src, 30, 20);
    for (int x = 0; x < 30; x += 3) set_raw(src, x, 5, 0); // some black pixels for the transparent draw
    dst.SetSize(40, 25);
    // White is 65535 and the source numbers end at 600, so an untouched destination pixel can't be
    // mistaken for a copied one.
    dst.Fill(0xFFFF);
    dst.Draw(cc.x, cc.y, cc.src, src, cc.transparent);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x) {
            // Maps back from the destination to the source. In PartOfSource, destination (5, 3)
            // gives source (4, 2), the rectangle's first pixel.
            const int sx = cc.src.Left + x - cc.x, sy = cc.src.Top + y - cc.y;
            // The pixel must lie inside the rectangle and inside the 30 x 20 source, since a
            // rectangle may be larger than the source it is taken from.
            const bool in_src = sx >= cc.src.Left && sx < cc.src.Right && sy >= cc.src.Top && sy < cc.src.Bottom &&
                                sx >= 0 && sy >= 0 && sx < 30 && sy < 20;
            Px want = 0xFFFF;
            // in_src has to be tested first: raw_at does no bounds check of its own, and sx or sy
            // may be outside the source.
            if (in_src && !(cc.transparent && raw_at(src, sx, sy) == 0)) want = raw_at(src, sx, sy);
            ASSERT_EQ(raw_at(dst, x, y), want) << x << "," << y;
        }
}

// A part of a surface copied onto itself, overlapping in every direction: the result is the
// part as it was before the copy.
// Transparent too: the black pixels of the part leave what lies under them.
TEST(TDirectDrawSurface, CopyWithinOneSurfaceTakesThePartAsItWas) {
    // The part is 20 x 10, and the shifts below are smaller than that, so source and target
    // overlap each time. With dx = 5 the right edge reaches 31 on a surface 30 wide, so that copy
    // is clipped by one column as well.
    const TRect part{6, 5, 26, 15};
    for (bool transparent : {false, true})
        for (auto [dx, dy] : {std::pair{0, 3}, std::pair{0, -3}, std::pair{4, 0}, std::pair{-4, 0}, std::pair{3, 2},
                              std::pair{-3, -2}, std::pair{5, -1}}) {
            SCOPED_TRACE(testing::Message() << dx << ", " << dy << (transparent ? ", transparent" : ""));
            TDirectDrawSurface s, before;
            // Both surfaces get the same contents; s is then drawn onto itself while before keeps
            // the state that the expectation reads.
            for (TDirectDrawSurface* t : {&s, &before}) {
                number_pixels(*t, 30, 20);
                // One black pixel per row of the part, in column 6, 13 or 20: row 5 has 5 % 3 = 2,
                // so 6 + 14 = 20.
                for (int y = part.Top; y < part.Bottom; ++y) set_raw(*t, part.Left + (y % 3) * 7, y, 0);
            }
            s.Draw(part.Left + dx, part.Top + dy, part, s, transparent);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x) {
                    const int sx = x - dx, sy = y - dy;
                    // A pixel counts as moved when its origin lies in the part and, for a
                    // transparent copy, wasn't black. Otherwise the surface must still show its
                    // own earlier value there.
                    const bool moved = sx >= part.Left && sx < part.Right && sy >= part.Top && sy < part.Bottom &&
                                       !(transparent && raw_at(before, sx, sy) == 0);
                    ASSERT_EQ(raw_at(s, x, y), raw_at(before, moved ? sx : x, moved ? sy : y)) << x << "," << y;
                }
        }
}

// The destination is 40 x 25, so the picture at (25, 15) shows 15 columns and 10 rows, and one at
// x = 40 starts on the first column outside. The last two cases share their geometry and differ in
// the flag alone.
const CopyCase kCopyCases[] = {
    {"Whole", 0, 0, {0, 0, 30, 20}, false},
    {"PartOfSource", 5, 3, {4, 2, 14, 9}, false},
    {"OffDestinationLeftTop", -7, -4, {0, 0, 30, 20}, false},
    {"OffDestinationRightBottom", 25, 15, {0, 0, 30, 20}, false},
    {"SourceRectPastTheSource", 2, 2, {-5, -3, 50, 40}, false},
    {"WhollyOutside", 40, 0, {0, 0, 30, 20}, false},
    {"EmptyRect", 0, 0, {10, 10, 10, 15}, false},
    {"TransparentSkipsBlack", 3, 1, {0, 0, 30, 20}, true},
    {"OpaqueCopiesBlack", 3, 1, {0, 0, 30, 20}, false},
};
// GoogleTest builds the test names from this function, so the names within a table must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rects, TDirectDrawSurfaceCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line pattern's draw: a 480 x 480 picture centred on (400, 300), turned clockwise.
struct TurnCase {
    const char* name;
    // 256 units make a full turn: 64 is a quarter, 320 is a full turn plus a quarter, and -64 must
    // land where 192 does.
    int angle;
    double want_x, want_y; // where a marker 100 px right of the picture's centre lands
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    CaseFields{os}("angle", c.angle)("want", std::vector<double>{c.want_x, c.want_y});
}


class TDirectDrawSurfaceRotate : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TDirectDrawSurfaceRotate, TurnsClockwiseOnScreen) {
    const TurnCase& tc = GetParam();
    TDirectDrawSurface src, dst;
    src.SetSize(480, 480);
    src.Canvas().Brush.SetColor(clWhite);
    src.Canvas().FillRect(338, 238, 343, 243); // centre (340.5, 240.5)
    dst.SetSize(800, 600);
    // The two fractions choose the pivot within the drawn picture, here its centre, and that pivot
    // lands on (400, 300). The marker's centre lies (100.5, 0.5) from it. With y pointing down, a
    // quarter turn clockwise makes that (-0.5, 100.5), hence the expected (399.5, 400.5).
    dst.DrawRotate(400, 300, 480, 480, TRect{0, 0, 480, 480}, src, 0.5, 0.5, false, tc.angle);
    const Centroid c = centroid_of(dst, 0xFFFF);
    // An unscaled turn must keep the marker's 5 x 5 pixels, at the eighth of a turn too; holes or
    // doubled pixels would change the count.
    EXPECT_EQ(c.count, 25);
    EXPECT_NEAR(c.x, tc.want_x, 0.75);
    EXPECT_NEAR(c.y, tc.want_y, 0.75);
}

const TurnCase kTurnCases[] = {
    {"Zero", 0, 500.5, 300.5},       {"Quarter", 64, 399.5, 400.5},   {"Half", 128, 299.5, 299.5},
    {"ThreeQuarters", 192, 400.5, 199.5}, {"MinusQuarter", -64, 400.5, 199.5}, {"FullPlusQuarter", 320, 399.5, 400.5},
    {"Eighth", 32, 400 + 100.5 * std::sqrt(0.5) - 0.5 * std::sqrt(0.5), 300 + 100.5 * std::sqrt(0.5) + 0.5 * std::sqrt(0.5)},
};
INSTANTIATE_TEST_SUITE_P(Angles, TDirectDrawSurfaceRotate, ::testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TDirectDrawSurface, RotateByZeroIsAPlainCopy) {
    TDirectDrawSurface src, dst;
    number_pixels(src, 200, 150);
    dst.SetSize(800, 600);
    dst.DrawRotate(400, 300, 200, 150, TRect{0, 0, 200, 150}, src, 0.5, 0.5, false, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // The pivot is the middle of a 200 x 150 picture, so its left edge is 400 - 100 = 300
            // and its top edge 300 - 75 = 225.
            const bool in = x >= 300 && x < 500 && y >= 225 && y < 375;
            ASSERT_EQ(raw_at(dst, x, y), in ? raw_at(src, x - 300, y - 225) : 0) << x << "," << y;
        }
}

// A long row scaled by 1.5: every pixel takes the source pixel under its centre,
// (2x + 1) * 3 / 4, to the last one; the fixed-point steps must not drift along the row.
TEST(TDirectDrawSurface, RotateOfALongScaledRowDoesNotDrift) {
    TDirectDrawSurface src, dst;
    number_pixels(src, 30000, 1);
    dst.SetSize(20000, 1);
    dst.DrawRotate(0, 0, 20000, 1, TRect{0, 0, 30000, 1}, src, 0.0, 0.0, false, 0);
    // The last pixel, x = 19999, takes 39999 * 3 / 4 = 29999, the last source column. An error
    // gathered along the row would show most clearly there.
    for (int x = 0; x < 20000; ++x) ASSERT_EQ(raw_at(dst, x, 0), raw_at(src, (2 * x + 1) * 3 / 4, 0)) << x;
}

// The point of the drawn picture at fractions cx of its width and cy of its height lands at (x, y)
// and stays put while the picture turns. Fractions below 0 or above 1 put the pivot outside the
// picture.
struct RotateCase {
    const char* name;
    int x, y, width, height;
    TRect src;
    double cx, cy;
    bool transparent;
    int angle;
};
void PrintTo(const RotateCase& c, std::ostream* os) {
    CaseFields{os}("dest", std::vector<int>{c.x, c.y, c.width, c.height})("src", c.src)(
        "centre", std::vector<double>{c.cx, c.cy})("transparent", c.transparent)("angle", c.angle);
}


class TDirectDrawSurfaceRotateFast : public ::testing::TestWithParam<RotateCase> {};

// The fixed-point version may pick a neighbouring source pixel where the exact mapping falls
// within rounding of a pixel border; anything more is a fault.
TEST_P(TDirectDrawSurfaceRotateFast, MatchesTheFloatingPointReference) {
    const RotateCase& rc = GetParam();
    TDirectDrawSurface src, fast, ref;
    number_pixels(src, 200, 150);
    for (int x = 0; x < 200; x += 7) set_raw(src, x, 40, 0);
    fast.SetSize(800, 600);
    ref.SetSize(800, 600);
    // A transparent draw lays no black: over a backdrop that is not black, none may show.
    constexpr Px kBackdrop = 0xF81F;
    if (rc.transparent) fast.Fill(kBackdrop);
    fast.DrawRotate(rc.x, rc.y, rc.width, rc.height, rc.src, src, rc.cx, rc.cy, rc.transparent, rc.angle);
    if (rc.transparent) {
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) ASSERT_NE(raw_at(fast, x, y), 0) << x << "," << y;
        // The comparison below needs both surfaces to start alike. ref is still black from
        // SetSize, so fast is cleared and drawn a second time.
        fast.Fill(0);
        fast.DrawRotate(rc.x, rc.y, rc.width, rc.height, rc.src, src, rc.cx, rc.cy, rc.transparent, rc.angle);
    }
    draw_rotate_reference(ref, rc.x, rc.y, rc.width, rc.height, rc.src, src, rc.cx, rc.cy, rc.transparent, rc.angle);
    int drawn = 0, differ = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const int a = raw_at(fast, x, y), b = raw_at(ref, x, y);
            drawn += b != 0;
            if (a == b) continue;
            ++differ;
            // When one side is 0, the two disagree about an outer edge or a black pixel. There is
            // no source position to compare then, so the pixel counts in differ and nowhere else.
            if (a != 0 && b != 0) {
                // Undoes the numbering of the 200-wide source: 201 gives column 0, row 1. The pick
                // may be off by one column and one row at most.
                const int ax = (a - 1) % 200, ay = (a - 1) / 200, bx = (b - 1) % 200, by = (b - 1) / 200;
                ASSERT_LE(std::abs(ax - bx), 1) << x << "," << y;
                ASSERT_LE(std::abs(ay - by), 1) << x << "," << y;
            }
        }
    // Without this, a case whose picture missed the surface would pass by comparing black with
    // black.
    EXPECT_GT(drawn, 0);
    // Half a per cent may differ, rounded down: 30000 drawn pixels allow 150, while fewer than
    // 200, as in OneColumn, allow none.
    EXPECT_LE(differ, drawn / 200) << "of " << drawn;
    // Unscaled quarter turns map pixels straight onto pixels, with no slanted border to round
    // across, so no difference is accepted.
    if (rc.angle % 64 == 0 && rc.width == rc.src.width() && rc.height == rc.src.height()) {
        EXPECT_EQ(differ, 0);
    }
}

// In the far rectangles the drawn size equals the rectangle's size, so nothing is scaled. In
// SourceRectFarLeft, source column 0 lands at -32667 + 32767 = 100, and in SourceRectFarAbove
// source row 0 lands at -32717 + 32767 = 50. The turned one has its pivot 32867 pixels into the
// rectangle, which is source column 100.
const RotateCase kRotateCases[] = {
    {"Identity", 400, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 0},
    {"QuarterTurn", 400, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 64},
    {"LinePatternStep", 400, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 8},
    {"OddAngle", 411, 287, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 37},
    {"NegativeAngle", 400, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, -3},
    {"CornerPivot", 100, 100, 200, 150, {0, 0, 200, 150}, 0.0, 0.0, false, 100},
    {"OffCentrePivot", 400, 300, 200, 150, {0, 0, 200, 150}, 0.3, 0.8, false, 200},
    {"Enlarged", 400, 300, 600, 450, {0, 0, 200, 150}, 0.5, 0.5, false, 21},
    {"Shrunk", 400, 300, 90, 40, {10, 20, 190, 140}, 0.5, 0.5, false, 150},
    {"Transparent", 400, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, true, 13},
    {"SourceRectPastTheSource", 400, 300, 300, 250, {-50, -50, 250, 200}, 0.5, 0.5, false, 45},
    {"ClippedAtTheCorner", 5, 590, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 77},
    // Past the right and bottom edges, where rows and columns that would fall off must be cut.
    {"ClippedAtTheRightEdge", 760, 300, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 32},
    {"ClippedAtTheBottomRight", 790, 580, 200, 150, {0, 0, 200, 150}, 0.5, 0.5, false, 45},
    // Odd sides about the centre put pixel centres on source borders, which take the pixel
    // right of or below the border; the row or column on the first border must not be lost.
    {"OddSidesOnBorders", 400, 300, 199, 149, {0, 0, 199, 149}, 0.5, 0.5, false, 0},
    {"OneColumn", 400, 300, 1, 150, {100, 0, 101, 150}, 0.5, 0.5, false, 0},
    {"OneRow", 400, 300, 200, 1, {0, 75, 200, 76}, 0.5, 0.5, false, 0},
    // A pivot outside the picture: its turned corners all lie to one side of it.
    {"PivotOutsideThePicture", 500, 200, 200, 150, {0, 0, 200, 150}, 1.6, -0.5, false, 20},
    {"PivotOutsideTurnedBack", 300, 350, 200, 150, {0, 0, 200, 150}, -0.4, 1.3, false, 150},
    // Its right end lies past the largest int: the first source column covers the whole surface.
    {"WiderThanAnInt", 0, 300, INT32_MAX, 150, {0, 0, 200, 150}, 0.0, 0.5, false, 0},
    // A rectangle starting a whole side's worth of pixels before the source, drawn so that the
    // source itself lands on the surface.
    {"SourceRectFarLeft", -32667, 50, 32967, 150, {-32767, 0, 200, 150}, 0.0, 0.0, false, 0},
    {"SourceRectFarAbove", 100, -32717, 200, 32917, {0, -32767, 200, 150}, 0.0, 0.0, false, 0},
    {"SourceRectFarLeftTurned", 400, 300, 32967, 150, {-32767, 0, 200, 150}, 32867.0 / 32967, 0.5, true, 3},
};
INSTANTIATE_TEST_SUITE_P(Cases, TDirectDrawSurfaceRotateFast, ::testing::ValuesIn(kRotateCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SkipCase {
    const char* name;
    int width, height;
    TRect src;
};
void PrintTo(const SkipCase& c, std::ostream* os) {
    CaseFields{os}("size", std::vector<int>{c.width, c.height})("src", c.src);
}


class TDirectDrawSurfaceScaledSkip : public ::testing::TestWithParam<SkipCase> {};

// The source has no black pixel and the destination starts black, so one stray pixel from any of
// the four draws would show in the final scan.
TEST_P(TDirectDrawSurfaceScaledSkip, DrawsNothing) {
    const SkipCase& sc = GetParam();
    TDirectDrawSurface src, dst;
    number_pixels(src, 50, 40);
    dst.SetSize(100, 100);
    dst.DrawRotate(50, 50, sc.width, sc.height, sc.src, src, 0.5, 0.5, false, 10);
    dst.DrawWave(0, 0, sc.width, sc.height, sc.src, src, false, 5, 30, 7);
    // The models the fast draws are compared with skip them too.
    draw_rotate_reference(dst, 50, 50, sc.width, sc.height, sc.src, src, 0.5, 0.5, false, 10);
    draw_wave_reference(dst, 0, 0, sc.width, sc.height, sc.src, src, false, 5, 30, 7);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(raw_at(dst, x, y), 0) << x << "," << y;
}

// NegativeSize and ReversedSourceRect have two negative sides, whose product is positive, so
// testing the area would miss them; the single negative sides are separate cases.
// SourceRectOutside starts at column 50, just past the source, and SourceRectAbove ends at the
// exclusive row 0.
const SkipCase kSkipCases[] = {
    {"ZeroWidth", 0, 40, {0, 0, 50, 40}},         {"ZeroHeight", 50, 0, {0, 0, 50, 40}},
    {"NegativeSize", -50, -40, {0, 0, 50, 40}},   {"EmptySourceRect", 50, 40, {10, 10, 10, 30}},
    {"ReversedSourceRect", 50, 40, {40, 30, 0, 0}}, {"SourceRectOutside", 50, 40, {50, 0, 90, 40}},
    {"SourceRectAbove", 50, 40, {0, -40, 50, 0}},
    {"NegativeWidthOnly", -50, 40, {0, 0, 50, 40}}, {"NegativeHeightOnly", 50, -40, {0, 0, 50, 40}},
};
INSTANTIATE_TEST_SUITE_P(Cases, TDirectDrawSurfaceScaledSkip, ::testing::ValuesIn(kSkipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line pattern's wave at FAngle = 100: amplitude 6, wave length 50, phase 100 (per-row step 335,544).
TEST(TDirectDrawSurface, WaveShiftsTheFirstRowsAsTheLinePatternExpects) {
    TDirectDrawSurface src, dst;
    src.SetSize(480, 480);
    src.Canvas().Brush.SetColor(clWhite);
    src.Canvas().FillRect(0, 0, 1, 480); // the left column marks each row's shift
    dst.SetSize(800, 600);
    dst.DrawWave(160, 60, 480, 480, TRect{0, 0, 480, 480}, src, false, 6, 50, 100);
    // Row r moves by 6 * sin of (100 + r * 256 / 50) / 256 of a turn, rounded to the nearest
    // pixel. Row 0 gives 6 * 0.634 = 3.8, so 4; row 2 gives 2.53, so 3; row 5 gives 0.35, so 0.
    const int shifts[] = {4, 3, 3, 2, 1, 0};
    for (int r = 0; r < 6; ++r) {
        // The marked column is one pixel wide, so black on both sides of it pins the shift
        // exactly.
        EXPECT_EQ(raw_at(dst, 160 + shifts[r], 60 + r), 0xFFFF) << "row " << r;
        EXPECT_EQ(raw_at(dst, 160 + shifts[r] - 1, 60 + r), 0) << "row " << r;
        EXPECT_EQ(raw_at(dst, 160 + shifts[r] + 1, 60 + r), 0) << "row " << r;
    }
}

// A wave length of 0 has no step from row to row, so the phase alone sets the shift: 64 is a
// quarter of a wave, and each of the 480 rows moves by the full amplitude of 17.
TEST(TDirectDrawSurface, WaveLengthZeroShiftsEveryRowAlike) {
    TDirectDrawSurface src, dst;
    src.SetSize(480, 480);
    src.Canvas().Brush.SetColor(clWhite);
    src.Canvas().FillRect(0, 0, 1, 480);
    dst.SetSize(800, 600);
    dst.DrawWave(160, 60, 480, 480, TRect{0, 0, 480, 480}, src, false, 17, 0, 64); // sin = 1 everywhere
    for (int r = 0; r < 480; ++r) ASSERT_EQ(raw_at(dst, 160 + 17, 60 + r), 0xFFFF) << r;
}

// Here (x, y) is the top left corner of the unshifted picture, not a pivot. wave_length is the
// number of rows in one wave, and phase counts 256 to a wave; these two and the amplitude may be
// negative.
struct WaveCase {
    const char* name;
    int x, y, width, height;
    TRect src;
    bool transparent;
    int amplitude, wave_length, phase;
};
void PrintTo(const WaveCase& c, std::ostream* os) {
    CaseFields{os}("dest", std::vector<int>{c.x, c.y, c.width, c.height})("src", c.src)("transparent", c.transparent)(
        "amplitude", c.amplitude)("wave_length", c.wave_length)("phase", c.phase);
}


class TDirectDrawSurfaceWave : public ::testing::TestWithParam<WaveCase> {};

// Unlike the turned draw, the wave must agree with its reference at every pixel, with no allowance
// for rounding.
TEST_P(TDirectDrawSurfaceWave, MatchesTheFloatingPointReference) {
    const WaveCase& wc = GetParam();
    TDirectDrawSurface src, fast, ref;
    number_pixels(src, 200, 150);
    for (int x = 0; x < 200; x += 5) set_raw(src, x, 70, 0);
    fast.SetSize(400, 300);
    ref.SetSize(400, 300);
    // Over a backdrop that is not black: an opaque draw lays its black pixels, a transparent one none.
    constexpr Px kBackdrop = 0xF81F;
    // The backdrop is 63519, above the source's highest number of 30000, so no drawn pixel can
    // pass for an untouched one. It also makes the black pixels of row 70 visible when an opaque
    // draw lays them.
    fast.Fill(kBackdrop);
    ref.Fill(kBackdrop);
    fast.DrawWave(wc.x, wc.y, wc.width, wc.height, wc.src, src, wc.transparent, wc.amplitude, wc.wave_length, wc.phase);
    draw_wave_reference(ref, wc.x, wc.y, wc.width, wc.height, wc.src, src, wc.transparent, wc.amplitude,
                        wc.wave_length, wc.phase);
    int drawn = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // Counts what the reference changed, opaque black included, so that the check after
            // the loops can reject a case that draws nothing.
            drawn += raw_at(ref, x, y) != kBackdrop;
            ASSERT_EQ(raw_at(fast, x, y), raw_at(ref, x, y)) << x << "," << y;
        }
    EXPECT_GT(drawn, 0);
}

// SourceRectFarLeft again puts source column 0 at -32667 + 32767 = 100. Its scaled partner
// squeezes 32967 columns into 16483, about two to one, which brings source column 0 to about
// -16333 + 16383 = 50.
const WaveCase kWaveCases[] = {
    {"Unscaled", 100, 50, 200, 150, {0, 0, 200, 150}, false, 6, 50, 100},
    {"LargestOfTheShow", 100, 50, 200, 150, {0, 0, 200, 150}, false, 17, 127, 255},
    {"ShortWave", 100, 50, 200, 150, {0, 0, 200, 150}, false, 30, 1, 3},
    {"NegativeAmplitudeAndPhase", 100, 50, 200, 150, {0, 0, 200, 150}, false, -9, 40, -77},
    {"NegativeWaveLength", 100, 50, 200, 150, {0, 0, 200, 150}, false, 9, -33, 10},
    {"ZeroWaveLength", 100, 50, 200, 150, {0, 0, 200, 150}, false, 9, 0, 10},
    {"Enlarged", 10, 10, 380, 280, {0, 0, 200, 150}, false, 12, 60, 0},
    {"Shrunk", 10, 10, 70, 50, {20, 10, 180, 140}, false, 4, 20, 30},
    {"Transparent", 100, 50, 200, 150, {0, 0, 200, 150}, true, 8, 64, 5},
    {"ClippedOnEverySide", -40, -30, 480, 360, {0, 0, 200, 150}, false, 50, 90, 0},
    {"SourceRectPastTheSource", 50, 50, 260, 170, {-30, -10, 230, 160}, false, 7, 45, 12},
    // Column 100's centre maps exactly onto the source's right edge (100.5 * 400 / 201 = 200).
    {"RightEdgeOnAColumnCentre", 50, 50, 201, 150, {0, 0, 400, 150}, false, 7, 45, 12},
    {"TransparentEnlarged", 10, 10, 380, 280, {0, 0, 200, 150}, true, 12, 60, 0},
    {"TransparentShrunk", 10, 10, 70, 50, {20, 10, 180, 140}, true, 4, 20, 30},
    {"OneColumn", 100, 50, 1, 150, {100, 0, 101, 150}, false, 9, 40, 3},
    {"OneRow", 100, 50, 200, 1, {0, 75, 200, 76}, false, 9, 40, 3},
    {"SourceRectFarLeft", -32667, 50, 32967, 150, {-32767, 0, 200, 150}, false, 9, 40, 3},
    {"SourceRectFarLeftScaled", -16333, 50, 16483, 150, {-32767, 0, 200, 150}, false, 9, 40, 3},
};
INSTANTIATE_TEST_SUITE_P(Cases, TDirectDrawSurfaceWave, ::testing::ValuesIn(kWaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These calls have to return without an exception or an access outside the surfaces. Only the two
// pixels at the end are compared, so the order matters: the last plain Draw sets them, and the
// four draws after it must leave them alone.
TEST(TDirectDrawSurface, ExtremeArgumentsStayOnTheSurfaces) {
    TDirectDrawSurface src, dst;
    number_pixels(src, 50, 40);
    dst.SetSize(100, 80);
    const TRect all{0, 0, 50, 40};
    dst.DrawRotate(50, 40, 1 << 30, 1 << 30, all, src, 0.5, 0.5, false, 3);
    // A pivot this far away gives pixel positions that no integer type can hold, so they must be
    // bounded before any conversion to one.
    dst.DrawRotate(50, 40, 50, 40, all, src, 1e300, -1e300, false, 3);
    dst.DrawRotate(INT32_MAX, INT32_MIN, 50, 40, all, src, 0.5, 0.5, true, INT32_MIN);
    // This rectangle's width is exactly INT32_MAX, the largest an int can hold, and all of it is
    // squeezed into a single pixel.
    dst.DrawRotate(50, 40, 1, 1, TRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, src, 0.5, 0.5,
                   false, 77);
    dst.DrawWave(-5, -5, INT32_MAX, INT32_MAX, all, src, false, INT32_MIN, 1, INT32_MAX);
    dst.DrawWave(INT32_MIN, 0, 50, 40, all, src, true, INT32_MAX, -1, INT32_MIN);
    dst.Draw(INT32_MIN, INT32_MAX, all, src, false);
    // From INT32_MIN to INT32_MAX is 2^32 - 1 columns, which overflows an int, so the width can't
    // be taken as a plain int difference.
    dst.Draw(-10, -10, TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, src, false); // source far off
    dst.Draw(-10, -10, TRect{-5, -5, INT32_MAX, INT32_MAX}, src, false);
    // Rectangles from the int's lower limit, which a window offset in an int cannot reach.
    dst.DrawRotate(0, 0, 100, 80, TRect{INT32_MIN, INT32_MIN, 50, 40}, src, 0.5, 0.5, false, 3);
    // About 43 million source columns fall to each drawn column here, so the column centres step
    // right over the 50 real ones: the one for x = 0 maps some 21 million columns past them.
    dst.DrawRotate(0, 0, 100, 80, TRect{INT32_MIN, 0, INT32_MAX, 40}, src, 0.5, 0.5, true, 0);
    dst.DrawWave(0, 0, 100, 80, TRect{INT32_MIN, INT32_MIN, 50, 40}, src, false, 3, 20, 0);
    dst.DrawWave(0, 0, INT32_MAX, 80, TRect{INT32_MIN, 0, INT32_MAX, 40}, src, true, 3, 20, 0);
    // Source (0, 0) of the last plain Draw lands at -10 + 5 = -5, so destination (0, 0) shows
    // source (5, 5), and the source's last pixel (49, 39) shows at (44, 34).
    EXPECT_EQ(raw_at(dst, 0, 0), raw_at(src, 5, 5));
    EXPECT_EQ(raw_at(dst, 44, 34), raw_at(src, 49, 39));
}
