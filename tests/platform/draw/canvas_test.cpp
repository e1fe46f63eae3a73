/*
 * Checks the drawing calls of TCanvas and the storage rules of Picture pixel by pixel. Most shapes
 * are drawn on a fresh picture, which reads as black, and then compared with a model worked out in
 * the test, with the same shape on a larger picture, or with a second way of drawing it. The same
 * themes recur: left and top edges are in, right and bottom are out, a line omits its end, and
 * whatever falls off the picture is cut without changing the rest. Coordinates near the integer
 * limits test that sizes are not computed in 32 bits.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap.h"
#include "canvas.h"
#include "case_print.h"
#include "draw_print.h"
#include "picture.h"

namespace {

// Channels are either full or zero, so these colours come back unchanged from 16-bit pixels and
// can be compared exactly.
constexpr TColor kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

// The default value stands for nothing painted, so comparing with Box{} asks whether a picture is
// untouched.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
    bool operator==(const Box&) const = default;
};

// The smallest box holding every pixel that is not `background`.
Box painted_box(const Picture& p, TColor background) {
    // The minimums start past the far edges and the maximums at -1, so the first painted pixel
    // sets all four sides.
    Box b{p.width(), p.height(), -1, -1};
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.get_pixel(x, y) != background) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    // With no hit, b still holds the picture's size as left and top; it is replaced by Box{} so
    // that empty results compare equal whatever the size.
    return b.right < 0 ? Box{} : b;
}

} // namespace

TEST(TBrush, FreshCanvasHasSolidWhiteBrushAndBlackPen) {
    Picture p(PixelFormat::Rgb565);
    TCanvas c(p);
    EXPECT_EQ(c.Brush.Style(), bsSolid);
    EXPECT_EQ(c.Brush.Color(), clWhite);
    EXPECT_EQ(c.Pen.Color, clBlack);
}

// The order matters: choosing the clear style discards the red set just before, and the next test
// shows that setting a colour ends the clear style.
TEST(TBrush, ClearStyleMakesTheColourWhite) {
    TBrush b;
    b.SetColor(kRed);
    b.SetStyle(bsClear);
    EXPECT_EQ(b.Style(), bsClear);
    EXPECT_EQ(b.Color(), clWhite);
}

TEST(TBrush, SettingAColourMakesAClearBrushSolid) {
    TBrush b;
    b.SetStyle(bsClear);
    b.SetColor(kBlue);
    EXPECT_EQ(b.Style(), bsSolid);
    EXPECT_EQ(b.Color(), kBlue);
}

struct FillCase {
    const char* name;
    TRect rect;
};
void PrintTo(const FillCase& c, std::ostream* os) { CaseFields{os}("rect", c.rect); }


// Each rectangle is run in both pixel formats, because the formats store pixels of different
// widths.
class TCanvasFill : public ::testing::TestWithParam<std::tuple<FillCase, PixelFormat>> {};

TEST_P(TCanvasFill, CoversLeftAndTopExcludesRightAndBottomClipped) {
    const auto& [fc, format] = GetParam();
    Picture p(format);
    p.resize(10, 8);
    TCanvas c(p);
    c.Brush.SetColor(kYellow);
    c.FillRect(fc.rect);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The model needs no clipping, as the loops visit only pixels on the picture. An empty
            // or reversed rectangle makes the condition false everywhere, so nothing may be
            // painted.
            const bool inside = x >= fc.rect.Left && x < fc.rect.Right && y >= fc.rect.Top && y < fc.rect.Bottom;
            ASSERT_EQ(p.get_pixel(x, y), inside ? kYellow : clBlack) << x << "," << y;
        }
}

// The extreme rectangle is 2^32 - 1 wide, which does not fit in an int, so it has to be clipped to
// the picture before its width is taken.
const FillCase kFillCases[] = {
    {"Inside", {2, 3, 5, 7}},
    {"OnePixel", {4, 4, 5, 5}},
    {"OffLeft", {-5, 1, 3, 4}},
    {"OffTop", {1, -5, 4, 3}},
    {"OffRight", {7, 1, 50, 4}},
    {"OffBottom", {1, 6, 4, 50}},
    {"OffEveryEdge", {-100, -100, 100, 100}},
    {"ExtremeCoordinates", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    {"Empty", {5, 5, 5, 9}},
    {"Reversed", {6, 6, 2, 2}},
    {"WhollyOutside", {10, 0, 20, 8}},
};
INSTANTIATE_TEST_SUITE_P(Rects, TCanvasFill,
                         ::testing::Combine(::testing::ValuesIn(kFillCases),
                                            ::testing::Values(PixelFormat::Rgb565, PixelFormat::Xrgb8888)),
                         [](const auto& info) {
                             // The format goes into the name because test names within a suite
                             // must be unique, and each rectangle appears twice.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == PixelFormat::Rgb565 ? "_16" : "_32");
                         });

// A clear brush is hollow: its fill leaves every pixel, small cells and wide rows alike.
// Setting a colour afterwards makes it solid, and the same fill paints.
TEST(TCanvas, FillRectWithClearBrushPaintsNothingUntilAColourIsSet) {
    for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb8888}) {
        // The square covers pixels 1 to size in both directions. For size 3 the last painted pixel
        // is (3, 3) and (4, 4) is the first one outside, which is what the checks below look at.
        for (int size : {3, 7, 20}) {
            SCOPED_TRACE(size);
            Picture p(format);
            p.resize(24, 24);
            TCanvas c(p);
            c.Brush.SetColor(kRed);
            c.FillRect(0, 0, 24, 24);
            // The clear style also turns the brush colour white, so a fill that ignored the style
            // would show as white on the red ground.
            c.Brush.SetStyle(bsClear);
            c.FillRect(1, 1, 1 + size, 1 + size);
            EXPECT_EQ(c.GetPixel(1, 1), kRed);
            EXPECT_EQ(c.GetPixel(size, size), kRed);

            c.Brush.SetColor(kBlue);
            c.FillRect(1, 1, 1 + size, 1 + size);
            EXPECT_EQ(c.GetPixel(1, 1), kBlue);
            EXPECT_EQ(c.GetPixel(size, size), kBlue);
            EXPECT_EQ(c.GetPixel(size + 1, size + 1), kRed);
        }
    }
}

// Chords of the line pattern on its 480 x 480 picture, each a quarter of its circle.
struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    CaseFields{os}("from", std::vector<int>{c.x0, c.y0})("to", std::vector<int>{c.x1, c.y1});
}


// Runs one line per case, checking the ends, the current point and every step in between.
class TCanvasLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TCanvasLine, DrawsStartLeavesOutEndAndMovesTheCurrentPoint) {
    const LineCase& lc = GetParam();
    Picture p(PixelFormat::Rgb565);
    p.resize(480, 480);
    TCanvas c(p);
    c.Pen.Color = kYellow;
    c.MoveTo(lc.x0, lc.y0);
    c.LineTo(lc.x1, lc.y1);
    EXPECT_EQ(c.PenX(), lc.x1);
    EXPECT_EQ(c.PenY(), lc.y1);
    // An end off the picture reads as black in any case, so this check has force only for ends
    // that lie on it.
    EXPECT_EQ(c.GetPixel(lc.x1, lc.y1), clBlack) << "end pixel drawn";

    // Walk the ideal line: every step of the longer axis has exactly one pixel, within half
    // a pixel of the line, and the start is drawn when it lies on the picture.
    const int dx = lc.x1 - lc.x0, dy = lc.y1 - lc.y0;
    // The longer axis moves one pixel per step and the shorter one follows. On an exact diagonal
    // both are equally long and x is taken.
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int n = std::max(std::abs(dx), std::abs(dy));
    int drawn = 0, on_picture = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        // Steps count from the start towards the end, so the sign follows the direction. The range
        // of i stops before n, which leaves out the end pixel.
        const int major = (x_major ? lc.x0 : lc.y0) + (x_major ? (dx > 0 ? i : -i) : (dy > 0 ? i : -i));
        const double minor = (x_major ? lc.y0 + t * dy : lc.x0 + t * dx);
        // Looks a little further than half a pixel to each side so that strays are found. For
        // minor = 10.3 it tries 9, 10 and 11: a pixel at 10 is 0.3 away and passes, one at 9 is
        // 1.3 away and fails.
        for (int m = static_cast<int>(std::floor(minor - 0.5)); m <= static_cast<int>(std::ceil(minor + 0.5)); ++m) {
            const int x = x_major ? major : m, y = x_major ? m : major;
            if (x < 0 || y < 0 || x >= 480 || y >= 480) continue;
            if (c.GetPixel(x, y) == kYellow) {
                ++drawn;
                // Exactly half a pixel is allowed, so either neighbour will do when the line runs
                // midway between two.
                EXPECT_LE(std::abs(m - minor), 0.5) << "pixel " << x << "," << y << " strays from the line";
            }
        }
        // Counts the steps whose nearest pixel is on the picture, which is how many pixels the
        // clipped line should show.
        const int x = x_major ? major : static_cast<int>(std::lround(minor));
        const int y = x_major ? static_cast<int>(std::lround(minor)) : major;
        if (x >= 0 && y >= 0 && x < 480 && y < 480) ++on_picture;
    }
    // A gap makes drawn too small and a doubled pixel makes it too large, so equality stands for
    // one pixel per step.
    EXPECT_EQ(drawn, on_picture);
    // Looks at the whole picture, not only the strip beside the line: a line that misses the
    // picture must leave it untouched.
    EXPECT_EQ(painted_box(p, clBlack) == Box{}, on_picture == 0);
    if (lc.x0 >= 0 && lc.x0 < 480 && lc.y0 >= 0 && lc.y0 < 480) {
        EXPECT_EQ(c.GetPixel(lc.x0, lc.y0), kYellow);
    }
}

// Covers both directions, both major axes and ends off the picture. OffBothEnds enters at the left
// edge where y = -40 + 300 * 640 / 1200 = 120, so neither end can serve as a drawn starting point.
const LineCase kLineCases[] = {
    {"Yellow0", 480, 240, 240, 0},   {"Lime0", 400, 240, 240, 80},    {"Red0", 336, 240, 240, 144},
    {"White0", 288, 240, 240, 192},  {"Yellow45", 410, 70, 70, 70},   {"Vertical", 10, 400, 10, 20},
    {"Steep", 100, 0, 130, 479},     {"Shallow", 0, 5, 479, 17},      {"OffBothEnds", -300, -40, 900, 600},
    {"Backwards", 300, 300, 0, 200}, {"WhollyOutside", -10, -10, -100, 400},
};
INSTANTIATE_TEST_SUITE_P(Chords, TCanvasLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TCanvas, LineFirstPixelOfAChordFromTheEdge) {
    Picture p(PixelFormat::Rgb565);
    p.resize(480, 480);
    TCanvas c(p);
    c.Pen.Color = clWhite;
    c.MoveTo(480, 240); // just outside: the first pixel on the picture is the next diagonal step
    c.LineTo(240, 0);
    // Step i of this diagonal is (480 - i, 240 - i): step 1 is (479, 239), step 239 is (241, 1),
    // and step 240 is the end, which stays black.
    EXPECT_EQ(c.GetPixel(479, 239), clWhite);
    EXPECT_EQ(c.GetPixel(241, 1), clWhite);
    EXPECT_EQ(c.GetPixel(240, 0), clBlack);
}

TEST(TCanvas, LineWithEndsAtTheIntegerLimitsIsClippedQuickly) {
    Picture p(PixelFormat::Rgb565);
    p.resize(16, 8);
    TCanvas c(p);
    c.Pen.Color = clWhite;
    // The line has 2^32 - 1 steps, of which 16 are on the picture. Walking them all would be slow,
    // and the length itself does not fit in an int.
    c.MoveTo(INT32_MIN, 5);
    c.LineTo(INT32_MAX, 5);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(c.GetPixel(x, 5), clWhite) << x;
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(painted_box(p, clBlack), (Box{0, 5, 15, 5}));
}

// Draws the same thing on a 20 x 20 picture and, moved by (50, 50), on a 120 x 120 one: the
// small picture must show exactly the pixels the large one shows there, nothing more (no row
// spilling into the next) and nothing less.
template <class Draw>
void expect_cut_of_larger(Draw draw) {
    // The small picture corresponds to pixels 50 to 69 of the large one, which leaves 50 pixels of
    // margin on each side. Shapes passed in must stay within -50 to 69, or the large picture would
    // cut them too and the comparison would prove less.
    Picture small(PixelFormat::Rgb565), large(PixelFormat::Rgb565);
    small.resize(20, 20);
    large.resize(120, 120);
    TCanvas cs(small), cl(large);
    for (TCanvas* c : {&cs, &cl}) {
        c->Pen.Color = kRed;
        c->Brush.SetColor(kBlue);
    }
    draw(cs, 0);
    draw(cl, 50);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(cs.GetPixel(x, y), cl.GetPixel(x + 50, y + 50)) << x << "," << y;
}

TEST(TCanvas, EllipseCutByAnEdgeIsTheWholeOneCut) {
    // The boxes cross one, two or all four edges. The one from -25 to 45 has its centre at (10,
    // 10) and a radius of 35, so the small picture lies wholly inside it and shows no outline.
    const struct { int x1, y1, x2, y2; } boxes[] = {
        {5, 5, 45, 45}, {-10, 8, 35, 30}, {8, -10, 30, 35}, {-25, -25, 45, 45}, {12, 3, 26, 17}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2);
        expect_cut_of_larger([&](TCanvas& c, int d) { c.Ellipse(b.x1 + d, b.y1 + d, b.x2 + d, b.y2 + d); });
    }
}

// Each limit on its own refuses a size, and a size right at the limits is taken.
TEST(Picture, SizeLimitsApplyEachOnItsOwn) {
    // 8192 x 8192 is exactly 64 Mi pixels and is taken; one more column adds 8192 pixels and is
    // refused. A negative side is not an error but counts as zero.
    const struct { int width, height; bool taken; } cases[] = {
        {Picture::kMaxSide, 1, true},          {1, Picture::kMaxSide, true},
        {Picture::kMaxSide + 1, 1, false},     {1, Picture::kMaxSide + 1, false},
        {1 << 13, 1 << 13, true},              {(1 << 13) + 1, 1 << 13, false},  // 64 Mi pixels
        {-3, 5, true},                         {5, -3, true}};
    for (const auto& c : cases) {
        Picture p(PixelFormat::Rgb565);
        // Starting from 2 x 2 lets the refused cases show that the old size is kept.
        p.resize(2, 2);
        if (c.taken) {
            p.resize(c.width, c.height);
            EXPECT_EQ(p.width(), std::max(c.width, 0)) << c.width << " x " << c.height;
            EXPECT_EQ(p.height(), std::max(c.height, 0)) << c.width << " x " << c.height;
        } else {
            EXPECT_THROW(p.resize(c.width, c.height), std::length_error) << c.width << " x " << c.height;
            EXPECT_EQ(p.width(), 2);
        }
    }
}

// Copies between the two formats carry every pixel, the first column and row too.
TEST(Picture, CopyBetweenFormatsConvertsEveryPixel) {
    for (auto [to, from] : {std::pair{PixelFormat::Rgb565, PixelFormat::Xrgb8888},
                            std::pair{PixelFormat::Xrgb8888, PixelFormat::Rgb565}}) {
        Picture src(from), dst(to), want(to);
        src.resize(7, 5);
        // The channels stay within 0 to 255 and step by 36 in red and 50 in green. That is more
        // than 16-bit storage rounds away, so no two pixels look alike and a shifted copy shows.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) src.set_pixel(x, y, RGB(x * 36 + 8, y * 50 + 4, 200 - x * 20));
        dst.resize(7, 5);
        want.resize(7, 5);
        dst.copy_from(0, 0, src, TRect{0, 0, 7, 5}, false);
        // The reference is built one pixel at a time through get_pixel and set_pixel, so copy_from
        // must agree with the slow way, rounding included.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) want.set_pixel(x, y, src.get_pixel(x, y));
        // Raw bytes are compared, so the byte of a 32-bit pixel that carries no colour has to
        // match as well.
        ASSERT_EQ(std::vector<std::uint8_t>(dst.data(), dst.data() + dst.size_bytes()),
                  std::vector<std::uint8_t>(want.data(), want.data() + want.size_bytes()));
    }
}

// A line crossing the picture's edges, going either way along either axis.
TEST(TCanvas, LineCutByAnEdgeIsTheWholeOneCut) {
    // A clipped line must keep the slope and rounding of the whole one. Starting afresh at the
    // edge would choose other pixels, which the larger picture would reveal. Each direction is
    // compared with its own large copy, so the two directions need not match each other.
    const struct { int x1, y1, x2, y2; } lines[] = {
        {-10, 5, 25, 12}, {25, 12, -10, 5}, {30, 3, 5, 9},   {5, 9, 30, 3},   {8, -12, 14, 30},
        {14, 30, 8, -12}, {20, 1, 1, 20}, {-5, -5, 25, 25}, {25, 25, -5, -5}, {19, 10, 0, 10},
        {-10, 5, 1, 5},   {30, 7, 18, 7}};  // one pixel on the picture: the end is left out
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2);
        expect_cut_of_larger([&](TCanvas& c, int d) {
            c.MoveTo(l.x1 + d, l.y1 + d);
            c.LineTo(l.x2 + d, l.y2 + d);
        });
    }
}

// Without a brush an ellipse is its outline alone: exactly the pen's pixels of the same
// ellipse drawn with a brush, the inside left as it was.
TEST(TCanvas, ClearBrushEllipseIsTheFilledOnesOutline) {
    // Besides an ordinary box there is a very flat one, a very narrow one, and one cut by the left
    // and bottom edges.
    const struct { int x1, y1, x2, y2; } boxes[] = {{10, 10, 40, 30}, {3, 4, 60, 9}, {20, 2, 26, 38}, {-8, 5, 30, 50}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2);
        Picture filled(PixelFormat::Rgb565), outline(PixelFormat::Rgb565);
        filled.resize(64, 48);
        outline.resize(64, 48);
        TCanvas cf(filled), co(outline);
        cf.Pen.Color = kRed;
        cf.Brush.SetColor(kBlue);
        cf.Ellipse(b.x1, b.y1, b.x2, b.y2);
        co.Pen.Color = kRed;
        co.Brush.SetStyle(bsClear);
        co.Ellipse(b.x1, b.y1, b.x2, b.y2);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const TColor f = cf.GetPixel(x, y);
                // Brush pixels of the filled ellipse must be untouched black in the other; pen
                // pixels and the ground must be the same in both.
                ASSERT_EQ(co.GetPixel(x, y), f == kBlue ? clBlack : f) << x << "," << y;
            }
    }
}

// A pixel written just outside any edge changes nothing, in either format.
TEST(Picture, SetPixelOutsideChangesNothing) {
    for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb8888}) {
        Picture p(format), before(format);
        for (Picture* q : {&p, &before}) {
            q->resize(6, 4);
            // No pixel here is white, so a white one written in the wrong place would change the
            // bytes.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) q->set_pixel(x, y, RGB(x * 40, y * 60, 100));
        }
        // With six pixels to a row, x = 6 in row 0 would land on the first pixel of row 1, and x =
        // -1 in row 1 on the last of row 0. Both coordinates therefore need checking, not just the
        // resulting position.
        for (auto [x, y] : {std::pair{6, 0}, std::pair{0, 4}, std::pair{-1, 1}, std::pair{2, -1}, std::pair{6, 3}})
            p.set_pixel(x, y, clWhite);
        ASSERT_EQ(std::vector<std::uint8_t>(p.data(), p.data() + p.size_bytes()),
                  std::vector<std::uint8_t>(before.data(), before.data() + before.size_bytes()));
    }
}

// The second corner is exclusive: a box from 391 to 409 paints columns 391 to 408.
struct EllipseCase {
    const char* name;
    int x1, y1, x2, y2;
};
void PrintTo(const EllipseCase& c, std::ostream* os) {
    CaseFields{os}("box", std::vector<int>{c.x1, c.y1, c.x2, c.y2});
}


class TCanvasEllipse : public ::testing::TestWithParam<EllipseCase> {};

TEST_P(TCanvasEllipse, FillsItsBoxExactlyAndSymmetrically) {
    const EllipseCase& ec = GetParam();
    Picture p(PixelFormat::Rgb565);
    p.resize(800, 600);
    TCanvas c(p);
    // Pen and brush share one colour, so outline and inside count alike and only the shape is
    // tested.
    c.Pen.Color = RGB(213, 213, 213);
    c.Brush.SetColor(RGB(213, 213, 213));
    c.Ellipse(ec.x1, ec.y1, ec.x2, ec.y2);
    EXPECT_EQ(painted_box(p, clBlack), (Box{ec.x1, ec.y1, ec.x2 - 1, ec.y2 - 1}));
    for (int y = ec.y1; y < ec.y2; ++y)
        for (int x = ec.x1; x < ec.x2; ++x) {
            const TColor v = c.GetPixel(x, y);
            // The mirror of column x is x1 + x2 - 1 - x, for example 391 + 409 - 1 - 391 = 408.
            // Rows work the same way.
            ASSERT_EQ(v, c.GetPixel(ec.x1 + ec.x2 - 1 - x, y)) << x << "," << y;
            ASSERT_EQ(v, c.GetPixel(x, ec.y1 + ec.y2 - 1 - y)) << x << "," << y;
        }
}

// Even and odd sizes differ in their middle: 18 pixels have two middle columns and 19 have one.
// The two-pixel and one-pixel boxes are where a curve formula alone would most easily miss the
// box's ends.
const EllipseCase kEllipseCases[] = {
    {"PointCloudDisc", 391, 291, 409, 309}, {"OddDisc", 10, 10, 29, 29}, {"Tall", 100, 10, 102, 90},
    {"Flat", 10, 100, 90, 102},             {"OnePixel", 5, 5, 6, 6},    {"Wide", 200, 200, 600, 260},
};
INSTANTIATE_TEST_SUITE_P(Boxes, TCanvasEllipse, ::testing::ValuesIn(kEllipseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TCanvas, EllipseDiscIsRoundNotSquare) {
    Picture p(PixelFormat::Rgb565);
    p.resize(800, 600);
    TCanvas c(p);
    c.Brush.SetColor(clWhite);
    c.Pen.Color = clWhite;
    c.Ellipse(391, 291, 409, 309);
    EXPECT_EQ(c.GetPixel(391, 291), clBlack); // corners stay out
    EXPECT_EQ(c.GetPixel(408, 308), clBlack);
    EXPECT_EQ(c.GetPixel(399, 291), clWhite); // the middle of every side is in
    EXPECT_EQ(c.GetPixel(391, 299), clWhite);
    EXPECT_EQ(c.GetPixel(408, 300), clWhite);
    EXPECT_EQ(c.GetPixel(400, 308), clWhite);
}

TEST(TCanvas, EllipseOutlineInPenInteriorInBrush) {
    Picture p(PixelFormat::Rgb565);
    p.resize(64, 64);
    TCanvas c(p);
    c.Pen.Color = kRed;
    c.Brush.SetColor(kBlue);
    c.Ellipse(10, 10, 40, 30);
    // Walks in from both sides of each row to the first painted pixel, which must be the pen's.
    // The walks stop because an ellipse has at least one pixel in each row of its box.
    for (int y = 10; y < 30; ++y) {
        int l = 10;
        while (c.GetPixel(l, y) == clBlack) ++l;
        int r = 39;
        while (c.GetPixel(r, y) == clBlack) --r;
        EXPECT_EQ(c.GetPixel(l, y), kRed) << y;
        EXPECT_EQ(c.GetPixel(r, y), kRed) << y;
    }
    // The box is 30 wide and 20 high, so its middle columns are 24 and 25 and its middle rows 19
    // and 20.
    EXPECT_EQ(c.GetPixel(24, 10), kRed);  // top
    EXPECT_EQ(c.GetPixel(25, 29), kRed);  // bottom
    EXPECT_EQ(c.GetPixel(25, 20), kBlue); // centre
}

TEST(TCanvas, EllipseWithClearBrushDrawsOnlyTheOutline) {
    Picture p(PixelFormat::Rgb565);
    p.resize(64, 64);
    TCanvas c(p);
    c.Pen.Color = kRed;
    c.Brush.SetStyle(bsClear);
    c.Ellipse(10, 10, 40, 30);
    EXPECT_EQ(c.GetPixel(25, 20), clBlack);
    EXPECT_EQ(c.GetPixel(10, 19), kRed);
    EXPECT_EQ(c.GetPixel(39, 20), kRed);
}

// Corners given in any order describe the same box.
TEST(TCanvas, EllipseCornersInAnyOrderGiveTheSameDisc) {
    auto draw = [](int x1, int y1, int x2, int y2) {
        Picture p(PixelFormat::Rgb565);
        p.resize(64, 64);
        TCanvas c(p);
        c.Pen.Color = kRed;
        c.Brush.SetColor(kBlue);
        c.Ellipse(x1, y1, x2, y2);
        return p;
    };
    const Picture want = draw(10, 12, 41, 30);
    // The three cases swap the x values, the y values, and then both.
    for (const auto& [x1, y1, x2, y2] : {std::tuple{41, 12, 10, 30}, std::tuple{10, 30, 41, 12}, std::tuple{41, 30, 10, 12}}) {
        const Picture got = draw(x1, y1, x2, y2);
        // Both pictures have the same format and size, so equal bytes mean equal pixels.
        EXPECT_TRUE(std::equal(got.data(), got.data() + got.size_bytes(), want.data())) << x1 << ", " << y1;
    }
}

TEST(TCanvas, EllipseOffTheEdgesIsClipped) {
    Picture p(PixelFormat::Rgb565);
    p.resize(20, 20);
    TCanvas c(p);
    c.Pen.Color = kRed;
    c.Brush.SetColor(kBlue);
    // The centre is the corner between pixels (-1, -1) and (0, 0), and the radius is 20. Pixel
    // (19, 19) is about 27.6 away and stays black.
    c.Ellipse(-20, -20, 20, 20); // the quarter that shows is interior but for its rim
    EXPECT_EQ(c.GetPixel(0, 0), kBlue);
    EXPECT_EQ(c.GetPixel(19, 0), kRed);
    EXPECT_EQ(c.GetPixel(0, 19), kRed);
    EXPECT_EQ(c.GetPixel(19, 19), clBlack);
    // This box is 2^31 - 1 wide and 10 high. The product w * w * h * h, about 4.6 * 10^20, no
    // longer fits in 64 bits, so the plain integer formula cannot be used at this size. The
    // checked pixel was blue from the first ellipse, so red proves that the second was drawn.
    c.Ellipse(INT32_MIN / 2, -5, INT32_MAX / 2, 5);
    EXPECT_EQ(c.GetPixel(10, 4), kRed);
}

// The ellipse pixel by pixel against a model in exact integers: a pixel is in when its centre
// lies inside the ellipse inscribed in the box, or on the row(s) through the centre, or in the
// middle column(s); it is outline unless its four neighbours are in too.
TEST(TCanvas, EllipseMatchesItsIntegerModel) {
    // These names go only into failure messages, not into test names, so they may contain spaces.
    const EllipseCase boxes[] = {
        {"disc", 391, 291, 409, 309}, {"odd disc", 10, 10, 29, 29}, {"flat 2", 10, 40, 90, 42},
        {"flat 3", 10, 40, 90, 43},   {"flat 4", 10, 40, 90, 44},   {"flat 5", 10, 40, 91, 45},
        {"tall 4", 40, 2, 44, 62},    {"tall 3", 40, 2, 43, 61},    {"pixel", 5, 5, 6, 6},
        {"pair", 5, 5, 7, 7},         {"3 x 5", 20, 20, 23, 25},    {"box", 10, 10, 40, 30},
    };
    for (const EllipseCase& e : boxes) {
        const std::int64_t w = e.x2 - e.x1, h = e.y2 - e.y1;
        // Twice the distance of a pixel's centre from the box's centre.
        auto inside = [&](int x, int y) {
            // The box test has to come first, because the middle row and column rules below hold
            // for pixels any distance away along that row or column.
            if (x < e.x1 || x >= e.x2 || y < e.y1 || y >= e.y2) return false;
            // In an 18-wide box column 0 gives 1 - 18 = -17, column 8 gives -1 and column 9 gives
            // 1. Doubling keeps the half-pixel centres whole.
            const std::int64_t ex = 2 * (x - e.x1) + 1 - w, ey = 2 * (y - e.y1) + 1 - h;
            // This is (ex / w)^2 + (ey / h)^2 <= 1 multiplied out to avoid division. An even
            // height has two middle rows, with ey -1 and 1, and an odd one has a single row at 0.
            // In the 80 x 2 box the end pixels come to about 1.23 and are in only by the middle
            // row rule.
            return ex * ex * h * h + ey * ey * w * w <= w * w * h * h || std::llabs(ey) <= 1 || std::llabs(ex) <= 1;
        };
        for (const bool solid : {true, false}) {
            Picture p(PixelFormat::Xrgb8888);
            p.resize(100, 70);
            // Only the first disc reaches past the small picture. The small size keeps the full
            // scan short for the others.
            if (e.x2 > 100) p.resize(800, 600);
            TCanvas c(p);
            c.Pen.Color = kRed;
            if (solid) c.Brush.SetColor(kBlue);
            else c.Brush.SetStyle(bsClear);
            c.Ellipse(e.x1, e.y1, e.x2, e.y2);
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x) {
                    TColor want = clBlack;
                    if (inside(x, y)) {
                        // Diagonal neighbours do not count, so the outline may step diagonally
                        // from pixel to pixel.
                        const bool inner = inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1);
                        want = !inner ? kRed : solid ? kBlue : clBlack;
                    }
                    ASSERT_EQ(p.get_pixel(x, y), want) << e.name << (solid ? " solid" : " clear") << " at " << x << "," << y;
                }
        }
    }
}

TEST(TCanvas, BitmapDrawReplacesBlackPixelsToo) {
    TBitmap bmp;
    bmp.SetWidth(4);
    bmp.SetHeight(3);
    bmp.Canvas().Brush.SetColor(clBlack);
    // Black is the value a copy with a transparent colour might skip, so the bitmap is half black
    // and the ground beneath it red.
    bmp.Canvas().FillRect(0, 0, 2, 3); // left half black, right half white
    Picture p(PixelFormat::Rgb565);
    p.resize(10, 10);
    TCanvas c(p);
    c.Brush.SetColor(kRed);
    c.FillRect(0, 0, 10, 10);
    // The 4 x 3 bitmap covers columns 3 to 6 and rows 4 to 6. The last two checks below look just
    // right of it and just under it.
    c.Draw(3, 4, bmp);
    EXPECT_EQ(c.GetPixel(3, 4), clBlack);
    EXPECT_EQ(c.GetPixel(4, 6), clBlack);
    EXPECT_EQ(c.GetPixel(5, 4), clWhite);
    EXPECT_EQ(c.GetPixel(6, 6), clWhite);
    EXPECT_EQ(c.GetPixel(7, 4), kRed);
    EXPECT_EQ(c.GetPixel(3, 7), kRed);
}

TEST(TCanvas, BitmapDrawIsClipped) {
    TBitmap bmp;
    bmp.SetWidth(100);
    bmp.SetHeight(100);
    Picture p(PixelFormat::Rgb565);
    p.resize(800, 600);
    TCanvas c(p);
    c.Draw(750, 550, bmp); // a painter tile at the corner
    EXPECT_EQ(painted_box(p, clBlack), (Box{750, 550, 799, 599}));
    // These two touch the picture's edges without overlapping: one starts at column 800, the other
    // ends at column -1.
    c.Draw(800, 0, bmp);
    c.Draw(-100, 0, bmp);
    EXPECT_EQ(painted_box(p, clBlack), (Box{750, 550, 799, 599}));
    // Shows the bitmap's last 50 columns and 40 rows, so pixel (49, 39) is its lower right corner.
    // The box then spans both drawn tiles.
    c.Draw(-50, -60, bmp);
    EXPECT_EQ(painted_box(p, clBlack), (Box{0, 0, 799, 599}));
    EXPECT_EQ(c.GetPixel(49, 39), clWhite);
    EXPECT_EQ(c.GetPixel(50, 39), clBlack);
}

namespace {

// Eight colours exact in both formats, so a column's colour tells which source column it came from.
constexpr TColor kCycle[8] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                              RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 255)};

// Neighbouring columns get different colours, so each change along a row marks the step to another
// source column.
void stripe_columns(TDIB& dib) {
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) dib.Canvas().SetPixel(x, y, kCycle[x % 8]);
}

} // namespace

// Sampling at destination pixel centres: destination i takes source floor((i + 0.5) * 320 / 800).
TEST(TCanvas, StretchSamplesAtPixelCentresInBlocksOfTwoOrThree) {
    TDIB dib;
    dib.SetSize(320, 240, 32);
    stripe_columns(dib);
    Picture p(PixelFormat::Rgb565);
    p.resize(800, 600);
    TCanvas c(p);
    c.StretchDraw(TRect{0, 0, 800, 600}, dib);
    std::vector<int> runs;
    int run = 1;
    for (int x = 0; x < 800; ++x) {
        // The formula in whole numbers is (2x + 1) * 320 / 1600. Columns 0 and 1 give source 0,
        // columns 2 to 4 give 1, and columns 5 and 6 give 2, hence blocks of two and three in
        // turn.
        ASSERT_EQ(c.GetPixel(x, 300), kCycle[(2 * x + 1) * 320 / 1600 % 8]) << x;
        if (x > 0 && c.GetPixel(x, 300) == c.GetPixel(x - 1, 300)) ++run;
        else if (x > 0) runs.push_back(run), run = 1;
    }
    // The last block has no colour change after it, so it is added by hand. 320 blocks then mean
    // that no source column was skipped.
    runs.push_back(run);
    ASSERT_EQ(runs.size(), 320u);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], i % 2 == 0 ? 2 : 3) << "block " << i;
    // Rows repeat the same way: a column reads the same all the way down.
    for (int y = 0; y < 600; ++y) ASSERT_EQ(c.GetPixel(5, y), kCycle[2]) << y;
}

TEST(TCanvas, StretchRowsRepeatInBlocksOfTwoOrThree) {
    TDIB dib;
    dib.SetSize(320, 240, 32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) dib.Canvas().SetPixel(x, y, kCycle[y % 8]);
    Picture p(PixelFormat::Rgb565);
    p.resize(800, 600);
    TCanvas c(p);
    c.StretchDraw(TRect{0, 0, 800, 600}, dib);
    // The vertical scale is also 2.5, so the last row, 599, takes source row 1199 * 240 / 1200 =
    // 239.
    for (int y = 0; y < 600; ++y) ASSERT_EQ(c.GetPixel(400, y), kCycle[(2 * y + 1) * 240 / 1200 % 8]) << y;
}

TEST(TCanvas, StretchShrinksClipsAndConvertsToTheTarget) {
    TDIB dib;
    dib.SetSize(16, 4, 32);
    stripe_columns(dib);
    Picture p(PixelFormat::Xrgb8888);
    p.resize(8, 8);
    TCanvas c(p);
    // Destination column i takes source 2i + 1. Picture column 0 is i = 4 because four columns are
    // cut off on the left, so it shows source 9, and column 3 shows source 15.
    c.StretchDraw(TRect{-4, 0, 4, 2}, dib); // 16 -> 8: every other column, the second of each pair
    EXPECT_EQ(c.GetPixel(0, 0), kCycle[9 % 8]);
    EXPECT_EQ(c.GetPixel(3, 1), kCycle[15 % 8]);
    EXPECT_EQ(c.GetPixel(4, 0), clBlack);
    EXPECT_EQ(c.GetPixel(0, 2), clBlack);
    c.StretchDraw(TRect{0, 0, 0, 8}, dib); // empty: nothing
    // Reversed corners draw nothing. In 32 bits this width would wrap round to 1 and look like a
    // real size.
    c.StretchDraw(TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, dib);
    TDIB empty;
    c.StretchDraw(TRect{0, 0, 8, 8}, empty);
    EXPECT_EQ(c.GetPixel(7, 7), clBlack);
    // Column 0 is i = 2^31 of the destination, and (2i + 1) * 16 / (2 * (2^32 - 1)) gives source
    // 8, which needs 64-bit arithmetic. Pixel (0, 0) was red from the first draw, so black shows
    // that this call painted.
    c.StretchDraw(TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, dib); // the middle of 2^32 pixels
    EXPECT_EQ(c.GetPixel(0, 0), kCycle[8 % 8]);
}

// Sizes of one pixel, and sources without pixels, against the sampling model on the whole picture.
TEST(TCanvas, StretchOfSmallAndEmptySizesMatchesTheModel) {
    const struct {
        int sw, sh;
        TRect dest;
    } cases[] = {
        {1, 1, {2, 1, 5, 3}}, {2, 3, {4, 4, 5, 5}}, {3, 1, {0, 6, 5, 7}}, {1, 4, {6, 0, 7, 2}},
        {0, 4, {0, 0, 6, 6}}, {4, 0, {0, 0, 6, 6}},
    };
    for (const auto& k : cases) {
        TDIB dib;
        dib.SetSize(k.sw, k.sh, 32);
        for (int y = 0; y < k.sh; ++y)
            for (int x = 0; x < k.sw; ++x) dib.Canvas().SetPixel(x, y, RGB(40 + 50 * x, 40 + 50 * y, 200));
        Picture p(PixelFormat::Xrgb8888);
        p.resize(8, 8);
        TCanvas c(p);
        c.StretchDraw(k.dest, dib);
        const int dw = k.dest.Right - k.dest.Left, dh = k.dest.Bottom - k.dest.Top;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                TColor want = clBlack;
                // A source without pixels leaves the picture alone. Inside the destination dw and
                // dh are at least 1, so the divisions below are defined.
                if (k.sw > 0 && k.sh > 0 && x >= k.dest.Left && x < k.dest.Right && y >= k.dest.Top && y < k.dest.Bottom) {
                    // Stretching 3 columns over 5 gives sources 0, 0, 1, 2, 2. Shrinking 2 x 3 to
                    // a single pixel takes source (1, 1), the one under its centre.
                    const int sx = (2 * (x - k.dest.Left) + 1) * k.sw / (2 * dw), sy = (2 * (y - k.dest.Top) + 1) * k.sh / (2 * dh);
                    want = RGB(40 + 50 * sx, 40 + 50 * sy, 200);
                }
                ASSERT_EQ(c.GetPixel(x, y), want) << k.sw << "x" << k.sh << " at " << x << "," << y;
            }
    }
}
