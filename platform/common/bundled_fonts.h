// The font files the browser build carries, one row per face name the show asks for, with the
// files fontconfig picks for those names on Linux (DejaVu, Liberation and Wine's fonts), so that
// both builds draw the same glyphs. A native test holds the table to fontconfig's choices.
#pragma once

struct BundledFont {
    const char* name;                       // as the show asks for it (any case)
    const char* regular;                    // file names in the bundled fonts folder
    const char* bold;                       // the regular file again where there is no bold face
};

inline constexpr BundledFont kBundledFonts[] = {
    {"Verdana", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {"Tahoma", "tahoma.ttf", "tahomabd.ttf"},
    {"Courier New", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"},
    {"Times New Roman", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf"},
    {"MS Sans Serif", "ms_sans_serif.ttf", "ms_sans_serif.ttf"},
    {"Fixedsys", "fixedsys.ttf", "fixedsys.ttf"},
    {"sans-serif", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},  // every other name
};
