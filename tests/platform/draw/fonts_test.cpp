#include "fonts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bundled_fonts.h"
#include "case_print.h"
#include "picture.h"

namespace {

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every name the show uses, plus names no system has.
const char* const kNames[] = {"Verdana", "Courier New", "Times New Roman", "Fixedsys", "Tahoma",
                              "MS Sans Serif", "No Such Typeface 123", ""};

class FontsResolve : public ::testing::TestWithParam<const char*> {};

TEST_P(FontsResolve, GivesAFaceThatDrawsLetters) {
    for (bool bold : {false, true}) {
        FontFace& face = get_font(GetParam(), 8, bold);
        EXPECT_FALSE(face.file().empty());
        EXPECT_GT(face.ascent(), 0);
        EXPECT_GE(face.descent(), 0);
        const GlyphBitmap& a = face.glyph('A');
        EXPECT_GT(a.advance, 0);
        EXPECT_GT(a.width * a.rows, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FontsResolve, ::testing::ValuesIn(kNames), [](const auto& info) {
    std::string name = info.param[0] ? info.param : "Empty";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST(Fonts, UnknownNameFallsBackToSans) {
    EXPECT_EQ(get_font("No Such Typeface 123", 12, false).file(), get_font("sans-serif", 12, false).file());
}

TEST(Fonts, NamesIgnoreCaseAndFacesAreShared) {
    EXPECT_EQ(&get_font("Tahoma", 8, true), &get_font("TAHOMA", 8, true));
    EXPECT_EQ(&get_font("Verdana", 18, false), &get_font("verdana", 18, false));
    EXPECT_NE(&get_font("Verdana", 18, false), &get_font("Verdana", 20, false));
}

TEST(Fonts, MissingFolderAddsNothingAndKeepsNamesWorking) {
    EXPECT_EQ(add_font_dir("/nonexistent/font/folder"), 0);
    EXPECT_GT(get_font("Tahoma", 8, false).height(), 0);
}

TEST(Fonts, GlyphsAreRasterisedOnce) {
    FontFace& face = get_font("Courier New", 9, false);
    const GlyphBitmap& first = face.glyph(U'X');
    const GlyphBitmap& again = face.glyph(U'X');
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.coverage, again.coverage);
    // Codes outside the direct table take the map; its entries must not move as it grows.
    const GlyphBitmap& l_stroke = face.glyph(0x141);
    for (char32_t c = 0x100; c < 0x180; ++c) face.glyph(c);
    EXPECT_EQ(&l_stroke, &face.glyph(0x141));
}

// Text through the whole of Unicode neither keeps a glyph per character nor loses one it draws.
TEST(Fonts, GlyphCacheHasACeiling) {
    FontFace& face = get_font("Verdana", 18, true);
    const GlyphBitmap& first = face.glyph(0x141);
    const GlyphBitmap kept = first;
    const std::vector<std::uint8_t> pixels(first.coverage, first.coverage + first.width * first.rows);
    for (char32_t c = 0x100; c < 0x30000; ++c) face.glyph(c);
    EXPECT_GT(face.cached_glyphs(), 0u);
    EXPECT_LE(face.cached_glyphs(), kGlyphCacheSize);
    // Forgotten or not, the glyph comes back the same.
    const GlyphBitmap& again = face.glyph(0x141);
    EXPECT_EQ(std::make_tuple(again.left, again.top, again.width, again.rows, again.advance),
              std::make_tuple(kept.left, kept.top, kept.width, kept.rows, kept.advance));
    EXPECT_EQ(std::vector<std::uint8_t>(again.coverage, again.coverage + again.width * again.rows), pixels);
}

// A long run of one zero-width mark stops drawing once more copies cannot change a pixel; the
// picture is the one every copy blended in turn gives, whatever the colour and format.
TEST(Fonts, LongRunOfOneMarkDrawsAsEveryCopyBlended) {
    FontFace& face = get_font("Verdana", 18, true);
    std::string text = "A";
    for (int i = 0; i < 600; ++i) text += "\xCC\x81";
    text += "B\xCC\x88\xCC\x88";
    for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb8888}) {
        for (TColor color : {RGB(255, 255, 255), RGB(200, 90, 30)}) {
            Picture fast(format), slow(format);
            for (Picture* p : {&fast, &slow}) {
                p->resize(60, 40);
                for (std::size_t i = 0; i < p->size_bytes(); ++i) p->data()[i] = static_cast<std::uint8_t>(i * 37);
            }
            draw_text(fast, face, 10, 30, text, color);
            long long pen = 10;
            for (std::size_t pos = 0; pos < text.size();) {
                const GlyphBitmap& g = face.glyph(next_code_point(text, pos));
                draw_glyph(slow, g, static_cast<int>(pen), 30, color);
                pen += g.advance;
            }
            EXPECT_EQ(std::vector<std::uint8_t>(fast.data(), fast.data() + fast.size_bytes()),
                      std::vector<std::uint8_t>(slow.data(), slow.data() + slow.size_bytes()));
        }
    }
}

// A smoothed glyph on a picture of either format: each pixel moves from what was there toward
// the colour by its coverage, rounded, and full coverage gives the colour itself. White on
// black shows every coverage value as it is, 254 too.
TEST(Fonts, GlyphBlendsEachPixelByItsCoverage) {
    const GlyphBitmap& g = get_font("Verdana", 18, false).glyph('a');
    int partial = 0, almost_full = 0;
    for (int i = 0; i < g.width * g.rows; ++i) {
        partial += g.coverage[i] > 0 && g.coverage[i] < 255;
        almost_full += g.coverage[i] == 254;
    }
    ASSERT_GT(partial, 0) << "the glyph is smoothed";
    EXPECT_GT(almost_full, 0) << "no pixel of coverage 254 to tell apart from a full one";
    struct Paint {
        TColor (*backdrop)(int x, int y);
        TColor colour;
    };
    const Paint paints[] = {
        {[](int x, int y) { return RGB(x * 6, y * 6, (x + y) * 3); }, RGB(200, 90, 30)},
        {[](int, int) { return RGB(0, 0, 0); }, RGB(255, 255, 255)},
        {[](int, int) { return RGB(255, 255, 255); }, RGB(0, 0, 0)},
    };
    for (const Paint& paint : paints) {
        for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb8888}) {
            SCOPED_TRACE(static_cast<int>(format));
            const TColor colour = paint.colour;
            Picture p(format), before(format);
            for (Picture* q : {&p, &before}) {
                q->resize(40, 40);
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 40; ++x) q->set_pixel(x, y, paint.backdrop(x, y));
            }
            const int pen = 10, baseline = 30;
            draw_glyph(p, g, pen, baseline, colour);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int gx = x - pen - g.left, gy = y - (baseline - g.top);
                    const unsigned a = gx >= 0 && gx < g.width && gy >= 0 && gy < g.rows ? g.coverage[gy * g.width + gx] : 0;
                    const TColor d = before.get_pixel(x, y);
                    auto channel = [&](unsigned dc, unsigned sc) { return (sc * a + dc * (255 - a) + 127) / 255; };
                    Picture want(format);
                    want.resize(1, 1);
                    want.set_pixel(0, 0, RGB(channel(R(d), R(colour)), channel(G(d), G(colour)), channel(B(d), B(colour))));
                    ASSERT_EQ(p.get_pixel(x, y), want.get_pixel(0, 0)) << x << ", " << y << " coverage " << a;
                }
        }
    }
}

// Runs long enough to be compared a block at a time, of marks of two and three bytes, ending
// in a whole copy, in part of one, or in another mark: the picture is still every copy blended.
// Also: marks that take turns on one spot are no run of one mark (a third one after 254 of them
// is drawn), and a run whose blocks end exactly where it does is not taken past its end by text
// that repeats itself after it.
TEST(Fonts, LongRunsOfOneMarkEndWhereTheRunEnds) {
    FontFace& face = get_font("Verdana", 18, true);
    // "A", then each mark the given number of times, then the tail.
    struct Run {
        std::vector<std::pair<std::string_view, int>> marks;
        std::string_view tail;
    };
    // A run just long enough to settle, then more text than a block: the rest is not skipped.
    static const std::string digits = [] {
        std::string t;
        for (int i = 0; i < 500; ++i) t += "0123456789";
        return t;
    }();
    const Run runs[] = {
        {{{"\xCC\x81", 300}}, digits},
        {{{"\xCC\x81", 5000}}, ""},
        {{{"\xCC\x81", 5000}}, "\xCC" "B"},
        {{{"\xE2\x83\x97", 3000}}, "\xE2\x83" "\xCC\x88" "B"},
        {{{"\xCC\x81", 4096}, {"\xCC\x88", 300}}, "C"},
        {{{"\xCC\x81\xCC\x80", 127}, {"\xCC\xA3", 1}}, "b"},
        // 256 copies settle the run; 4096 bytes of it follow, one whole block.
        {{{"\xCC\x81", 256 + 2048}}, "iiiiiiiiiiW"},
    };
    for (const Run& r : runs) {
        std::string text = "A";
        for (const auto& [mark, copies] : r.marks)
            for (int i = 0; i < copies; ++i) text += mark;
        text += r.tail;
        Picture fast(PixelFormat::Rgb565), slow(PixelFormat::Rgb565);
        for (Picture* p : {&fast, &slow}) {
            p->resize(60, 40);
            for (std::size_t i = 0; i < p->size_bytes(); ++i) p->data()[i] = static_cast<std::uint8_t>(i * 37);
        }
        draw_text(fast, face, 10, 30, text, RGB(200, 90, 30));
        long long pen = 10;
        for (std::size_t pos = 0; pos < text.size();) {
            const GlyphBitmap& g = face.glyph(next_code_point(text, pos));
            draw_glyph(slow, g, static_cast<int>(pen), 30, RGB(200, 90, 30));
            pen += g.advance;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(fast.data(), fast.data() + fast.size_bytes()),
                  std::vector<std::uint8_t>(slow.data(), slow.data() + slow.size_bytes()))
            << text.size() << " bytes";
    }
}

struct PixelCase { int points, pixels; };
void PrintTo(const PixelCase& c, std::ostream* os) { CaseFields{os}("points", c.points)("pixels", c.pixels); }
class FontsPointsToPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(FontsPointsToPixels, RoundsAt96Dpi) { EXPECT_EQ(points_to_pixels(GetParam().points), GetParam().pixels); }

INSTANTIATE_TEST_SUITE_P(Sizes, FontsPointsToPixels,
                         ::testing::Values(PixelCase{8, 11}, PixelCase{9, 12}, PixelCase{18, 24}, PixelCase{20, 27},
                                           PixelCase{78, 104}, PixelCase{1, 1}, PixelCase{0, 1}, PixelCase{-8, 11},
                                           PixelCase{100000, 1000}, PixelCase{-2147483647 - 1, 1000}),
                         [](const auto& info) { return number_name("Points", info.param.points); });

// Cell metrics of known files: the OS/2 Windows ascent and descent, scaled and rounded.
struct MetricCase {
    const char* label;
    const char* name;
    int points;
    bool bold;
    const char* file;         // the file these numbers belong to; skipped when another resolves
    int ascent, descent;
};
void PrintTo(const MetricCase& c, std::ostream* os) {
    CaseFields{os}("name", c.name)("points", c.points)("bold", c.bold)("file", c.file)("ascent", c.ascent)(
        "descent", c.descent);
}
class FontsMetrics : public ::testing::TestWithParam<MetricCase> {};

TEST_P(FontsMetrics, MatchWindowsCell) {
    const MetricCase& c = GetParam();
    FontFace& face = get_font(c.name, c.points, c.bold);
    if (!ends_with(face.file(), c.file)) GTEST_SKIP() << c.name << " resolved to " << face.file();
    EXPECT_EQ(face.ascent(), c.ascent);
    EXPECT_EQ(face.descent(), c.descent);
}

INSTANTIATE_TEST_SUITE_P(
    Known, FontsMetrics,
    ::testing::Values(
        // usWinAscent 2049, usWinDescent 423 of 2048 units, 11 px: 11.005 and 2.27.
        MetricCase{"Tahoma8", "Tahoma", 8, false, "/tahoma.ttf", 11, 2},
        MetricCase{"TahomaBold8", "Tahoma", 8, true, "/tahomabd.ttf", 11, 2},
        // 1901 and 483 of 2048: 10.21 and 2.59 at 11 px; 22.28 and 5.66 at 24 px.
        MetricCase{"Verdana8", "Verdana", 8, false, "/DejaVuSans.ttf", 10, 3},
        MetricCase{"VerdanaBold18", "Verdana", 18, true, "/DejaVuSans-Bold.ttf", 22, 6},
        // 1705 and 615 of 2048 at 12 px: 9.99 and 3.60.
        MetricCase{"CourierNew9", "Courier New", 9, false, "/LiberationMono-Regular.ttf", 10, 4},
        // Exact halves round up: 6.5 (and 1.65) at 7 px, 12.5 (and 49.2) at 53 px; 4.5 (and
        // 12.49) at 15 px.
        MetricCase{"Verdana5", "Verdana", 5, false, "/DejaVuSans.ttf", 7, 2},
        MetricCase{"Verdana40", "Verdana", 40, false, "/DejaVuSans.ttf", 49, 13},
        MetricCase{"CourierNew11", "Courier New", 11, false, "/LiberationMono-Regular.ttf", 12, 5},
        // The 15 px strike (12 + 3) doubled for 27 px.
        MetricCase{"Fixedsys20", "Fixedsys", 20, false, "/fixedsys.ttf", 24, 6}),
    [](const auto& info) { return std::string(info.param.label); });

struct StrikeCase { int points, scale; };
void PrintTo(const StrikeCase& c, std::ostream* os) { CaseFields{os}("points", c.points)("scale", c.scale); }
class FontsBitmapStrike : public ::testing::TestWithParam<StrikeCase> {};

// Fixedsys has one 8 x 15 strike; it is enlarged by the whole factor nearest the asked size.
TEST_P(FontsBitmapStrike, ScalesByWholeFactors) {
    FontFace& face = get_font("Fixedsys", GetParam().points, false);
    if (!ends_with(face.file(), "/fixedsys.ttf")) GTEST_SKIP() << "Fixedsys resolved to " << face.file();
    const int k = GetParam().scale;
    EXPECT_EQ(face.scale(), k);
    EXPECT_EQ(face.height(), 15 * k);
    const GlyphBitmap& g = face.glyph('A');
    EXPECT_EQ(g.advance, 8 * k);
    ASSERT_EQ(g.rows % k, 0);
    ASSERT_EQ(g.width % k, 0);
    // Each strike pixel becomes a k x k block of one value, and only 0 or 255 (a crisp font).
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            std::uint8_t v = g.coverage[y * g.width + x];
            ASSERT_TRUE(v == 0 || v == 255);
            ASSERT_EQ(v, g.coverage[(y / k * k) * g.width + x / k * k]) << "at " << x << "," << y;
        }
    // ... the block of the glyph at the strike's own size, in its place, for glyphs inked up to
    // every edge of their bitmaps.
    ASSERT_EQ(get_font("Fixedsys", 8, false).scale(), 1);
    for (char32_t code : {U'A', U'|', U'_', U'W', U'\u2588'}) {
        SCOPED_TRACE(static_cast<unsigned>(code));
        const GlyphBitmap& one = get_font("Fixedsys", 8, false).glyph(code);
        const GlyphBitmap& big = face.glyph(code);
        EXPECT_EQ(big.left, one.left * k);
        EXPECT_EQ(big.top, one.top * k);
        ASSERT_EQ(big.width, one.width * k);
        ASSERT_EQ(big.rows, one.rows * k);
        for (int y = 0; y < big.rows; ++y)
            for (int x = 0; x < big.width; ++x)
                ASSERT_EQ(big.coverage[y * big.width + x], one.coverage[(y / k) * one.width + x / k]) << x << "," << y;
    }
}

// Fixedsys's box for a character it lacks is a closed outline, inked along its top and bottom
// rows: a strike glyph keeps every row of its bitmap, the first too.
TEST(Fonts, StrikeGlyphKeepsItsFirstRow) {
    FontFace& face = get_font("Fixedsys", 8, false);
    if (!ends_with(face.file(), "/fixedsys.ttf")) GTEST_SKIP() << "Fixedsys resolved to " << face.file();
    const GlyphBitmap& box = face.glyph(U'\u4E2D');
    ASSERT_GT(box.rows, 2);
    for (int row : {0, box.rows - 1})
        for (int x = 0; x < box.width; ++x) EXPECT_EQ(box.coverage[row * box.width + x], 255) << x << " in row " << row;
}

// 11 px -> 15, 27 -> 30, 40 -> 45, 53 -> 60, 104 -> 105.
INSTANTIATE_TEST_SUITE_P(Sizes, FontsBitmapStrike,
                         ::testing::Values(StrikeCase{8, 1}, StrikeCase{20, 2}, StrikeCase{30, 3}, StrikeCase{40, 4},
                                           StrikeCase{78, 7}),
                         [](const auto& info) { return number_name("Points", info.param.points); });

TEST(Fonts, BoldWithoutABoldFaceOverstrikesOnePixel) {
    FontFace& regular = get_font("Fixedsys", 20, false);
    FontFace& bold = get_font("Fixedsys", 20, true);
    if (!ends_with(bold.file(), "/fixedsys.ttf")) GTEST_SKIP() << "Fixedsys resolved to " << bold.file();
    ASSERT_TRUE(bold.synthetic_bold());
    ASSERT_FALSE(regular.synthetic_bold());
    const GlyphBitmap& r = regular.glyph('I');
    const GlyphBitmap& b = bold.glyph('I');
    EXPECT_EQ(b.advance, r.advance + 2); // one strike pixel, doubled
    EXPECT_EQ(b.width, r.width + 2);
    ASSERT_EQ(b.rows, r.rows);
    // Every pixel of the regular glyph stays inked, and the ink grows.
    int inked_r = 0, inked_b = 0;
    for (int y = 0; y < r.rows; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (r.coverage[y * r.width + x]) {
                EXPECT_EQ(b.coverage[y * b.width + x], 255);
            }
            inked_r += r.coverage[y * r.width + x] != 0;
        }
    for (int i = 0; i < b.width * b.rows; ++i) inked_b += b.coverage[i] != 0;
    EXPECT_GT(inked_b, inked_r);
    // Exactly: the regular glyph over itself one strike pixel (two pixels here) to the right.
    for (char32_t code : {U'I', U'|', U'W', U'\u2588'}) {
        SCOPED_TRACE(static_cast<unsigned>(code));
        const GlyphBitmap& rg = regular.glyph(code);
        const GlyphBitmap& bg = bold.glyph(code);
        ASSERT_EQ(bg.width, rg.width + 2);
        ASSERT_EQ(bg.rows, rg.rows);
        auto regular_at = [&](int x, int y) { return x >= 0 && x < rg.width ? rg.coverage[y * rg.width + x] : 0; };
        for (int y = 0; y < bg.rows; ++y)
            for (int x = 0; x < bg.width; ++x)
                ASSERT_EQ(bg.coverage[y * bg.width + x], std::max(regular_at(x, y), regular_at(x - 2, y))) << x << "," << y;
    }
}

TEST(Fonts, BoldOutlineWithoutABoldFaceIsEmboldened) {
    FontFace& regular = get_font("Symbol", 30, false);
    FontFace& bold = get_font("Symbol", 30, true);
    if (!bold.synthetic_bold()) GTEST_SKIP() << "Symbol resolved to " << bold.file() << ", which has a bold face";
    EXPECT_EQ(bold.file(), regular.file());
    const GlyphBitmap& r = regular.glyph('a');
    const GlyphBitmap& b = bold.glyph('a');
    EXPECT_GT(b.advance, r.advance);
    long ink_r = 0, ink_b = 0;
    for (int i = 0; i < r.width * r.rows; ++i) ink_r += r.coverage[i];
    for (int i = 0; i < b.width * b.rows; ++i) ink_b += b.coverage[i];
    EXPECT_GT(ink_b, ink_r * 11 / 10);
}

TEST(Fonts, BoldFamilyUsesItsBoldFace) {
    FontFace& bold = get_font("Times New Roman", 20, true);
    EXPECT_FALSE(bold.synthetic_bold());
    EXPECT_NE(bold.file(), get_font("Times New Roman", 20, false).file());
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::vector<char32_t> codes;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { CaseFields{os}("text", c.text)("codes", c.codes); }
class FontsUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(FontsUtf8, DecodesOrReplacesEachBadByte) {
    const Utf8Case& c = GetParam();
    std::vector<char32_t> got;
    for (std::size_t pos = 0; pos < c.text.size();) got.push_back(next_code_point(c.text, pos));
    EXPECT_EQ(got, c.codes);
}

constexpr char32_t kBad = 0xFFFD;
INSTANTIATE_TEST_SUITE_P(
    Table, FontsUtf8,
    ::testing::Values(Utf8Case{"Ascii", "Ab", {U'A', U'b'}},
                      Utf8Case{"Nul", std::string("a\0b", 3), {U'a', 0, U'b'}},
                      Utf8Case{"TwoBytes", "\xC5\x81\xC3\xB3", {0x141, 0xF3}},
                      Utf8Case{"LowestTwoByteLead", "\xC2\xA7\xC2\x80", {0xA7, 0x80}},
                      Utf8Case{"LowestThreeByteLead", "\xE0\xA0\x80", {0x800}},
                      Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", {kBad, kBad, kBad, kBad}},
                      Utf8Case{"LeadF5", "\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}},
                      Utf8Case{"ThreeBytes", "\xE2\x82\xAC", {0x20AC}},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", {0x1F600}},
                      Utf8Case{"HighestCode", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
                      Utf8Case{"LoneContinuation", "\x80" "A", {kBad, U'A'}},
                      Utf8Case{"Latin2Byte", "\xB3\xF3" "d\xBC", {kBad, kBad, U'd', kBad}},
                      Utf8Case{"Truncated", "\xE2\x82", {kBad, kBad}},
                      Utf8Case{"CutByAscii", "\xE2\x82" "x", {kBad, kBad, U'x'}},
                      Utf8Case{"Overlong", "\xC0\xAF", {kBad, kBad}},
                      Utf8Case{"OverlongThree", "\xE0\x80\xAF", {kBad, kBad, kBad}},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
                      Utf8Case{"InvalidLead", "\xFF\xFE", {kBad, kBad}}),
    [](const auto& info) { return std::string(info.param.name); });


// ---- Faces, caches and the name table

// Every glyph of the text blended in turn at advancing pens, with no shortcut.
void draw_every_glyph(Picture& p, FontFace& face, int x, int baseline, std::string_view text, TColor colour) {
    long long pen = x;
    for (std::size_t pos = 0; pos < text.size();) {
        const GlyphBitmap& g = face.glyph(next_code_point(text, pos));
        draw_glyph(p, g, static_cast<int>(pen), baseline, colour);
        pen += g.advance;
    }
}

std::vector<std::uint8_t> pixels_of(const Picture& p) { return {p.data(), p.data() + p.size_bytes()}; }

std::vector<std::uint8_t> coverage_of(const GlyphBitmap& g) {
    return {g.coverage, g.coverage + static_cast<std::size_t>(g.width) * g.rows};
}

// Text that starts left of the picture or runs off its right edge is still every glyph blended:
// a long run of one letter whose copies start far left, marks hanging left of a pen at or near
// the right edge.
TEST(Fonts, TextAtThePictureEdgesIsEveryGlyphBlended) {
    FontFace& face = get_font("Verdana", 18, true);
    const int a_width = face.glyph('A').advance, w_width = face.glyph('W').advance;
    ASSERT_LT(face.glyph(U'\u0301').left, 0) << "the mark hangs left of its pen";
    const std::string ws(300, 'W');
    struct Case {
        std::string text;
        int x;
    };
    std::vector<Case> cases = {{ws, -280 * w_width}, {ws, -299 * w_width + 3}};
    for (int dx = -3; dx <= 3; ++dx) cases.push_back({"A\xCC\x81\xCC\x81", 60 - a_width + dx});
    for (const Case& c : cases) {
        Picture fast(PixelFormat::Xrgb8888), slow(PixelFormat::Xrgb8888);
        for (Picture* p : {&fast, &slow}) p->resize(60, 40);
        draw_text(fast, face, c.x, 30, c.text, RGB(200, 90, 30));
        draw_every_glyph(slow, face, c.x, 30, c.text, RGB(200, 90, 30));
        EXPECT_EQ(pixels_of(fast), pixels_of(slow)) << c.text.size() << " bytes at x = " << c.x;
        EXPECT_NE(pixels_of(slow), std::vector<std::uint8_t>(slow.size_bytes(), 0)) << "something is drawn";
    }
}

// Characters a font lacks all draw its missing-glyph box, the control characters too, although
// DejaVu Sans keeps other glyphs at U+F000 + their codes (the place of a symbol font's).
TEST(Fonts, MissingCharactersDrawTheBox) {
    FontFace& face = get_font("Verdana", 18, false);
    const GlyphBitmap& box = face.glyph(U'\u4E2D');
    ASSERT_GT(box.width * box.rows, 0);
    for (char32_t code : {0x0, 0x1, 0x2, 0x3, 0x378}) {
        const GlyphBitmap& g = face.glyph(code);
        EXPECT_EQ(std::make_tuple(g.left, g.top, g.width, g.rows, g.advance),
                  std::make_tuple(box.left, box.top, box.width, box.rows, box.advance))
            << std::hex << static_cast<unsigned>(code);
        EXPECT_EQ(coverage_of(g), coverage_of(box)) << std::hex << static_cast<unsigned>(code);
    }
}

// The first 256 characters are held apart and never counted against the cache.
TEST(Fonts, FirstCharactersAreNotCachedByGlyph) {
    FontFace& face = get_font("Verdana", 6, false); // a size no other test asks for
    ASSERT_EQ(face.cached_glyphs(), 0u);
    for (char32_t c = 0; c < 0x100; ++c) face.glyph(c);
    EXPECT_EQ(face.cached_glyphs(), 0u);
    face.glyph(0x100);
    EXPECT_EQ(face.cached_glyphs(), 1u);
}

// The cache forgets the glyph used longest ago: one asked for again just before the cache fills
// outlives the others asked before it, and its reference holds.
TEST(Fonts, GlyphCacheForgetsTheLeastRecentlyUsed) {
    FontFace& counter = get_font("Verdana", 4, false); // sizes no other test asks for
    FontFace& face = get_font("Verdana", 7, false);
    ASSERT_EQ(counter.cached_glyphs(), 0u);
    ASSERT_EQ(face.cached_glyphs(), 0u);
    // Characters of a cache's worth of distinct glyphs, as a fresh face of the same file counts them.
    const char32_t kept = 0x141;
    std::vector<char32_t> others;
    for (char32_t c = kept + 1; c < 0x30000 && counter.cached_glyphs() < kGlyphCacheSize; ++c) {
        const std::size_t before = counter.cached_glyphs();
        counter.glyph(c);
        if (counter.cached_glyphs() > before) others.push_back(c);
    }
    ASSERT_EQ(others.size(), kGlyphCacheSize);
    const GlyphBitmap& first = face.glyph(kept);
    for (std::size_t i = 0; i + 2 < others.size(); ++i) face.glyph(others[i]);
    ASSERT_EQ(face.cached_glyphs(), kGlyphCacheSize - 1);
    face.glyph(kept); // used again: now the most recent
    face.glyph(others[others.size() - 2]);
    ASSERT_EQ(face.cached_glyphs(), kGlyphCacheSize);
    face.glyph(others.back()); // one glyph too many: the one used longest ago goes
    EXPECT_EQ(&face.glyph(kept), &first);
}

// Without a font file it can open, get_font still gives a face, one that draws nothing: its
// cell four fifths above the baseline (rounded), each character half an em wide but at least
// a pixel. Here every file fails to open because the process may open no more files.
TEST(Fonts, WithoutAnOpenableFileTheFaceDrawsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open files and pipes, and fail falsely without descriptors.
    GTEST_SKIP() << "no descriptors for the sanitizers";
#endif
    const char* const name = "Face For A Process Out Of Descriptors"; // asked for nowhere else
    // Both candidates resolved while files can still be opened: only opening a face fails.
    ASSERT_FALSE(get_font(name, 8, false).file().empty());
    ASSERT_FALSE(get_font("sans-serif", 8, false).file().empty());
    struct Case { int points, ppem, ascent, descent, advance; };
    const Case cases[] = {{1, 1, 1, 0, 1}, {2, 3, 2, 1, 1}, {3, 4, 3, 1, 2}, {61, 81, 65, 16, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        ASSERT_EQ(points_to_pixels(c.points), c.ppem);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit none = saved;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        FontFace& face = get_font(name, c.points, false);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(face.file(), "");
        EXPECT_EQ(std::make_tuple(face.ascent(), face.descent(), face.em_pixels(), face.scale()),
                  std::make_tuple(c.ascent, c.descent, c.ppem, 1));
        const GlyphBitmap& a = face.glyph('A');
        EXPECT_EQ(std::make_tuple(a.width, a.rows, a.advance), std::make_tuple(0, 0, c.advance));
        EXPECT_EQ(text_width(face, "Abc\xC5\x81"), 4 * c.advance);
        Picture p(PixelFormat::Rgb565);
        p.resize(20, 20);
        p.fill_raw(0x1234);
        const std::vector<std::uint8_t> before = pixels_of(p);
        draw_text(p, face, 2, 15, "Abc", RGB(255, 255, 255));
        EXPECT_EQ(pixels_of(p), before);
    }
}

// Each size and weight of a name has a face of its own, whichever was asked for before it (and
// whichever was asked for just before).
TEST(Fonts, SizesAndWeightsOfANameAreKeptApart) {
    struct Ask { const char* name; int points; bool bold; };
    // Names asked for nowhere else, each first at a large size and then at the smallest.
    const Ask asks[] = {{"Kept Apart One", 30, true}, {"Kept Apart One", 1, true},   {"Kept Apart One", 0, true},
                        {"Kept Apart Two", 30, false}, {"Kept Apart Two", 4, false}, {"Kept Apart Two", 4, true},
                        {"Kept Apart Two", 30, true}};
    std::map<std::tuple<std::string, int, bool>, const FontFace*> seen;
    for (int round = 0; round < 2; ++round)
        for (const Ask& a : asks) {
            FontFace& face = get_font(a.name, a.points, a.bold);
            const int ppem = points_to_pixels(a.points);
            EXPECT_EQ(face.em_pixels(), ppem) << a.name << " " << a.points << (a.bold ? " bold" : "");
            EXPECT_EQ(face.file(), get_font("sans-serif", a.points, a.bold).file()) << a.name;
            auto [it, fresh] = seen.emplace(std::make_tuple(a.name, ppem, a.bold), &face);
            EXPECT_EQ(it->second, &face) << a.name << " " << a.points << " asked again";
        }
}

// A request that differs from the one just before in its name only, its size only or its weight
// only gets its own face, the one it gets after an unrelated request.
TEST(Fonts, EachRequestGetsItsOwnFaceWhateverCameJustBefore) {
    struct Ask { const char* name; int points; bool bold; };
    const Ask asks[] = {{"Verdana", 18, false},        {"Verdana", 20, false},         {"Verdana", 20, true},
                        {"Times New Roman", 20, true}, {"Times New Roman", 20, false}, {"Verdana", 20, false},
                        {"Verdana", 18, false}};
    auto key = [](const Ask& a) { return std::make_tuple(std::string(a.name), a.points, a.bold); };
    std::map<std::tuple<std::string, int, bool>, const FontFace*> own;
    for (const Ask& a : asks) {
        get_font("Courier New", a.points + 7, !a.bold); // differs in everything
        own[key(a)] = &get_font(a.name, a.points, a.bold);
    }
    for (const Ask& a : asks)
        EXPECT_EQ(&get_font(a.name, a.points, a.bold), own[key(a)]) << a.name << " " << a.points << (a.bold ? " bold" : "");
}

// Strike fonts: the strike and whole factor whose size lies nearest the asked one, the smaller
// size on a tie; sizes reached by two strikes take the font's first (smaller) strike.
struct StrikeChoice {
    const char* label;
    const char* name;
    const char* file;
    int points;
    int em, scale;
};
void PrintTo(const StrikeChoice& c, std::ostream* os) {
    CaseFields{os}("name", c.name)("file", c.file)("points", c.points)("em", c.em)("scale", c.scale);
}
class FontsStrikeChoice : public ::testing::TestWithParam<StrikeChoice> {};

TEST_P(FontsStrikeChoice, NearestWholeMultiple) {
    const StrikeChoice& c = GetParam();
    FontFace& face = get_font(c.name, c.points, false);
    if (!ends_with(face.file(), c.file)) GTEST_SKIP() << c.name << " resolved to " << face.file();
    EXPECT_EQ(face.em_pixels(), c.em);
    EXPECT_EQ(face.scale(), c.scale);
    EXPECT_EQ(face.height(), c.em); // every strike here is as tall as its em
}

// MS Sans Serif's strikes are 13, 16 and 20 pixels, Fixedsys's one is 15.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FontsStrikeChoice,
    ::testing::Values(StrikeChoice{"SansSerif11px", "MS Sans Serif", "/ms_sans_serif.ttf", 8, 13, 1},
                      StrikeChoice{"SansSerif13px", "MS Sans Serif", "/ms_sans_serif.ttf", 10, 13, 1},
                      StrikeChoice{"SansSerif16px", "MS Sans Serif", "/ms_sans_serif.ttf", 12, 16, 1},
                      StrikeChoice{"SansSerif24px", "MS Sans Serif", "/ms_sans_serif.ttf", 18, 26, 2},
                      // 26 and 32 lie equally near: the smaller.
                      StrikeChoice{"SansSerif29px", "MS Sans Serif", "/ms_sans_serif.ttf", 22, 26, 2},
                      StrikeChoice{"SansSerif31px", "MS Sans Serif", "/ms_sans_serif.ttf", 23, 32, 2},
                      // 16 x 5 and 20 x 4.
                      StrikeChoice{"SansSerif80px", "MS Sans Serif", "/ms_sans_serif.ttf", 60, 80, 5},
                      StrikeChoice{"Fixedsys15px", "Fixedsys", "/fixedsys.ttf", 11, 15, 1},
                      StrikeChoice{"Fixedsys27px", "Fixedsys", "/fixedsys.ttf", 20, 30, 2},
                      StrikeChoice{"Fixedsys45px", "Fixedsys", "/fixedsys.ttf", 34, 45, 3},
                      StrikeChoice{"Fixedsys60px", "Fixedsys", "/fixedsys.ttf", 45, 60, 4}),
    [](const auto& info) { return std::string(info.param.label); });

// A strike glyph drawn bold without a bold face is the regular one over itself one strike pixel
// to the right, one pixel wide ones included.
struct OverstrikeCase {
    const char* label;
    const char* name;
    const char* file;
    int points, scale;
    std::u32string codes;
};
void PrintTo(const OverstrikeCase& c, std::ostream* os) {
    CaseFields{os}("name", c.name)("file", c.file)("points", c.points)("scale", c.scale)("codes", c.codes);
}
class FontsOverstrike : public ::testing::TestWithParam<OverstrikeCase> {};

TEST_P(FontsOverstrike, IsTheRegularGlyphTwice) {
    const OverstrikeCase& c = GetParam();
    FontFace& regular = get_font(c.name, c.points, false);
    FontFace& bold = get_font(c.name, c.points, true);
    if (!ends_with(bold.file(), c.file)) GTEST_SKIP() << c.name << " resolved to " << bold.file();
    ASSERT_TRUE(bold.synthetic_bold());
    ASSERT_EQ(bold.scale(), c.scale);
    const int k = c.scale;
    for (char32_t code : c.codes) {
        SCOPED_TRACE(static_cast<unsigned>(code));
        const GlyphBitmap& rg = regular.glyph(code);
        const GlyphBitmap& bg = bold.glyph(code);
        ASSERT_GT(rg.width, 0);
        EXPECT_EQ(bg.advance, rg.advance + k);
        EXPECT_EQ(std::make_tuple(bg.left, bg.top, bg.rows), std::make_tuple(rg.left, rg.top, rg.rows));
        ASSERT_EQ(bg.width, rg.width + k);
        auto regular_at = [&](int x, int y) { return x >= 0 && x < rg.width ? rg.coverage[y * rg.width + x] : 0; };
        for (int y = 0; y < bg.rows; ++y)
            for (int x = 0; x < bg.width; ++x)
                ASSERT_EQ(bg.coverage[y * bg.width + x], std::max(regular_at(x, y), regular_at(x - k, y))) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontsOverstrike,
    ::testing::Values(OverstrikeCase{"SansSerif", "MS Sans Serif", "/ms_sans_serif.ttf", 8, 1, U"lI|!.iW"},
                      OverstrikeCase{"SansSerifDoubled", "MS Sans Serif", "/ms_sans_serif.ttf", 18, 2, U"lI|!.iW"}),
    [](const auto& info) { return std::string(info.param.label); });

// An outline drawn bold without a bold face is widened as FreeType emboldens, by 1/24 em
// (floor(ppem * 64 / 24) / 64 pixels, rounded), and is at least a pixel wider, as GDI's.
struct WidenCase { int points, widening; };
void PrintTo(const WidenCase& c, std::ostream* os) { CaseFields{os}("points", c.points)("widening", c.widening); }
class FontsEmboldenedAdvance : public ::testing::TestWithParam<WidenCase> {};

TEST_P(FontsEmboldenedAdvance, GrowsByTheEmboldening) {
    const WidenCase& c = GetParam();
    FontFace& regular = get_font("Symbol", c.points, false);
    FontFace& bold = get_font("Symbol", c.points, true);
    if (!bold.synthetic_bold()) GTEST_SKIP() << "Symbol resolved to " << bold.file() << ", which has a bold face";
    for (char32_t code : {U'a', U'b', U'W'})
        EXPECT_EQ(bold.glyph(code).advance - regular.glyph(code).advance, c.widening) << static_cast<char>(code);
}

// 11 px: 29/64 rounds to 0, one pixel all the same; 24 px: exactly 1; 36 px: 96/64, half
// rounded up; 40 px: 106/64.
INSTANTIATE_TEST_SUITE_P(Sizes, FontsEmboldenedAdvance,
                         ::testing::Values(WidenCase{8, 1}, WidenCase{18, 1}, WidenCase{27, 2}, WidenCase{30, 2}),
                         [](const auto& info) { return number_name("Points", info.param.points); });

// ---- Font files no installed font is like: copies of DejaVu Sans, each with one field changed
// and a family name of its own, in a folder of the test's.

std::uint32_t get_be(const std::string& f, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(f[at + i]);
    return v;
}

void put_be16(std::string& f, std::size_t at, unsigned v) {
    f[at] = static_cast<char>(v >> 8);
    f[at + 1] = static_cast<char>(v & 0xFF);
}

// The directory record of a table, or npos.
std::size_t table_record(const std::string& f, std::string_view tag) {
    for (std::size_t i = 0, n = get_be(f, 4, 2); i < n; ++i)
        if (f.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    return std::string::npos;
}

std::size_t table_at(const std::string& f, std::string_view tag) {
    const std::size_t record = table_record(f, tag);
    return record == std::string::npos ? record : get_be(f, record + 8, 4);
}

// Every spelling of the family in the name table, one byte or two a character, replaced by
// another name of the same length, so that nothing in the file moves.
bool rename_family(std::string& f, std::string_view from, std::string_view to) {
    const std::size_t name = table_at(f, "name");
    if (name == std::string::npos || from.size() != to.size()) return false;
    const std::size_t end = name + get_be(f, table_record(f, "name") + 12, 4);
    auto wide = [](std::string_view s) {
        std::string w;
        for (char c : s) w += std::string{'\0', c};
        return w;
    };
    int replaced = 0;
    for (const auto& [a, b] : {std::pair{std::string(from), std::string(to)}, std::pair{wide(from), wide(to)}})
        for (std::size_t at = f.find(a, name); at != std::string::npos && at + a.size() <= end; at = f.find(a, at + 1)) {
            f.replace(at, a.size(), b);
            ++replaced;
        }
    return replaced > 0;
}

constexpr std::size_t kWeightClass = 4, kWinAscent = 74, kWinDescent = 76; // OS/2 offsets

struct OddFont {
    const char* family; // as long as "DejaVu Sans"
    void (*change)(std::string& file);
};

// DejaVu Sans: 2048 units an em, Windows ascent 1901 and descent 483 (the same as its own),
// weight 400, not marked bold, smoothing at every size by its gasp table.
const OddFont kOddFonts[] = {
    {"Odd Weight6", [](std::string& f) { put_be16(f, table_at(f, "OS/2") + kWeightClass, 600); }},
    {"Odd Weight5", [](std::string& f) { put_be16(f, table_at(f, "OS/2") + kWeightClass, 599); }},
    {"Odd Win Low",
     [](std::string& f) {
         put_be16(f, table_at(f, "OS/2") + kWinAscent, 400);
         put_be16(f, table_at(f, "OS/2") + kWinDescent, 1800);
     }},
    {"Odd No Wins",
     [](std::string& f) {
         put_be16(f, table_at(f, "OS/2") + kWinAscent, 0);
         put_be16(f, table_at(f, "OS/2") + kWinDescent, 0);
     }},
    {"Odd No Gasp", [](std::string& f) { f.replace(table_record(f, "gasp"), 4, "gasq"); }},
    // Only a symbol map (Windows, encoding 0), keeping DejaVu's own codes: the Unicode maps
    // renamed to it, and the Unicode platform's to an unknown one.
    {"Odd Symbols",
     [](std::string& f) {
         const std::size_t cmap = table_at(f, "cmap");
         for (std::size_t i = 0, n = get_be(f, cmap + 2, 2); i < n; ++i) {
             const std::size_t record = cmap + 4 + 8 * i;
             if (get_be(f, record, 2) == 3) put_be16(f, record + 2, 0);
             else if (get_be(f, record, 2) == 0) put_be16(f, record, 4);
         }
     }},
    // A Unicode map and a symbol one: the full map (Windows, encoding 10) made a symbol map.
    {"Odd TwoMaps",
     [](std::string& f) {
         const std::size_t cmap = table_at(f, "cmap");
         for (std::size_t i = 0, n = get_be(f, cmap + 2, 2); i < n; ++i) {
             const std::size_t record = cmap + 4 + 8 * i;
             if (get_be(f, record, 2) == 3 && get_be(f, record + 2, 2) == 10) put_be16(f, record + 2, 0);
         }
     }},
};

// Writes the changed copies into a new folder; empty when DejaVu Sans is not installed.
std::string write_odd_fonts(const std::string& folder, const OddFont* begin, const OddFont* end) {
    const std::string source = get_font("DejaVu Sans", 12, false).file();
    if (!ends_with(source, "/DejaVuSans.ttf")) return {};
    std::ifstream in(source, std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::create_directories(folder);
    for (const OddFont* font = begin; font != end; ++font) {
        std::string copy = original;
        if (table_at(copy, "OS/2") == std::string::npos || table_record(copy, "gasp") == std::string::npos ||
            !rename_family(copy, "DejaVu Sans", font->family))
            return {};
        font->change(copy);
        std::string file_name = font->family;
        std::replace(file_name.begin(), file_name.end(), ' ', '_');
        std::ofstream(folder + "/" + file_name + ".ttf", std::ios::binary) << copy;
    }
    return folder;
}

// The folder of kOddFonts, added once for the whole run and removed at its end; empty when the
// copies cannot be made.
std::string make_odd_fonts_folder() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolvik-odd-fonts-" + std::to_string(getpid()))).string();
    if (!write_odd_fonts(path, std::begin(kOddFonts), std::end(kOddFonts)).empty() &&
        add_font_dir(path) == static_cast<int>(std::size(kOddFonts)))
        return path;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return {};
}

const std::string& odd_fonts_folder() {
    struct Folder {
        std::string path;
        Folder() : path(make_odd_fonts_folder()) {}
        Folder(const Folder&) = delete;
        ~Folder() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Cell metrics from the Windows ascent and descent whenever the two add up to more than 0, the
// descent the larger one too; without them, from the font's own ascender and descender.
TEST(Fonts, OddFilesMetrics) {
    const std::string& folder = odd_fonts_folder();
    if (folder.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    struct Case { const char* family; int ascent, descent; };
    // 16 px: 400 and 1800 units are 3.1 and 14.1 pixels; 1901 and 483, 14.85 and 3.77.
    const Case cases[] = {{"Odd Win Low", 3, 14}, {"Odd No Wins", 15, 4}};
    for (const Case& c : cases) {
        FontFace& face = get_font(c.family, 12, false);
        ASSERT_EQ(std::filesystem::path(face.file()).parent_path(), std::filesystem::path(folder)) << c.family;
        EXPECT_EQ(std::make_tuple(face.ascent(), face.descent()), std::make_tuple(c.ascent, c.descent)) << c.family;
    }
}

// A face counts as bold by its style or by a weight of 600 and more; only a face that is not is
// emboldened.
TEST(Fonts, OddFilesWeight) {
    const std::string& folder = odd_fonts_folder();
    if (folder.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    struct Case { const char* family; bool synthetic; };
    const Case cases[] = {{"Odd Weight6", false}, {"Odd Weight5", true}};
    for (const Case& c : cases) {
        FontFace& face = get_font(c.family, 12, true);
        ASSERT_EQ(std::filesystem::path(face.file()).parent_path(), std::filesystem::path(folder)) << c.family;
        EXPECT_EQ(face.synthetic_bold(), c.synthetic) << c.family;
    }
}

// A font with only a symbol map draws its characters, not the missing-glyph box; an 8-bit code
// it lacks is looked for at U+F000 + the code, where Windows puts a symbol font's characters
// (DejaVu Sans keeps glyphs at U+F001 and U+F002).
TEST(Fonts, SymbolMapOnlyFontDrawsItsGlyphs) {
    if (odd_fonts_folder().empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    FontFace& symbols = get_font("Odd Symbols", 18, false);
    ASSERT_EQ(std::filesystem::path(symbols.file()).parent_path(), std::filesystem::path(odd_fonts_folder()));
    FontFace& plain = get_font("DejaVu Sans", 18, false);
    ASSERT_NE(coverage_of(plain.glyph(0xF001)), coverage_of(plain.glyph(0x4E2D))) << "U+F001 is the missing-glyph box";
    const std::pair<char32_t, char32_t> cases[] = {{U'A', U'A'}, {U'q', U'q'}, {U'&', U'&'}, {1, 0xF001}, {2, 0xF002}};
    for (const auto& [code, drawn_as] : cases) {
        const GlyphBitmap &g = symbols.glyph(code), &want = plain.glyph(drawn_as);
        EXPECT_EQ(std::make_tuple(g.left, g.top, g.width, g.rows, g.advance),
                  std::make_tuple(want.left, want.top, want.width, want.rows, want.advance))
            << std::hex << static_cast<unsigned>(code);
        EXPECT_EQ(coverage_of(g), coverage_of(want)) << std::hex << static_cast<unsigned>(code);
    }
    // With a Unicode map too, that one is used: code 1 is missing there, the box.
    FontFace& both = get_font("Odd TwoMaps", 18, false);
    ASSERT_EQ(std::filesystem::path(both.file()).parent_path(), std::filesystem::path(odd_fonts_folder()));
    EXPECT_EQ(coverage_of(both.glyph(1)), coverage_of(plain.glyph(1)));
    EXPECT_EQ(coverage_of(both.glyph(U'A')), coverage_of(plain.glyph(U'A')));
}

// Crisp (coverage 0 or 255 only) or smoothed, by the gasp table when there is one, and from
// 13 pixels up when there is none.
TEST(Fonts, SmoothingFollowsTheGaspTable) {
    struct Case { const char* name; int points; bool smooth; const char* file; }; // no file: an odd one
    const Case cases[] = {
        {"Times New Roman", 9, false, "/LiberationSerif-Regular.ttf"}, // its gasp table: crisp at 12 px
        {"Verdana", 9, true, "/DejaVuSans.ttf"},                       // smooth at every size
        {"Odd No Gasp", 9, false, nullptr},                             // 12 px
        {"Odd No Gasp", 10, true, nullptr},                             // 13 px
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.points));
        if (!c.file && odd_fonts_folder().empty()) continue;
        FontFace& face = get_font(c.name, c.points, false);
        if (c.file && !ends_with(face.file(), c.file)) continue; // numbers of another file
        if (!c.file) {
            ASSERT_EQ(std::filesystem::path(face.file()).parent_path(), std::filesystem::path(odd_fonts_folder()));
        }
        int partial = 0;
        for (char32_t code : std::u32string_view(U"aegosAOW&@")) {
            const GlyphBitmap& g = face.glyph(code);
            for (int i = 0; i < g.width * g.rows; ++i) partial += g.coverage[i] != 0 && g.coverage[i] != 255;
        }
        EXPECT_EQ(partial > 0, c.smooth) << partial << " partly covered pixels";
    }
}

// Crisp sizes are hinted for black and white, as Windows draws them: stems snap to whole pixels,
// so the two equal stems of H are equally thick in every row that crosses both.
TEST(Fonts, CrispGlyphsKeepEqualStemsEqual) {
    struct Case { const char* name; const char* file; };
    const Case cases[] = {{"Times New Roman", "/LiberationSerif-Regular.ttf"}, {"Courier New", "/LiberationMono-Regular.ttf"}};
    int crisp_sizes = 0, known_files = 0;
    for (const Case& c : cases)
        for (int points = 7; points <= 13; ++points) {
            FontFace& face = get_font(c.name, points, false);
            if (!ends_with(face.file(), c.file)) break;
            known_files += points == 7;
            const GlyphBitmap& h = face.glyph('H');
            const std::vector<std::uint8_t> ink = coverage_of(h);
            if (std::any_of(ink.begin(), ink.end(), [](std::uint8_t v) { return v != 0 && v != 255; })) continue;
            ++crisp_sizes;
            for (int y = 0; y < h.rows; ++y) {
                std::vector<int> runs;
                for (int x = 0, run = 0; x <= h.width; ++x) {
                    if (x < h.width && ink[y * h.width + x]) {
                        ++run;
                    } else if (run) {
                        runs.push_back(run);
                        run = 0;
                    }
                }
                if (runs.size() == 2) {
                    EXPECT_EQ(runs[0], runs[1]) << c.name << " " << points << " pt, row " << y;
                }
            }
        }
    if (known_files == 0) GTEST_SKIP() << "neither Liberation Serif nor Liberation Mono is installed";
    EXPECT_GT(crisp_sizes, 0);
}

// A folder added later also serves the names asked for before it was added.
TEST(Fonts, FolderAddedLaterServesNamesAskedBefore) {
    static const OddFont late[] = {{"Odd Latecom", [](std::string&) {}}};
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("tolvik-late-fonts-" + std::to_string(getpid()))).string();
    if (write_odd_fonts(folder, std::begin(late), std::end(late)).empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    const std::string before = get_font("Odd Latecom", 12, true).file();
    EXPECT_NE(std::filesystem::path(before).parent_path(), std::filesystem::path(folder));
    EXPECT_EQ(add_font_dir(folder), 1);
    EXPECT_EQ(get_font("Odd Latecom", 12, true).file(), folder + "/Odd_Latecom.ttf");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec); // the face has its file open already
}

} // namespace

// The hook sees every request as asked, the repeated one answered from the cache too, and
// nothing once cleared.
TEST(Fonts, RequestHookSeesEveryCallUntilCleared) {
    std::vector<std::pair<std::string, bool>> seen;
    set_font_request_hook([&](std::string_view name, bool bold) { seen.emplace_back(name, bold); });
    get_font("Courier New", 9, true);
    get_font("Courier New", 9, true);
    get_font("no such face", 12, false);
    set_font_request_hook({});
    get_font("Verdana", 8, false);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"Courier New", true}, {"Courier New", true}, {"no such face", false}}));
}

// The browser build has no fontconfig: it draws with the files its table names. Those must
// be the files fontconfig picks here, or the two builds draw different glyphs.
TEST(Fonts, BrowserTableNamesTheFilesFontconfigPicks) {
    if (!std::filesystem::is_directory("/usr/share/wine/fonts")) GTEST_SKIP() << "Wine's fonts are not installed";
    for (const BundledFont& row : kBundledFonts) {
        for (bool bold : {false, true}) {
            const char* bundled = bold ? row.bold : row.regular;
            if (!bundled) continue;  // a weight the show never asks for
            const std::string file = get_font(row.name, 12, bold).file();
            EXPECT_EQ(std::filesystem::path(file).filename().string(), bundled)
                << row.name << (bold ? " bold" : "") << " resolved to " << file;
        }
    }
}
