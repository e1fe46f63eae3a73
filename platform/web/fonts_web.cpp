// Font files in the browser: no fontconfig there, so a fixed table names the bundled file for
// each face the show uses, and every other name gets the sans-serif row.
#include <emscripten.h>

#include <set>
#include <string>

#include "bundled_fonts.h"
#include "font_finder.h"

namespace {

// Where the page writes the bundled fonts before the show starts.
constexpr const char* kFontDir = "/fonts/";

bool same_name(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

class TableFinder final : public FontFinder {
public:
    FontFile find(std::string_view name, bool bold) override {
        for (const BundledFont& row : kBundledFonts)
            if (same_name(row.name, name)) return {std::string(kFontDir) + (bold ? row.bold : row.regular), 0};
        return {};  // the caller falls back to "sans-serif"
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
        for (const BundledFont& row : kBundledFonts) files.insert({row.regular, row.bold});
        std::string out;
        for (const std::string& f : files) out += f + "\n";
        return out;
    }();
    return list.c_str();
}
