// The font files the browser build carries (and the Windows build keeps beside the program),
// one row per face name the show asks for, with the files fontconfig picks for those names on
// Linux (DejaVu, Liberation and Wine's fonts), so that the builds draw the same glyphs. A
// weight the show never asks for has no file, so that neither carries a font nothing draws
// with. Native tests hold the table to fontconfig's choices and to the show's requests.
#pragma once

#include <string_view>

struct BundledFont {
    const char* name;                       // as the show asks for it (any case)
    const char* regular;                    // file names in the bundled fonts folder; null: the
    const char* bold;                       // show never asks for that weight. The regular file
                                            // again where there is no bold face.
};

inline constexpr BundledFont kBundledFonts[] = {
    {"Verdana", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {"Tahoma", nullptr, "tahomabd.ttf"},                      // the 3D caption, bold only
    {"Courier New", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"},
    {"Times New Roman", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf"},
    {"Fixedsys", "fixedsys.ttf", "fixedsys.ttf"},
    {"sans-serif", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},  // every other name
};

// The bundled file for a name (any case) and weight; null when the table has none, and the
// caller falls back to "sans-serif".
inline const char* bundled_font_file(std::string_view name, bool bold) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const BundledFont& row : kBundledFonts) {
        const std::string_view row_name(row.name);
        if (row_name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(row_name[i]) == lower(name[i]);
        if (same) return bold ? row.bold : row.regular;
    }
    return nullptr;
}
