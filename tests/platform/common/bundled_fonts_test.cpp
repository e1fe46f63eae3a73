// The bundled font table's lookup, and the form the site carries the files in: WOFF made by
// scripts/ttf_to_woff.py, which FreeType must read as the fonts themselves.
#include "bundled_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include "fonts.h"

namespace {

namespace fs = std::filesystem;

// One lookup and its expected answer. The label becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct LookupCase {
    const char* label;
    const char* name;
    bool bold;
    const char* file;                       // null: none, the caller falls back to sans-serif
};

// GoogleTest finds this by argument-dependent lookup and calls it to show a case. A null file is
// spelled out, since a null char pointer must not be streamed.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << '"' << c.name << '"' << (c.bold ? " bold" : "") << " -> " << (c.file ? c.file : "none");
}

class BundledFontLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BundledFontLookup, FindsTheRowOfTheNameInAnyCaseAndItsWeight) {
    const char* file = bundled_font_file(GetParam().name, GetParam().bold);
    // The streamed name is evaluated only on failure, when the pointer is not null.
    if (!GetParam().file) {
        EXPECT_EQ(file, nullptr) << file;
    } else {
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file, GetParam().file);
    }
}

// The misses lie close to real rows: "Verdan" is one letter short, "Verdanas" one too long, and
// two others differ in a single end letter. Tahoma has a row but no regular file, so it gives
// null, while bold Fixedsys gets its only file.
INSTANTIATE_TEST_SUITE_P(Cases, BundledFontLookup,
                         ::testing::Values(LookupCase{"Regular", "Verdana", false, "DejaVuSans.ttf"},
                                           LookupCase{"AnyCase", "vERDANA", true, "DejaVuSans-Bold.ttf"},
                                           LookupCase{"TwoWords", "COURIER NEW", true, "LiberationMono-Bold.ttf"},
                                           LookupCase{"BoldOnly", "Tahoma", true, "tahomabd.ttf"},
                                           LookupCase{"WeightNeverAsked", "Tahoma", false, nullptr},
                                           LookupCase{"NoBoldFace", "Fixedsys", true, "fixedsys.ttf"},
                                           LookupCase{"Generic", "sans-serif", true, "DejaVuSans-Bold.ttf"},
                                           LookupCase{"Prefix", "Verdan", false, nullptr},
                                           LookupCase{"Longer", "Verdanas", false, nullptr},
                                           LookupCase{"FirstLetter", "Xerdana", false, nullptr},
                                           LookupCase{"LastLetter", "Verdanx", false, nullptr},
                                           LookupCase{"Empty", "", false, nullptr},
                                           LookupCase{"NotBundled", "MS Sans Serif", false, nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

// The name is a view: what follows it in the text it is cut from is not part of it.
TEST(BundledFontLookup, ReadsOnlyTheNamesOwnCharacters) {
    // The seven-character view is followed by a space, not a NUL. A lookup that read on to the
    // terminator would compare "Verdana Bold" and miss.
    const std::string_view text = "Verdana Bold";
    ASSERT_NE(bundled_font_file(text.substr(0, 7), false), nullptr);
    EXPECT_STREQ(bundled_font_file(text.substr(0, 7), false), "DejaVuSans.ttf");
    EXPECT_EQ(bundled_font_file(text, false), nullptr);
}

// A scratch folder for the converter's output.
class SiteFonts : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        dir_ = fs::temp_directory_path() / ("tolvik-woff-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        ASSERT_EQ(FT_Init_FreeType(&ft_), 0);
    }
    void TearDown() override {
        // Destroying the library also frees its faces, including those left open when a failed
        // ASSERT leaves a test early.
        FT_Done_FreeType(ft_);
        fs::remove_all(dir_);
    }
    // The converter's exit status for IN, writing OUT.
    static int convert(const fs::path& in, const fs::path& out) {
        // The source directory macro must be a string literal, as it is joined to its neighbours
        // at compile time. The quotes keep a path with spaces in one argument.
        const std::string command = "python3 '" TOLVIK_SOURCE_DIR "/scripts/ttf_to_woff.py' '" + in.string() + "' '" +
                                    out.string() + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code, so it is unpacked first. -1 stands
        // for a shell that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Every table of a face as FreeType reads it, by tag.
    static std::vector<std::pair<FT_ULong, std::string>> tables(FT_Face face) {
        std::vector<std::pair<FT_ULong, std::string>> out;
        FT_ULong count = 0;
        // With a null tag, FreeType returns the number of tables through the length argument.
        FT_Sfnt_Table_Info(face, 0, nullptr, &count);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_ULong tag = 0, length = 0;
            FT_Sfnt_Table_Info(face, i, &tag, &length);
            std::string bytes(length, '\0');
            // A table that fails to load becomes "?", so it differs from the same table read
            // properly from the other face.
            if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) bytes = "?";
            out.emplace_back(tag, bytes);
        }
        // Sorting by tag makes the comparison independent of the order in the font's directory.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    FT_Library ft_ = nullptr;
};

// Every bundled file, as fontconfig finds it here, comes back from its WOFF table for table,
// and the WOFF is smaller.
TEST_F(SiteFonts, WoffGivesFreeTypeEveryTableOfTheFont) {
    if (!fs::is_directory("/usr/share/wine/fonts")) GTEST_SKIP() << "Wine's fonts are not installed";
    std::set<std::string> done;
    for (const BundledFont& row : kBundledFonts)
        for (bool bold : {false, true}) {
            const char* name = bold ? row.bold : row.regular;
            // The null test must come first, because the set would build a std::string from the
            // pointer. Rows can share a file, as bold Verdana and bold sans-serif do, and each
            // file is converted once.
            if (!name || !done.insert(name).second) continue;
            SCOPED_TRACE(name);
            const fs::path ttf = get_font(row.name, 12, bold).file();
            // If fontconfig picked another file, the checks below would be about the wrong font.
            ASSERT_EQ(ttf.filename(), name);
            const fs::path woff = dir_ / (ttf.stem().string() + ".woff");
            ASSERT_EQ(convert(ttf, woff), 0);
            EXPECT_LT(fs::file_size(woff), fs::file_size(ttf));

            FT_Face original = nullptr, wrapped = nullptr;
            ASSERT_EQ(FT_New_Face(ft_, ttf.c_str(), 0, &original), 0);
            ASSERT_EQ(FT_New_Face(ft_, woff.c_str(), 0, &wrapped), 0);
            const auto want = tables(original);
            // Two empty lists would compare equal, so a minimum count is required first.
            EXPECT_GE(want.size(), 10u);
            EXPECT_TRUE(tables(wrapped) == want) << "a table differs or is missing";
            EXPECT_EQ(wrapped->num_glyphs, original->num_glyphs);
            EXPECT_EQ(wrapped->num_fixed_sizes, original->num_fixed_sizes);
            FT_Done_Face(wrapped);
            FT_Done_Face(original);
        }
    EXPECT_FALSE(done.empty());
}

// What the converter refuses: files that are not TrueType fonts, or whose tables are cut off.
TEST_F(SiteFonts, ConverterRefusesWhatIsNotAWholeTrueTypeFont) {
    if (!fs::is_regular_file("/usr/share/wine/fonts/fixedsys.ttf")) GTEST_SKIP() << "Wine's fonts are not installed";
    std::string font;
    {
        std::ifstream in("/usr/share/wine/fonts/fixedsys.ttf", std::ios::binary);
        font.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Bad {
        const char* what;
        std::string bytes;
    };
    // The signature cases replace only the first four bytes and keep the rest intact. Twelve bytes
    // are just the sfnt header, whose table count promises records that do not follow.
    const Bad cases[] = {
        {"empty", ""},
        {"CFF outlines", "OTTO" + font.substr(4)},
        {"a WOFF already", "wOFF" + font.substr(4)},
        {"cut short", font.substr(0, font.size() / 2)},
        {"directory only", font.substr(0, 12)},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = dir_ / "in.ttf", out = dir_ / "out.woff";
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the converter starts.
        std::ofstream(in, std::ios::binary) << c.bytes;
        // A file left by an earlier case would otherwise be taken for output of this one.
        fs::remove(out);
        // Exactly 1 is expected, so a shell that cannot find python3, which exits with 127, does
        // not pass as a refusal.
        EXPECT_EQ(convert(in, out), 1);
        EXPECT_FALSE(fs::exists(out));
    }
    // The control: the same font undamaged is accepted, so the refusals above come from the
    // changes made to it.
    const fs::path in = dir_ / "in.ttf";
    std::ofstream(in, std::ios::binary) << font;
    EXPECT_EQ(convert(in, dir_ / "out.woff"), 0);
}

}  // namespace
