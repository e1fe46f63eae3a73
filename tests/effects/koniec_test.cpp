#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "case_print.h"
#include "efekt_koniec.h"
#include "fonts.h"
#include "fuzz/fuzz_entries.h"
#include "paths.h"

namespace {

// Every test gets its own data directory holding the credits file it writes.
class CreditsFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() / ("tolvik_credits_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::create_directories(dir_);
        set_data_directory(dir_.string());
        surface.SetSize(800, 600);
    }
    void TearDown() override {
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }
    void write(std::string_view bytes) {
        std::ofstream out(dir_ / "Napisy.dat", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<std::string> lines(const TEfektKoniec& effect) {
        std::vector<std::string> out;
        for (int i = 0; i < effect.FLines.Count(); ++i) out.emplace_back(effect.FLines[i]);
        return out;
    }
    // Row height of the credits font.
    int row_height() {
        TDirectDrawSurface s;
        s.SetSize(1, 1);
        set_font(s.Canvas());
        return s.Canvas().TextHeight("X");
    }
    static void set_font(TCanvas& c) {
        c.Font.Name = "Verdana";
        c.Font.Size = 18;
        c.Font.Bold = true;
    }
    // Leftmost and rightmost lit column in rows top .. top + h - 1 (-1, -1 when dark).
    std::pair<int, int> ink_columns(int top, int h, int from = 0, int to = 800) const {
        int lo = -1, hi = -1;
        for (int x = from; x < to; ++x)
            for (int y = std::max(top, 0); y < std::min(top + h, 600); ++y)
                if (surface.pixels().get_pixel(x, y) != 0) {
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
        return {lo, hi};
    }

    std::filesystem::path dir_;
    TDirectDrawSurface surface;
};

}  // namespace

class EfektKoniec : public CreditsFile {};

struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
};

void PrintTo(const FileCase& c, std::ostream* os) { CaseFields{os}("bytes", c.bytes)("rows", c.rows); }

class EfektKoniecFile : public CreditsFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(EfektKoniecFile, ReadsOneRowPerLine) {
    write(GetParam().bytes);
    TEfektKoniec effect(0);
    EXPECT_EQ(lines(effect), GetParam().rows);
    EXPECT_EQ(effect.FScroll, 630.0);
    EXPECT_EQ(effect.FLastTick, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EfektKoniecFile,
    ::testing::Values(
        FileCase{"MixedBreaks", "c A\r\nc B\rc C\nc D", {"c A", "c B", "c C", "c D"}},
        FileCase{"TrailingBreakGivesNoExtraRow", "c A\r\n\r\n", {"c A", ""}},
        FileCase{"NulEndsText", std::string("c A\nc B\0c C\n", 12), {"c A", "c B"}},
        FileCase{"Empty", "", {}},
        FileCase{"Utf8Kept", "c Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n", {"c Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}},
        FileCase{"Windows1250Converted", "c Za\xBF\xF3\xB3\xE6\nl \x8A\x8C", {"c Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "l \xC5\xA0\xC5\x9A"}},
        // One invalid byte anywhere decides for the whole file.
        FileCase{"OneBadByteConvertsAllLines", "c \xC5\xBC\nc \xB3", {"c \xC4\xB9\xC4\xBD", "c \xC5\x82"}},
        FileCase{"BytesAfterNulDoNotDecide", std::string("c \xC5\xBC\n\0\xB3", 7), {"c \xC5\xBC"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing or unreadable credits are not worth a word: the show simply ends without them.
TEST_F(EfektKoniec, MissingFileGivesEmptyCredits) {
    ::testing::internal::CaptureStderr();
    TEfektKoniec effect(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effect.FLines.Count(), 0);
    effect.Update(100);
    effect.Update(5000);
    effect.Render(surface);
    EXPECT_EQ(ink_columns(0, 600), std::make_pair(-1, -1));
}

TEST_F(EfektKoniec, UnreadableFileGivesEmptyCredits) {
    std::filesystem::create_directory(dir_ / "Napisy.dat");
    ::testing::internal::CaptureStderr();
    TEfektKoniec effect(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effect.FLines.Count(), 0);
}

// The reader takes credits up to its bound; a larger file shows none and says so once.
TEST_F(EfektKoniec, FileOverTheBoundGivesNoCreditsAndOneLine) {
    for (const std::size_t size : {TEfektKoniec::kMaxBytes, TEfektKoniec::kMaxBytes + 1}) {
        write("c " + std::string(size - 2, 'x'));
        ::testing::internal::CaptureStderr();
        TEfektKoniec effect(0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (size == TEfektKoniec::kMaxBytes) {
            EXPECT_EQ(effect.FLines.Count(), 1);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(effect.FLines.Count(), 0);
            EXPECT_EQ(err, "tolvik_demo: " + (dir_ / "Napisy.dat").string() + ": is larger than 4 MiB; no credits\n");
        }
    }
}

TEST_F(EfektKoniec, ScrollsOnePixelPerTwentyMilliseconds) {
    TEfektKoniec effect(0);
    effect.Update(1000);
    EXPECT_EQ(effect.FScroll, 630.0);       // the first update only takes the tick
    effect.Update(1100);
    EXPECT_EQ(effect.FScroll, 625.0);
    effect.Update(1110);
    EXPECT_EQ(effect.FScroll, 624.5);
    effect.FLastTick = 0xFFFFFFF6u;
    effect.Update(30);                      // 40 ms across the counter wrap
    EXPECT_EQ(effect.FScroll, 622.5);
}

struct LayoutCase {
    const char* name;
    std::string line;
    std::vector<std::string> texts;         // pieces in drawing order
    const char* anchor;                     // "c" centre, "l" right end at 335, "r" start 365, "b" both, "" none
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    CaseFields{os}("line", c.line)("texts", c.texts)("anchor", c.anchor);
}

class EfektKoniecLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EfektKoniecLayout, PlacesTextByCode) {
    const LayoutCase& c = GetParam();
    TDirectDrawSurface s;
    s.SetSize(1, 1);
    TCanvas& canvas = s.Canvas();
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Font.Bold = true;
    const auto pieces = TEfektKoniec::layout_line(canvas, c.line);
    std::vector<std::string> texts;
    for (const auto& p : pieces) texts.push_back(p.Text);
    EXPECT_EQ(texts, c.texts);
    const std::string anchor = c.anchor;
    if (anchor == "c") {
        EXPECT_EQ(pieces[0].X, 350 - canvas.TextWidth(c.texts[0]) / 2);
    } else if (anchor == "l") {
        EXPECT_EQ(pieces[0].X + canvas.TextWidth(c.texts[0]), 335);
    } else if (anchor == "r") {
        EXPECT_EQ(pieces[0].X, 365);
    } else if (anchor == "b") {
        EXPECT_EQ(pieces[0].X + canvas.TextWidth(c.texts[0]), 335);
        EXPECT_EQ(pieces[1].X, 365);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EfektKoniecLayout,
    ::testing::Values(LayoutCase{"Centred", "c Title", {"Title"}, "c"},
                      LayoutCase{"CentredOddWidthLeansRight", "c i", {"i"}, "c"},
                      LayoutCase{"EndsLeftOfGap", "l Music", {"Music"}, "l"},
                      LayoutCase{"StartsRightOfGap", "r Code", {"Code"}, "r"},
                      LayoutCase{"SplitAtFirstBar", "b A|B|C", {"A", "B|C"}, "b"},
                      LayoutCase{"SplitWithoutBarIsAllRight", "b Whole", {"", "Whole"}, "b"},
                      LayoutCase{"SecondCharacterSkippedWhateverItIs", "rxCode", {"Code"}, "r"},
                      LayoutCase{"SecondCharacterMultiByte", "r\xC5\xBC" "Code", {"Code"}, "r"},
                      LayoutCase{"UpperCaseIsNoCode", "C Title", {}, ""},
                      LayoutCase{"UnknownCode", "x Title", {}, ""},
                      LayoutCase{"MultiByteCodeIsNoCode", "\xC4\x87 Title", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EfektKoniec, SplitLineLeavesTheGapClear) {
    write("b Left|Right\n");
    TEfektKoniec effect(0);
    effect.FScroll = 100.0;
    effect.Render(surface);
    const int h = row_height();
    const auto left = ink_columns(100, h, 0, 350);
    const auto right = ink_columns(100, h, 350, 800);
    ASSERT_GE(left.first, 0);
    ASSERT_GE(right.first, 0);
    EXPECT_LT(left.second, 335);
    EXPECT_GE(right.first, 365);
    EXPECT_GT(left.second, 320);           // "Left" really ends near the gap
    EXPECT_LT(right.first, 375);
}

TEST_F(EfektKoniec, RowsFollowFileLinesIncludingEmptyAndUnknown) {
    write("c A\n\nZjunk\nc\nr Last\n");
    TEfektKoniec effect(0);
    effect.FScroll = 10.0;
    surface.Canvas().MoveTo(7, 7);
    effect.Render(surface);
    const int h = row_height();
    // Only rows 0 and 4 show ink (row 3 has a code but no text); the text out leaves the current point at the last one's row.
    EXPECT_EQ(surface.Canvas().PenY(), 4 * h + 10);
    EXPECT_NE(ink_columns(10, h).first, -1);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(ink_columns(10 + row * h, h).first, -1) << row;
    EXPECT_GE(ink_columns(10 + 4 * h, h).first, 365);
    // The settings stay on the canvas afterwards.
    const TCanvas& c = surface.Canvas();
    EXPECT_EQ(c.Brush.Style(), bsClear);
    EXPECT_EQ(c.Font.Color, RGB(255, 255, 255));
    EXPECT_EQ(c.Font.Name, "Verdana");
    EXPECT_EQ(c.Font.Size, 18);
    EXPECT_TRUE(c.Font.Bold);
}

TEST_F(EfektKoniec, RowsFromMinusHToFiveNinetyNineAreProcessed) {
    write("r X\n");
    TEfektKoniec effect(0);
    const int h = row_height();
    const struct { double scroll; bool drawn; } cases[] = {
        {-static_cast<double>(h), true}, {-h - 1.0, false}, {599.0, true},
        {600.0, false}, {599.5, false}, {598.5, true}};  // 599.5 rounds to 600, 598.5 to 598
    for (const auto& c : cases) {
        effect.FScroll = c.scroll;
        surface.Canvas().MoveTo(1, 12345);
        effect.Render(surface);
        EXPECT_EQ(surface.Canvas().PenY(), c.drawn ? Round(static_cast<long double>(c.scroll)) : 12345) << c.scroll;
    }
}

namespace {

std::string repeat(std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

struct PictureCase {
    const char* name;
    std::string (*bytes)();
};

const PictureCase kPictureCases[] = {
    {"AllCodesShortLines", [] { return std::string("c Title\n\nl Left\nr Right\nb L|R\nb NoBar\nx junk\nc\nC Upper\n"); }},
    {"CentredWiderThanScreen", [] { return "c " + repeat("W", 3000) + "\nc mid\n"; }},
    {"LeftEndingFarOffScreen", [] { return "l " + repeat("Mi", 2000) + "\nr " + repeat("Mi", 2000) + "\n"; }},
    {"SplitBothSidesLong", [] { return "b " + repeat("L", 1500) + "|" + repeat("R", 1500) + "\n"; }},
    // Zero-advance marks pile up on one spot; each one blends again.
    {"StackedCombiningMarks",
     [] { return "r A" + repeat("\xCC\x81", 400) + "B\nc " + repeat("a\xCC\x88\xCC\xA3", 300) + "\n"; }},
    {"ManyScriptsAndMissingGlyphs",
     [] {
         return "c \xD0\x96\xCE\xA9\xD7\x90\xE4\xB8\xAD\xF0\x9F\x98\x80\xF0\x90\x80\x80" + repeat("\xE2\x82\xAC", 200) +
                "\nl " + repeat("\xF0\x9D\x94\x84\xEA\xB0\x80", 150) + "\n";
     }},
    {"ThreeHundredRows",
     [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += (i % 3 == 0 ? "c Row " : i % 3 == 1 ? "\nl " : "b x|") + std::to_string(i) + "\n";
         return s;
     }},
};

// The file is made only when the test runs: some are megabytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class EfektKoniecPicture : public CreditsFile, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(EfektKoniecPicture, SameAsDrawingEveryLineInFull) {
    write(GetParam().bytes());
    TEfektKoniec effect(0);
    const std::vector<std::string> all = lines(effect);
    ASSERT_FALSE(all.empty());
    const int h = row_height();
    const double last = -static_cast<double>(all.size()) * h;
    // Entering, ties of the rounding, mid-file, the last rows leaving, long gone.
    std::vector<double> scrolls = {630.0, 599.5, 598.5, 300.25, 10.5, 0.0, -h - 0.5, -static_cast<double>(h),
                                   last / 2 + 0.5, last + 300.0, last + 0.5, last - 5000.0};
    TDirectDrawSurface expected;
    expected.SetSize(800, 600);
    for (double scroll : scrolls) {
        // A patterned background, so that a glyph blended once too often or too rarely shows.
        for (TDirectDrawSurface* s : {&surface, &expected})
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 1600; ++x) s->pixels().row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        surface.Canvas().MoveTo(3, 4);
        expected.Canvas().MoveTo(3, 4);
        effect.FScroll = scroll;
        effect.Render(surface);
        fuzz::draw_credits_in_full(effect.FLines, scroll, expected);
        ASSERT_EQ(0, std::memcmp(surface.pixels().data(), expected.pixels().data(), expected.pixels().size_bytes()))
            << "scroll " << scroll;
        EXPECT_EQ(surface.Canvas().PenX(), expected.Canvas().PenX()) << "scroll " << scroll;
        EXPECT_EQ(surface.Canvas().PenY(), expected.Canvas().PenY()) << "scroll " << scroll;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EfektKoniecPicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of megabytes are measured a bounded step per frame before they come in. Whatever the
// frames in between did (a row measured in full, half measured and finished when it came in,
// left half measured when a jump passed it), each picture is the one every line drawn in full
// gives. The scroll values are the frames: the first one made the effect.
struct AheadCase {
    const char* name;
    std::string (*bytes)();
    std::vector<double> scrolls;
};

// Characters whose advances add up to exactly `width` pixels of the credits font, fewest first.
std::string text_of_width(int width) {
    FontFace& face = get_font("Verdana", 18, true);
    const std::string coins = "Wmi.l1";
    std::vector<int> count(width + 1, -1), last(width + 1, -1);
    count[0] = 0;
    for (int w = 1; w <= width; ++w)
        for (std::size_t c = 0; c < coins.size(); ++c) {
            const int a = face.glyph(static_cast<char32_t>(coins[c])).advance;
            if (a > 0 && a <= w && count[w - a] >= 0 && (count[w] < 0 || count[w - a] + 1 < count[w])) {
                count[w] = count[w - a] + 1;
                last[w] = static_cast<int>(c);
            }
        }
    if (count[width] < 0) return {};
    std::string out;
    for (int w = width; w > 0; w -= face.glyph(static_cast<char32_t>(coins[last[w]])).advance) out += coins[last[w]];
    return out;
}

// Rows ending at the gap, far wider than the screen, whose first 256 glyphs (one group of
// the search for the first glyph that shows) end their ink at every column from one advance
// left of the screen's edge to one advance right of it: with W, whose ink starts at its pen,
// and with i, whose ink starts two pixels right of it.
std::string left_edge_at_every_column() {
    std::string s;
    for (char c : {'W', 'i'}) {
        const GlyphBitmap& g = get_font("Verdana", 18, true).glyph(static_cast<char32_t>(c));
        for (int edge = -g.advance; edge <= g.advance; ++edge) {
            // The row's left end is kGapLeft - width, so the group's last ink ends at
            // kGapLeft - tail - advance + (left + width).
            const int tail = TEfektKoniec::kGapLeft - g.advance + g.left + g.width - edge;
            s += "l " + repeat(std::string(1, c), 256) + text_of_width(tail) + "\n";
        }
    }
    return s;
}

// A thousand short rows of every kind, some empty.
std::string thousand_rows() {
    std::string s;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0: s += "c Row " + n; break;
        case 1: s += "l left " + n; break;
        case 2: s += "r right " + n; break;
        case 3: s += "b " + n + "|" + n; break;
        default: break;
        }
        s += "\n";
    }
    return s;
}

// Frames a few rows apart from the start to past the end: the rows measured ahead are
// partly used and partly dropped at every frame.
std::vector<double> frames_through_thousand_rows() {
    std::vector<double> scrolls;
    for (double scroll = 630.0; scroll > -31000.0; scroll -= 157.25) scrolls.push_back(scroll);
    return scrolls;
}

// A row of 600 KB, then 59 rows made by `row`.
template <class Row>
std::string after_abandoned_row(Row row) {
    std::string s = "c " + repeat("\xE2\x82\xAC", 200000) + "\n";
    for (int i = 1; i < 60; ++i) s += row(i) + "\n";
    return s;
}

const AheadCase kAheadCases[] = {
    {"ThousandRowsFrameByFrame", thousand_rows, frames_through_thousand_rows()},
    // The long row is left half measured above the screen, in the middle of a group of glyphs
    // (three bytes each, so the frame's share of bytes ends inside one); the rows measured next
    // start from their own beginning: short ones, whose first glyphs show, and centred ones wide
    // enough that the abandoned row's first group, were it kept, would end left of the screen.
    {"JumpLeavesAHalfMeasuredRowAbove", [] { return after_abandoned_row([](int i) { return "c row " + std::to_string(i); }); },
     {630.0, 629.0, -40.0, -41.0, -200.0, -600.0}},
    {"JumpLeavesAHalfMeasuredRowAboveWideRows",
     [] { return after_abandoned_row([](int i) { return "c " + std::to_string(i) + repeat("i", 3000); }); },
     {630.0, 629.0, -40.0, -41.0, -200.0, -600.0}},
    {"LeftEdgeCutsTheFirstGroupAtEveryColumn", left_edge_at_every_column,
     {0.0, -400.0, -800.0, -1200.0, -1600.0, -2000.0}},
    // Enough frames before it comes in to measure it all.
    {"CentredMegabyteMeasuredAhead", [] { return "c " + repeat("W", 1 << 20) + "\nc end\n"; },
     {630.0, 629.0, 628.0, 627.0, 626.0, 625.0, 624.0, 623.0, 622.0, 621.0, 599.0, 598.6, 300.0}},
    // It comes in after one frame's worth: the rest is measured in the frame that draws it.
    {"LeftMegabyteComesInHalfMeasured", [] { return "l " + repeat("Mi", 1 << 19) + "\nr after\n"; },
     {630.0, 629.0, 599.0, 598.0, 200.0}},
    {"SplitLineBothSidesLong",
     [] { return "b " + repeat("L", 600000) + "|" + repeat("\xC5\x81", 300000) + "\n"; },
     {630.0, 629.0, 628.0, 599.2, 500.0}},
    // A jump passes the row being measured; the next rows are measured and drawn.
    {"JumpPastAHalfMeasuredRow",
     [] { return "c " + repeat("\xE2\x82\xAC", 400000) + "\nc " + repeat("x", 300000) + "\nb a|b\n"; },
     {630.0, 629.0, 10.0, 9.0, 8.0, -30.0, -40.0}},
    {"ManyRowsOfDistinctCharacters",
     [] {
         std::string s;
         for (char32_t c = 0x400; c < 0x4400; c += 16) {
             s += "c ";
             for (char32_t k = c; k < c + 16; ++k) {     // three bytes each in UTF-8
                 s += static_cast<char>(0xE0 | (k >> 12));
                 s += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
                 s += static_cast<char>(0x80 | (k & 0x3F));
             }
             s += "\n";
         }
         return s;
     },
     {630.0, 620.0, 610.0, 600.0, 590.0, 500.0, 0.0, -1000.0, -1010.0}},
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name << ", " << c.scrolls.size() << " frames"; }

class EfektKoniecAhead : public CreditsFile, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(EfektKoniecAhead, RowsMeasuredAheadDrawAsInFull) {
    write(GetParam().bytes());
    TEfektKoniec effect(0);
    TDirectDrawSurface expected;
    expected.SetSize(800, 600);
    for (double scroll : GetParam().scrolls) {
        surface.Fill(0);
        expected.Fill(0);
        effect.FScroll = scroll;
        effect.Render(surface);
        // Drawn from a copy, so that the effect's own list stays split only as far as it went.
        const TStringList copy = effect.FLines;
        fuzz::draw_credits_in_full(copy, scroll, expected);
        ASSERT_EQ(0, std::memcmp(surface.pixels().data(), expected.pixels().data(), expected.pixels().size_bytes()))
            << "scroll " << scroll;
    }
}

// New text in the list: nothing laid out, measured ahead or half measured for the old rows is
// used for the new ones. Row 40 is the first below the screen when the text changes; in the
// second file it is long enough to be left half measured.
TEST_F(EfektKoniec, NewTextDropsWhatWasMeasuredForTheOld) {
    std::string after;
    for (int i = 0; i < 80; ++i) after += "l " + std::to_string(i * 37) + "\n";
    const int h = row_height();
    const double scroll = 600.0 - 40.0 * h + 5.0;   // row 39's top on screen, row 40's below
    for (bool long_row : {false, true}) {
        SCOPED_TRACE(long_row ? "row 40 half measured" : "rows measured ahead");
        std::string before;
        for (int i = 0; i < 80; ++i)
            before += "c " + (long_row && i == 40 ? repeat("W", 600000) : repeat("O", 1 + i % 7)) + "\n";
        write(before);
        TEfektKoniec effect(0);
        TDirectDrawSurface expected;
        expected.SetSize(800, 600);
        for (double s : {scroll, scroll - 1.0}) {
            effect.FScroll = s;
            effect.Render(surface);
        }
        effect.FLines.SetText(after);
        for (double s : {scroll - 2.0, scroll - 300.0}) {
            surface.Fill(0);
            expected.Fill(0);
            effect.FScroll = s;
            effect.Render(surface);
            fuzz::draw_credits_in_full(effect.FLines, s, expected);
            ASSERT_EQ(0, std::memcmp(surface.pixels().data(), expected.pixels().data(), expected.pixels().size_bytes()))
                << "scroll " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EfektKoniecAhead, ::testing::ValuesIn(kAheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
