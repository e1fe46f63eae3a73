#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "efekt_koniec.h"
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
        for (int i = 0; i < effect.FLines.Count(); ++i) out.push_back(effect.FLines[i]);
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

TEST_F(EfektKoniec, MissingFileGivesEmptyCredits) {
    TEfektKoniec effect(0);
    EXPECT_EQ(effect.FLines.Count(), 0);
    effect.Update(100);
    effect.Update(5000);
    effect.Render(surface);
    EXPECT_EQ(ink_columns(0, 600), std::make_pair(-1, -1));
}

TEST_F(EfektKoniec, UnreadableFileGivesEmptyCredits) {
    std::filesystem::create_directory(dir_ / "Napisy.dat");
    TEfektKoniec effect(0);
    EXPECT_EQ(effect.FLines.Count(), 0);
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
