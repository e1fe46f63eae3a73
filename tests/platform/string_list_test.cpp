#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "string_list.h"

namespace {

struct LineCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
};

const LineCase kLineCases[] = {
    {"Empty", "", {}},
    {"OneUnterminated", "abc", {"abc"}},
    {"TrailingBreakAddsNoRow", "a\nb\n", {"a", "b"}},
    {"CrLf", "a\r\nb", {"a", "b"}},
    {"LoneCr", "a\rb", {"a", "b"}},
    {"MixedBreaks", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"CrCrIsTwoBreaks", "a\r\rb", {"a", "", "b"}},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
    {"BlankLinesKept", "\n\nx", {"", "", "x"}},
    {"NulEndsText", std::string("a\nb\0c\nd", 7), {"a", "b"}},
    // Lines longer than the few bytes looked at one by one, ending in every kind of break.
    {"LongLines", std::string(40, 'a') + "\r\n" + std::string(50, 'b') + "\r" + std::string(60, 'c') + "\n" + std::string(45, 'd'),
     {std::string(40, 'a'), std::string(50, 'b'), std::string(60, 'c'), std::string(45, 'd')}},
    {"LongCrLines", std::string(33, 'a') + "\r" + std::string(70, 'b') + "\r\r" + std::string(34, 'c') + "\r",
     {std::string(33, 'a'), std::string(70, 'b'), "", std::string(34, 'c')}},
};

void PrintTo(const LineCase& c, std::ostream* os) { CaseFields{os}("text", c.text)("rows", c.rows); }

class StringListLoad : public ::testing::TestWithParam<LineCase> {};

}  // namespace

TEST_P(StringListLoad, SplitsLikeTheShowExpects) {
    auto path = std::filesystem::temp_directory_path() / ("tolvik_sl_" + std::string(GetParam().name));
    {
        std::ofstream out(path, std::ios::binary);
        out << GetParam().text;
    }
    TStringList list;
    list.Add("stale");
    list.LoadFromFile(path.string());
    std::vector<std::string> rows;
    for (int i = 0; i < list.Count(); ++i) rows.emplace_back(list[i]);
    EXPECT_EQ(rows, GetParam().rows);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Breaks, StringListLoad, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Found a little at a time (one line and a byte or two per step, so that a CR LF falls across
// steps), or on demand by asking for a line, the lines are the same as all found at once.
class StringListSteps : public ::testing::TestWithParam<LineCase> {};

TEST_P(StringListSteps, SplitsTheSameInSteps) {
    const LineCase& c = GetParam();
    for (const std::size_t step_bytes : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}}) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_FALSE(list.Known(0));
        int steps = 0;
        while (!list.IndexAhead(1, step_bytes)) ASSERT_LT(++steps, 1000) << step_bytes;
        std::vector<std::string> rows;
        for (int i = 0; list.Known(i); ++i) rows.emplace_back(list[i]);
        EXPECT_EQ(rows, c.rows) << step_bytes;
        EXPECT_EQ(list.Count(), static_cast<int>(c.rows.size()));
    }
    // Asking for the last line first, then whether one more exists.
    TStringList list;
    list.SetText(c.text);
    const int n = static_cast<int>(c.rows.size());
    if (n > 0) {
        ASSERT_TRUE(list.Has(n - 1));
        EXPECT_EQ(list[n - 1], c.rows.back());
    }
    EXPECT_FALSE(list.Has(n));
    EXPECT_FALSE(list.Has(-1));
}

INSTANTIATE_TEST_SUITE_P(Breaks, StringListSteps, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A step ahead finds no more lines than asked for, and looks no further than its bytes allow:
// the credits count on a step's cost being bounded, whatever the file.
TEST(StringList, IndexAheadKeepsToItsBounds) {
    std::string lines;
    for (int i = 10; i < 100; ++i) lines += "line " + std::to_string(i) + "\n"; // 8 bytes each
    const struct {
        const char* name;
        std::string text;
        std::size_t lines, bytes;
        int known, unknown; // lines 0 .. known - 1 are known after one step, line `unknown` not
    } cases[] = {
        {"three lines asked", lines, 3, std::size_t(-1), 3, 3},
        {"one line asked", lines, 1, std::size_t(-1), 1, 1},
        {"20 bytes", lines, 1000, 20, 1, 2},  // line 2 ends at byte 23
        {"a long line's break past the bytes", std::string(100, 'x') + "\ny", 5, 40, 0, 0},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_FALSE(list.IndexAhead(c.lines, c.bytes)) << c.name;
        if (c.known > 0) {
            EXPECT_TRUE(list.Known(c.known - 1)) << c.name;
        }
        EXPECT_FALSE(list.Known(c.unknown)) << c.name;
    }
}

// Cleared, a list starts afresh: a line added then is the only one.
TEST(StringList, AddAfterClearHoldsOnlyTheNewLine) {
    TStringList list;
    list.SetText(std::string("old\nlines"));
    ASSERT_EQ(list.Count(), 2);
    list.Clear();
    list.Add("new");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "new");
}

// Lines added after a text keep it and its breaks as they were.
TEST(StringList, AddAfterTextKeepsEveryLine) {
    const struct {
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {"x", "", "y"}},
        {"a", {"a", "x", "", "y"}},
        {"a\r\n", {"a", "x", "", "y"}},
        {"a\r", {"a", "x", "", "y"}},
        {"a\n\n", {"a", "", "x", "", "y"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        const std::uint64_t revision = list.Revision();
        for (const char* line : {"x", "", "y"}) list.Add(line);
        EXPECT_NE(list.Revision(), revision);
        std::vector<std::string> rows;
        for (int i = 0; i < list.Count(); ++i) rows.emplace_back(list[i]);
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST(StringList, MissingFileOrDirectoryRaises) {
    TStringList list;
    EXPECT_THROW(list.LoadFromFile("/nonexistent/tolvik/Napisy.dat"), std::runtime_error);
    EXPECT_THROW(list.LoadFromFile(std::filesystem::temp_directory_path().string()), std::runtime_error);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { CaseFields{os}("bytes", c.bytes)("utf8", c.utf8); }

class TextDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextDecoding, KeepsUtf8ElseReadsWindows1250) { EXPECT_EQ(decode_8bit_text(GetParam().bytes), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    StringList, TextDecoding,
    ::testing::Values(DecodeCase{"Ascii", "Credits", "Credits"},
                      DecodeCase{"ValidUtf8", "B\xc5\x82\xc4\x85" "d", "B\xc5\x82\xc4\x85" "d"},
                      // "Błąd" in Windows-1250: 0xB3 is l-stroke, 0xB9 a-ogonek
                      DecodeCase{"Cp1250", "B\xb3\xb9" "d", "B\xc5\x82\xc4\x85" "d"},
                      DecodeCase{"EuroSign", "\x80", "\xe2\x82\xac"},
                      DecodeCase{"UndefinedByte", "\x81", "\xef\xbf\xbd"},
                      DecodeCase{"TruncatedUtf8", "a\xc5", "a\xc4\xb9"},
                      DecodeCase{"OverlongUtf8", "\xc0\xaf", "\xc5\x94\xc5\xbb"},
                      DecodeCase{"SurrogateUtf8", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
                      // The edges of each sequence length: the first and last code points kept,
                      // the overlong and out-of-range forms read as Windows-1250.
                      DecodeCase{"ThreeByteSmallest", "\xe0\xa0\x80", "\xe0\xa0\x80"},
                      DecodeCase{"ThreeByteOverlong", "\xe0\x9f\xbf", "\xc5\x95\xc5\xba\xc5\xbc"},
                      DecodeCase{"LastBeforeSurrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
                      DecodeCase{"FourByteSmallest", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
                      DecodeCase{"FourByteOverlong", "\xf0\x8f\xbf\xbf", "\xc4\x91\xc5\xb9\xc5\xbc\xc5\xbc"},
                      DecodeCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                      DecodeCase{"PastLastCodePoint", "\xf4\x90\x80\x80", "\xc3\xb4\xef\xbf\xbd\xe2\x82\xac\xe2\x82\xac"},
                      DecodeCase{"TruncatedFourByte", "\x61\xf0\x90\x80", "\x61\xc4\x91\xef\xbf\xbd\xe2\x82\xac"},
                      // Every byte after the second must continue the sequence too.
                      DecodeCase{"ThreeByteBadThird", "\xe2\x82" "A", "\xc3\xa2\xe2\x80\x9a" "A"},
                      DecodeCase{"FourByteBadFourth", "\xf0\x90\x80" "A", "\xc4\x91\xef\xbf\xbd\xe2\x82\xac" "A"},
                      DecodeCase{"LeadF5", "\xf5\x80\x80\x80", "\xc5\x91\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
                      // A long ASCII stretch, then one stray byte: the whole text is Windows-1250.
                      DecodeCase{"AsciiThenStrayByte", "abcdefghijklmnopq\xb3", "abcdefghijklmnopq\xc5\x82"}),
    [](const auto& info) { return std::string(info.param.name); });
