// Font files in the browser: no fontconfig there, so a fixed table names the bundled file for
// each face the show uses, and every other name gets the sans-serif row. The site carries each
// file as WOFF (web/CMakeLists.txt): the same tables, compressed, which FreeType reads as the
// .ttf itself.
#include <emscripten.h>

#include <set>
#include <string>

#include "bundled_fonts.h"
#include "font_finder.h"

namespace {

// Where the page writes the bundled fonts before the show starts.
constexpr const char* kFontDir = "/fonts/";

std::string site_name(std::string_view ttf) {
    return std::string(ttf.substr(0, ttf.rfind('.'))) + ".woff";
}

class TableFinder final : public FontFinder {
public:
    FontFile find(std::string_view name, bool bold) override {
        const char* file = bundled_font_file(name, bold);
        if (!file) return {};  // the caller falls back to "sans-serif"
        return {kFontDir + site_name(file), 0};
    }
    // The page has no font folders of its own to offer.
    int add_dir(const std::string&) override { return 0; }
};

}  // namespace

std::unique_ptr<FontFinder> make_font_finder() { return std::make_unique<TableFinder>(); }

// For the page: the files to fetch into the fonts folder, one per line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_font_files() {
    static const std::string list = [] {
        std::set<std::string> files;
        for (const BundledFont& row : kBundledFonts)
            for (const char* file : {row.regular, row.bold})
                if (file) files.insert(site_name(file));
        std::string out;
        for (const std::string& f : files) out += f + "\n";
        return out;
    }();
    return list.c_str();
}
