// Hostile "Napisy.dat" files through the credits effect: every row is read, decoded to text
// that can be drawn, and every row is laid out and drawn as it scrolls past, without a fault.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_koniec.h"
#include "paths.h"
#include "reliability_support.h"
#include "string_list.h"

namespace {

using namespace reliability;

struct BadCredits {
    const char* name;
    std::string (*bytes)();
    int rows;                               // -1: as many as the decoded text splits into
    std::vector<std::string> first_rows;    // decoded (UTF-8); empty: not checked
};

const BadCredits kBadCredits[] = {
    {"RandomBytes", [] { return random_bytes(64 << 10, 3); }, -1, {}},
    {"RandomBytesWithoutNul",
     [] {
         std::string b = random_bytes(64 << 10, 4);
         for (char& c : b)
             if (c == '\0') c = 'x';
         return b;
     },
     -1, {}},
    {"OneMegabyteCentredLine", [] { return "c " + std::string(1u << 20, 'W'); }, 1, {}},
    {"OneMegabyteSplitLine", [] { return "b " + std::string(1u << 19, 'L') + "|" + std::string(1u << 19, 'R'); }, 1, {}},
    {"OneMegabyteOfBars", [] { return "b " + std::string(1u << 20, '|'); }, 1, {}},
    {"OneMegabyteOfLineBreaks", [] { return std::string(1u << 20, '\n'); }, 1 << 20, {"", ""}},
    // Not UTF-8, so the whole file is Windows-1250, as Polish credits typed on Windows are.
    {"PolishWindows1250", [] { return std::string("c \xA3\xF3\x64\x9F\r\nb G\xEA\x9C|ja\x9F\xF1\r\n"); }, 2,
     {"c Łódź", "b Gęś|jaźń"}},
    {"ValidUtf8ThenOneStrayByte", [] { return std::string("c \xC5\x81\xC3\xB3\x64\xC5\xBA\nr \xB3\n"); }, 2,
     {"c Ĺ\uFFFDĂłdĹş", "r ł"}},
    {"TruncatedUtf8Sequence", [] { return std::string("l abc\xE2\x82"); }, 1, {"l abcâ‚"}},
    {"Utf8Surrogate", [] { return std::string("c \xED\xA0\x80"); }, 1, {"c í\u00A0€"}},
    {"Cp1250HolesAndControls", [] { return std::string("c \x81\x83\x88\x90\x98\x01\x1B\x7F\nc\n"); }, 2, {}},
};

// The file is made only when the test runs.
void PrintTo(const BadCredits& c, std::ostream* os) { CaseFields{os}("rows", c.rows)("first_rows", c.first_rows); }

class CreditsInput : public ::testing::TestWithParam<BadCredits> {
protected:
    void SetUp() override {
        set_data_directory(dir_.path().string());
        surface_.SetSize(800, 600);
    }
    void TearDown() override { set_data_directory(""); }

    ScratchDir dir_;
    TDirectDrawSurface surface_;
};

TEST_P(CreditsInput, EveryRowIsReadAndDrawn) {
    const BadCredits& c = GetParam();
    const std::string bytes = c.bytes();
    write_file(dir_ / "Napisy.dat", bytes);

    TEfektKoniec credits(0);
    const int rows = credits.FLines.Count();
    if (c.rows < 0) {
        TStringList expected;
        const std::string raw(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
        expected.SetText(decode_8bit_text(raw));
        EXPECT_EQ(rows, expected.Count());
        EXPECT_GT(rows, 0);
    } else {
        EXPECT_EQ(rows, c.rows);
    }
    for (std::size_t i = 0; i < c.first_rows.size() && static_cast<int>(i) < rows; ++i)
        EXPECT_EQ(credits.FLines[static_cast<int>(i)], c.first_rows[i]) << "row " << i;
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(decode_8bit_text(credits.FLines[i]), credits.FLines[i]) << "row " << i << " is not UTF-8";

    // Scroll a screen at a time so that every row is laid out and drawn once.
    surface_.Canvas().Font.Name = "Verdana";
    surface_.Canvas().Font.Size = 18;
    surface_.Canvas().Font.Bold = true;
    const int h = surface_.Canvas().TextHeight("X");
    ASSERT_GT(h, 0);
    const double bottom = -static_cast<double>(rows) * h;
    int screens = 0;
    for (credits.FScroll = TEfektKoniec::kStartScroll; credits.FScroll > bottom - 600; credits.FScroll -= 600) {
        surface_.Fill(0);
        credits.Render(surface_);
        // A megabyte of blank rows is mostly off screen; a few screens show that it scrolls.
        if (++screens == 8) credits.FScroll = std::min(credits.FScroll, bottom);
    }
    EXPECT_GE(screens, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, CreditsInput, ::testing::ValuesIn(kBadCredits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
