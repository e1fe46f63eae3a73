#include "fonts.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bundled_fonts.h"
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

// A smoothed glyph on a patterned picture of either format: each pixel moves from what was
// there toward the colour by its coverage, rounded, and full coverage gives the colour itself.
TEST(Fonts, GlyphBlendsEachPixelByItsCoverage) {
    const GlyphBitmap& g = get_font("Verdana", 18, false).glyph('a');
    int partial = 0;
    for (int i = 0; i < g.width * g.rows; ++i) partial += g.coverage[i] > 0 && g.coverage[i] < 255;
    ASSERT_GT(partial, 0) << "the glyph is smoothed";
    const TColor colour = RGB(200, 90, 30);
    for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb8888}) {
        Picture p(format), before(format);
        for (Picture* q : {&p, &before}) {
            q->resize(40, 40);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) q->set_pixel(x, y, RGB(x * 6, y * 6, (x + y) * 3));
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

// Runs long enough to be compared a block at a time, of marks of two and three bytes, ending
// in a whole copy, in part of one, or in another mark: the picture is still every copy blended.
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
class FontsPointsToPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(FontsPointsToPixels, RoundsAt96Dpi) { EXPECT_EQ(points_to_pixels(GetParam().points), GetParam().pixels); }

INSTANTIATE_TEST_SUITE_P(Sizes, FontsPointsToPixels,
                         ::testing::Values(PixelCase{8, 11}, PixelCase{9, 12}, PixelCase{18, 24}, PixelCase{20, 27},
                                           PixelCase{78, 104}, PixelCase{1, 1}, PixelCase{0, 1}, PixelCase{-8, 11},
                                           PixelCase{100000, 1000}, PixelCase{-2147483647 - 1, 1000}));

// Cell metrics of known files: the OS/2 Windows ascent and descent, scaled and rounded.
struct MetricCase {
    const char* label;
    const char* name;
    int points;
    bool bold;
    const char* file;         // the file these numbers belong to; skipped when another resolves
    int ascent, descent;
};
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
        // The 15 px strike (12 + 3) doubled for 27 px.
        MetricCase{"Fixedsys20", "Fixedsys", 20, false, "/fixedsys.ttf", 24, 6}),
    [](const auto& info) { return std::string(info.param.label); });

struct StrikeCase { int points, scale; };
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
                                           StrikeCase{78, 7}));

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

} // namespace

// The browser build has no fontconfig: it draws with the files its table names. Those must
// be the files fontconfig picks here, or the two builds draw different glyphs.
TEST(Fonts, BrowserTableNamesTheFilesFontconfigPicks) {
    if (!std::filesystem::is_directory("/usr/share/wine/fonts")) GTEST_SKIP() << "Wine's fonts are not installed";
    for (const BundledFont& row : kBundledFonts) {
        for (bool bold : {false, true}) {
            const std::string file = get_font(row.name, 12, bold).file();
            EXPECT_EQ(std::filesystem::path(file).filename().string(), bold ? row.bold : row.regular)
                << row.name << (bold ? " bold" : "") << " resolved to " << file;
        }
    }
}
