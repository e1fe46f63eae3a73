/*
 * Draws short texts through a canvas onto small in-memory pictures and checks the resulting
 * pixels, text measurements and current point. Pixel checks run once for each of two picture
 * formats and compare against colours passed through the picture's own packing, so lost low bits
 * do not count as errors. Measurement checks run once per font name and compare the canvas with
 * the font face that get_font returns for the same name, size and weight. The last group covers
 * default font settings, movement of the current point and a caption on a DIB. Font and brush must
 * be set before a text is drawn or measured, since both depend on them.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "bitmap.h"
#include "canvas.h"
#include "draw_print.h"
#include "fonts.h"
#include "picture.h"

namespace {

constexpr TColor kBackground = RGB(0, 0, 255);
constexpr TColor kInk = RGB(255, 255, 0);

// A picture of one format filled with the background, and a canvas on it.
class CanvasText : public ::testing::TestWithParam<PixelFormat> {
protected:
    void SetUp() override {
        // The size has to come first: the fill then covers the whole 200 x 80 area.
        picture.resize(200, 80);
        picture.fill_raw(picture.pack(kBackground));
    }
    int count(TColor c) const {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) n += picture.get_pixel(x, y) == c;
        return n;
    }
    // The colour as the picture stores it (RGB565 drops low bits).
    TColor stored(TColor c) const { return picture.unpack(picture.pack(c)); }

    // Declared before the canvas because members are built in declaration order, and the canvas is
    // constructed from this picture.
    Picture picture{GetParam()};
    TCanvas canvas{picture};
};

TEST_P(CanvasText, SolidBrushFillsExactlyTheCell) {
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Brush.SetColor(kInk);
    canvas.Font.Color = kInk; // text in the brush colour leaves a uniform cell
    const int x = 13, y = 9;
    canvas.TextOut(x, y, "XHX");
    // Measured with the font still set as it was for drawing. The cell is half-open: it covers
    // columns 13 to 13 + w - 1 and rows 9 to 9 + h - 1.
    const int w = canvas.TextWidth("XHX"), h = canvas.TextHeight("XHX");
    ASSERT_GT(w, 0);
    for (int py = 0; py < picture.height(); ++py)
        for (int px = 0; px < picture.width(); ++px) {
            bool inside = px >= x && px < x + w && py >= y && py < y + h;
            ASSERT_EQ(picture.get_pixel(px, py), inside ? stored(kInk) : stored(kBackground)) << px << "," << py;
        }
}

TEST_P(CanvasText, ClearBrushKeepsTheBackground) {
    canvas.Font.Name = "Tahoma";
    canvas.Font.Color = kInk;
    canvas.Brush.SetStyle(bsClear);
    const int x = 20, y = 30;
    canvas.TextOut(x, y, "XHX");
    // The top row of the cell lies above the capitals: untouched.
    for (int px = x; px < x + canvas.TextWidth("XHX"); ++px) EXPECT_EQ(picture.get_pixel(px, y), stored(kBackground));
    EXPECT_GT(count(stored(kInk)), 20);
    // The bound is the picture's area less a box as large as the text cell, so it holds only if
    // some pixels inside that box keep the background too.
    EXPECT_GT(count(stored(kBackground)), picture.width() * picture.height() - canvas.TextWidth("XHX") * canvas.TextHeight("X"));
}

TEST_P(CanvasText, FullyCoveredPixelsAreExactlyTheFontColour) {
    // A large antialiased size, where most pixels are partial coverage.
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 40;
    canvas.Font.Color = RGB(0, 200, 0);
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(0, 0, "Il");
    EXPECT_GT(count(stored(RGB(0, 200, 0))), 100);
}

TEST_P(CanvasText, RunEqualsItsGlyphsAtAdvancingPens) {
    canvas.Font.Name = "Times New Roman";
    canvas.Font.Size = 20;
    canvas.Font.Color = kInk;
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(3, 4, "Wave");

    Picture expected(GetParam());
    expected.resize(picture.width(), picture.height());
    expected.fill_raw(expected.pack(kBackground));
    TCanvas by_letter(expected);
    // Brings over name, size and colour together. The brush is not part of the font, so it is set
    // to clear separately.
    by_letter.Font = canvas.Font;
    by_letter.Brush.SetStyle(bsClear);
    int x = 3;
    for (const char* letter : {"W", "a", "v", "e"}) {
        by_letter.TextOut(x, 4, letter);
        // The pen left by one letter is the start of the next, so rounding or spacing applied only
        // to whole runs would show up as a difference.
        x = by_letter.PenX();
    }
    ASSERT_EQ(x, canvas.PenX());
    for (int py = 0; py < picture.height(); ++py)
        for (int px = 0; px < picture.width(); ++px)
            ASSERT_EQ(picture.get_pixel(px, py), expected.get_pixel(px, py)) << px << "," << py;
}

TEST_P(CanvasText, ClipsAtEveryEdge) {
    canvas.Font.Name = "Courier New";
    canvas.Font.Size = 30;
    canvas.Font.Color = kInk;
    canvas.Brush.SetColor(RGB(1, 2, 3));
    const int w = canvas.TextWidth("Clip"), h = canvas.TextHeight("Clip");
    // Partly outside on each side: something lands inside, nothing breaks.
    for (auto [x, y] : {std::pair{-w / 2, 10}, {picture.width() - w / 2, 10}, {10, -h / 2}, {10, picture.height() - h / 2}}) {
        // Refilled for each position, otherwise the brush colour left by an earlier one would
        // satisfy the count below.
        picture.fill_raw(picture.pack(kBackground));
        canvas.TextOut(x, y, "Clip");
        // Looks for the brush colour rather than ink, since the half of the cell inside may hold
        // little of the letters. RGB565 keeps 5, 6 and 5 bits, so 1, 2, 3 are stored as 0, 0, 0,
        // still distinct from the blue background.
        EXPECT_GT(count(stored(RGB(1, 2, 3))), 0) << x << "," << y;
    }
    // Wholly outside, or at the ends of the int range: nothing drawn.
    picture.fill_raw(picture.pack(kBackground));
    // At x = -w the cell's last column is -1, and at x = width() its first is one past the edge,
    // so an off-by-one would paint a column. INT_MAX - 3 fits an int, but adding a text width
    // above 3 to it does not.
    for (auto [x, y] : {std::pair{-w, 0}, {picture.width(), 0}, {0, -h}, {0, picture.height()}, {0, 5000},
                        {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, 0}, {INT_MAX - 3, 0}})
        canvas.TextOut(x, y, "Clip");
    EXPECT_EQ(count(stored(kBackground)), picture.width() * picture.height());
}

INSTANTIATE_TEST_SUITE_P(Formats, CanvasText, ::testing::Values(PixelFormat::Rgb565, PixelFormat::Xrgb8888),
                         [](const auto& info) { return format_name(info.param); });

class CanvasTextMetrics : public ::testing::TestWithParam<const char*> {};

TEST_P(CanvasTextMetrics, WidthIsTheSumOfAdvances) {
    Picture picture(PixelFormat::Rgb565);
    TCanvas canvas(picture);
    canvas.Font.Name = GetParam();
    for (int size : {8, 9, 20, 78}) {
        canvas.Font.Size = size;
        for (bool bold : {false, true}) {
            canvas.Font.Bold = bold;
            EXPECT_EQ(canvas.TextWidth("ab"), canvas.TextWidth("a") + canvas.TextWidth("b"));
            EXPECT_EQ(canvas.TextWidth("Brakka"), canvas.TextWidth("Bra") + canvas.TextWidth("kka"));
            EXPECT_EQ(canvas.TextWidth(""), 0);
            FontFace& face = get_font(GetParam(), size, bold);
            // The two bytes are UTF-8 for U+0141: 5 * 64 + 1 = 321. They must measure as one
            // glyph, not two.
            EXPECT_EQ(canvas.TextWidth("\xC5\x81"), face.glyph(0x141).advance);
            // A continuation byte with no lead byte is measured as the replacement character
            // U+FFFD.
            EXPECT_EQ(canvas.TextWidth("\xB3"), face.glyph(0xFFFD).advance);
        }
    }
}

TEST_P(CanvasTextMetrics, HeightIsTheCellWhateverTheText) {
    Picture picture(PixelFormat::Rgb565);
    TCanvas canvas(picture);
    canvas.Font.Name = GetParam();
    canvas.Font.Size = 9;
    const int h = get_font(GetParam(), 9, false).height();
    EXPECT_EQ(canvas.TextHeight("X"), h);
    EXPECT_EQ(canvas.TextHeight("gy"), h);
    EXPECT_EQ(canvas.TextHeight(""), h);
}

INSTANTIATE_TEST_SUITE_P(Names, CanvasTextMetrics,
                         ::testing::Values("Verdana", "Courier New", "Times New Roman", "Fixedsys", "Tahoma"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "Courier New" becomes "Courier_New".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(CanvasTextDefaults, EightPointsIsElevenPixelsOfCharacterHeight) {
    Picture picture(PixelFormat::Rgb565);
    TCanvas canvas(picture);
    // Guards the premise: 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    ASSERT_EQ(canvas.Font.Size, 8);
    canvas.Font.Name = "Verdana";
    EXPECT_EQ(get_font(canvas.Font.Name, canvas.Font.Size, false).em_pixels(), 11);
}

TEST(CanvasTextDefaults, TextOutMovesTheCurrentPoint) {
    Picture picture(PixelFormat::Rgb565);
    picture.resize(100, 50);
    TCanvas canvas(picture);
    canvas.TextOut(5, 7, "Hello");
    EXPECT_EQ(canvas.PenX(), 5 + canvas.TextWidth("Hello"));
    EXPECT_EQ(canvas.PenY(), 7);
    // Empty text still moves the point, and a position outside the 100 x 50 picture is kept as
    // given, not clamped.
    canvas.TextOut(-40, 300, "");
    EXPECT_EQ(canvas.PenX(), -40);
    EXPECT_EQ(canvas.PenY(), 300);
}

// The point-cloud caption turns exactly white pixels of bold Tahoma at the default
// size, on black in a 32-bit DIB, into points: there must be plenty of them.
TEST(CanvasTextDefaults, BoldTahomaCaptionHasManyExactlyWhitePixels) {
    TDIB dib;
    dib.SetSize(64, 64, 32);
    TCanvas& canvas = dib.Canvas();
    canvas.Brush.SetColor(clBlack);
    canvas.FillRect(0, 0, 64, 64);
    canvas.Font.Color = clWhite;
    canvas.Font.Name = "Tahoma";
    canvas.Font.Bold = true;
    const int h = canvas.TextHeight("Brakka"), w = canvas.TextWidth("Brakka");
    canvas.TextOut(32 - w / 2, 32 - h / 2, "Brakka");
    int white = 0;
    // The whole 32-bit value is compared, so a white pixel with anything in its top byte would not
    // count.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) white += dib.Pixels(x, y) == 0x00FFFFFFu;
    EXPECT_GT(white, 50);
}

} // namespace
