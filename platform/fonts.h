// Named fonts through fontconfig and FreeType, with a glyph cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    virtual const GlyphBitmap& glyph(char32_t code) = 0; // cached after the first call
    virtual std::string file() const = 0;   // the font file it resolved to
};

// The face for a name, size in points at 96 dpi, and weight; a missing name falls
// back to a similar installed face. Never fails while any font is installed.
FontFace& get_font(std::string_view name, int points, bool bold);

// Decode the next code point of UTF-8 text (invalid bytes give U+FFFD, one byte each).
char32_t next_code_point(std::string_view text, std::size_t& pos);
