// Which font file draws a face name and weight. Private to platform/: fonts.cpp opens and
// caches the faces; a finder only names files (fontconfig on Linux, a table in the browser).
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct FontFile {
    std::string path;                       // empty: nothing found
    int index = 0;                          // face within a collection
};

class FontFinder {
public:
    virtual ~FontFinder() = default;
    // The file for a name (the generic "sans-serif" included) and weight.
    virtual FontFile find(std::string_view name, bool bold) = 0;
    // Adds a folder's font files to those find chooses from; how many faces were added.
    virtual int add_dir(const std::string& dir) = 0;
};

std::unique_ptr<FontFinder> make_font_finder();
