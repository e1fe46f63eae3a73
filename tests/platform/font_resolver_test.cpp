#include "font_resolver.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

struct FreeType {
    FT_Library lib = nullptr;
    FreeType() { FT_Init_FreeType(&lib); }
    ~FreeType() { FT_Done_FreeType(lib); }
};

std::string base_name(const std::string& file) { return std::filesystem::path(file).filename().string(); }

const std::string kBundle = TOLVIK_BUNDLED_FONTS_DIR;

// Every name the show uses and one no system has: the bundled folder alone must give the
// very files the system's resolver picks here, or the two builds' captions would differ.
const char* const kNames[] = {"Verdana", "Courier New", "Times New Roman", "Fixedsys", "Tahoma",
                              "MS Sans Serif", "No Such Typeface 123"};

TEST(FontResolver, BundledFolderPicksWhatTheSystemPicks) {
    FreeType ft;
    auto system = make_system_font_resolver(ft.lib);
    auto bundled = make_folder_font_resolver(ft.lib, kBundle);
    for (const char* name : kNames)
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(name) + (bold ? " bold" : ""));
            ResolvedFont a = system->resolve(name, bold), b = bundled->resolve(name, bold);
            ASSERT_FALSE(b.file.empty());
            EXPECT_EQ(base_name(a.file), base_name(b.file));
            EXPECT_EQ(a.index, b.index);
            EXPECT_EQ(b.bold, bold);
        }
}

TEST(FontResolver, FolderPrefersTheAskedWeightAndKeepsBoldForSynthesis) {
    FreeType ft;
    auto bundled = make_folder_font_resolver(ft.lib, kBundle);
    struct Case {
        const char* name;
        bool bold;
        const char* file;
    };
    const Case cases[] = {
        {"verdana", false, "DejaVuSans.ttf"},          // a look-alike, names without regard to case
        {"Verdana", true, "DejaVuSans-Bold.ttf"},
        {"Tahoma", true, "tahomabd.ttf"},              // the genuine family's own bold face
        {"Fixedsys", true, "fixedsys.ttf"},            // no bold face: the regular one, emboldened later
        {"", false, "DejaVuSans.ttf"},                 // no name: the generic sans face
    };
    for (const Case& c : cases) {
        ResolvedFont r = bundled->resolve(c.name, c.bold);
        EXPECT_EQ(base_name(r.file), c.file) << c.name << (c.bold ? " bold" : "");
        EXPECT_EQ(r.bold, c.bold);
    }
}

TEST(FontResolver, EmptyOrMissingFolderFindsNothing) {
    FreeType ft;
    auto missing = make_folder_font_resolver(ft.lib, "/nonexistent/font/folder");
    EXPECT_TRUE(missing->resolve("Verdana", false).file.empty());
    // Adding a real folder later makes its faces available.
    EXPECT_GT(missing->add_dir(kBundle), 0);
    EXPECT_EQ(base_name(missing->resolve("Verdana", false).file), "DejaVuSans.ttf");
}

}  // namespace
