// Named fonts drawn with FreeType, with a glyph cache. Each system finds the files its own way
// (fontconfig on Linux, the fonts folder on Windows, files bundled with the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "basics.h"

class Picture;

// The glyph cache's ceiling per face (past the first 256 characters, which are always kept):
// far more than a screen of text needs, and a limit for text that runs through all of Unicode.
inline constexpr std::size_t kGlyphCacheSize = 4096;

struct GlyphBitmap {
    int left = 0, top = 0;                  // offset of the bitmap from the pen at the baseline (top: rows above it)
    int width = 0, rows = 0;
    int advance = 0;                        // pixels
    const std::uint8_t* coverage = nullptr; // rows x width, 0..255
};

// One face at one pixel size and weight. Faces live for the program's run.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual int ascent() const = 0;         // pixels above the baseline (Windows ascent)
    virtual int descent() const = 0;        // pixels below it
    int height() const { return ascent() + descent(); }
    // Cached: the reference holds at least until thousands of other glyphs have been asked for.
    virtual const GlyphBitmap& glyph(char32_t code) = 0;
    // Glyphs held for characters past the first 256; never more than kGlyphCacheSize.
    virtual std::size_t cached_glyphs() const { return 0; }
    virtual std::string file() const = 0;   // the font file it resolved to
    virtual int em_pixels() const = 0;      // em size drawn: the asked size, or strike x scale for bitmap fonts
    virtual int scale() const = 0;          // whole-number upscale of a bitmap strike; 1 for outline fonts
    virtual bool synthetic_bold() const = 0; // bold asked for a family without a bold face
};

// Fonts
// The face for a name (case-insensitive), size in points at 96 dpi, and weight; a
// missing name falls back to a similar installed face (sans for unknown names).
// Never fails: without any usable font file it gives a face that draws nothing.
FontFace& get_font(std::string_view name, int points, bool bold);
// Tests: sees the name and weight of every get_font call; an empty function stops it.
using FontRequestHook = std::function<void(std::string_view name, bool bold)>;
void set_font_request_hook(FontRequestHook hook);
// Em size in pixels for a size in points at 96 dpi, rounded half up (8 -> 11), 1..1000.
int points_to_pixels(int points);
// Let get_font also find the font files (.ttf, .otf, .ttc) of a folder, bitmap-only
// ones included. Returns how many faces were added (0 for a missing folder).
int add_font_dir(const std::string& dir);

// Text
// Decode the next code point of UTF-8 text (invalid bytes give U+FFFD, one byte each).
// pos must lie before the end; it moves past what was read.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// Sum of the glyph advances of UTF-8 text, pixels (no kerning, as GDI's TextOut).
int text_width(FontFace& face, std::string_view text);
// Blend UTF-8 text onto a picture, pen starting at (x, baseline_y); clipped.
// Coverage blends toward the colour; fully covered pixels get exactly the colour.
void draw_text(Picture& target, FontFace& face, int x, int baseline_y, std::string_view text, TColor color);
// The same for one glyph, pen at (pen_x, baseline_y).
void draw_glyph(Picture& target, const GlyphBitmap& glyph, int pen_x, int baseline_y, TColor color);
