// Canvas text against FreeType rasterising every glyph on every call, both blending
// the same way onto the show's 800 x 600 RGB565 back surface.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "canvas.h"
#include "fonts.h"
#include "picture.h"

namespace {

// The font field points at a string literal from the static table in make_captions, so a Caption
// can be copied freely and never owns or frees that name.
struct Caption {
    std::string text;
    const char* font;
    int points;
    int x, y;
    TColor color;
};

// Thirty captions of six or seven letters at 2i + 20 points in the four caption fonts.
std::vector<Caption> make_captions() {
    static const std::array<const char*, 4> fonts = {"Fixedsys", "Courier New", "Times New Roman", "Verdana"};
    std::vector<Caption> out;
    std::uint32_t seed = 12345;
    // Steps a 32-bit congruential generator, whose product wraps modulo 2^32, then scales the
    // state to 0..n-1 by keeping the high half of seed * n. From 12345 the first state is
    // 1655067934, and next(2) gives 0, so the first caption has six letters. The fixed seed gives
    // both caption benchmarks the same texts, fonts and positions.
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
    };
    for (int i = 0; i < 30; ++i) {
        Caption c;
        int length = 6 + static_cast<int>(next(2));
        for (int k = 0; k < length; ++k) c.text += static_cast<char>((k == 0 ? 'A' : 'a') + next(26));
        c.font = fonts[next(4)];
        c.points = 2 * i + 20;
        c.x = static_cast<int>(next(700));
        c.y = static_cast<int>(next(520));
        c.color = RGB(128 + next(128), 128 + next(128), 128 + next(128));
        out.push_back(c);
    }
    return out;
}

void BM_TextOurs(benchmark::State& state) {
    const auto captions = make_captions();
    Picture screen(PixelFormat::Rgb565);
    screen.resize(800, 600);
    TCanvas canvas(screen);
    // A clear brush keeps TextOut from filling a box behind the letters, work that the FreeType
    // loop has no counterpart for.
    canvas.Brush.SetStyle(bsClear);
    for (auto _ : state) {
        for (const Caption& c : captions) {
            // Set inside the timed loop, so that choosing the font counts here just as selecting
            // the size does in BM_TextFreeType.
            canvas.Font.Name = c.font;
            canvas.Font.Size = c.points;
            canvas.Font.Color = c.color;
            canvas.TextOut(c.x, c.y, c.text);
        }
        benchmark::DoNotOptimize(screen.data());
    }
    // One item is one caption, here and in BM_TextFreeType, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(captions.size()));
}
BENCHMARK(BM_TextOurs)->Name("peer/text/ours");

// FT_Library and FT_Face are themselves pointer types, so the unique_ptrs below take the pointee
// type and these deleters call FreeType's own release functions.
struct FtLibraryDeleter { void operator()(FT_Library p) const { FT_Done_FreeType(p); } };
struct FtFaceDeleter { void operator()(FT_Face p) const { FT_Done_Face(p); } };

// The same files our fonts resolve to, sized and rendered by FreeType on every call.
void BM_TextFreeType(benchmark::State& state) {
    const auto captions = make_captions();
    Picture screen(PixelFormat::Rgb565);
    screen.resize(800, 600);
    FT_Library raw_lib = nullptr;
    if (FT_Init_FreeType(&raw_lib) != 0) {
        state.SkipWithError("FreeType failed to start");
        return;
    }
    // Declared before faces, so it is destroyed after them: FT_Done_FreeType also frees the faces
    // still open, and closing a face after that would free it twice.
    std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter> lib(raw_lib);
    std::map<std::string, std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>> faces;
    std::vector<FT_Face> face_of;
    // Opening the font files happens before timing starts. Captions whose fonts resolve to one
    // file share a face, so face_of holds borrowed pointers that stay valid as long as the map
    // does.
    for (const Caption& c : captions) {
        std::string file = get_font(c.font, c.points, false).file();
        auto& face = faces[file];
        if (!face) {
            FT_Face f = nullptr;
            if (FT_New_Face(lib.get(), file.c_str(), 0, &f) != 0) {
                state.SkipWithError(("cannot open " + file).c_str());
                return;
            }
            face.reset(f);
        }
        face_of.push_back(face.get());
    }
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    std::vector<std::uint8_t> rows;
    for (auto _ : state) {
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const Caption& c = captions[i];
            // A shared face keeps the size last set on it, so the size has to be chosen again for
            // each caption.
            FT_Face face = face_of[i];
            // A bitmap-only face is drawn from its strike unscaled: less work than ours.
            if (FT_IS_SCALABLE(face))
                FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(points_to_pixels(c.points)));
            else
                FT_Select_Size(face, 0);
            // FreeType metrics are in 1/64 pixel: an ascender of 1216 puts the baseline 19 pixels
            // below the caption's top.
            int baseline = c.y + static_cast<int>(face->size->metrics.ascender >> 6);
            int pen = c.x;
            for (std::size_t pos = 0; pos < c.text.size();) {
                char32_t code = next_code_point(c.text, pos);
                // The loop header has no increment; next_code_point has already moved pos on, so a
                // glyph that fails to load is skipped without moving the pen.
                if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
                FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap* bitmap = &slot->bitmap;
                int levels = 256;
                if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
                    // Expands other pixel modes to one byte per pixel with unpadded rows. A
                    // monochrome strike yields two levels, 0 and 1, which the scaling below turns
                    // into 0 and 255.
                    FT_Bitmap_Convert(lib.get(), bitmap, &gray, 1);
                    bitmap = &gray;
                    levels = gray.num_grays;
                }
                GlyphBitmap g;
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int>(bitmap->width);
                g.rows = static_cast<int>(bitmap->rows);
                // Adding 32 rounds the 1/64-pixel advance to the nearest pixel: 620 becomes 10 and
                // 600 becomes 9.
                g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
                // Tightly packed rows with 256 levels are used in place. That buffer belongs to
                // the glyph slot and lasts only until the next FT_Load_Char, so the glyph is drawn
                // before the loop goes on.
                if (bitmap->pitch == g.width && levels == 256) {
                    g.coverage = bitmap->buffer;
                } else {
                    rows.resize(static_cast<std::size_t>(g.width) * g.rows);
                    for (int y = 0; y < g.rows; ++y)
                        for (int x = 0; x < g.width; ++x)
                            rows[y * g.width + x] = static_cast<std::uint8_t>(
                                bitmap->buffer[y * bitmap->pitch + x] * 255 / (levels - 1));
                    g.coverage = rows.data();
                }
                draw_glyph(screen, g, pen, baseline, c.color);
                pen += g.advance;
            }
        }
        benchmark::DoNotOptimize(screen.data());
    }
    // gray keeps its buffer from glyph to glyph and is released once, while the library is still
    // alive.
    FT_Bitmap_Done(lib.get(), &gray);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(captions.size()));
}
BENCHMARK(BM_TextFreeType)->Name("peer/text/freetype");

// The falling columns' load: a few hundred single characters of one small font.
void BM_TextSingleCharacters(benchmark::State& state) {
    Picture screen(PixelFormat::Rgb565);
    screen.resize(800, 600);
    TCanvas canvas(screen);
    canvas.Brush.SetStyle(bsClear);
    canvas.Font.Name = "Courier New";
    canvas.Font.Size = 9;
    const int h = canvas.TextHeight("X");
    for (auto _ : state) {
        for (int column = 0; column < 60; ++column) {
            // Green runs from 128 to 246 over the 60 columns, so it stays within a byte and the
            // colour changes once per column, not per character.
            canvas.Font.Color = RGB(0, 128 + column * 2, 0);
            for (int row = 0; row < 7; ++row) {
                char letter[2] = {static_cast<char>('a' + (column + row) % 26), 0};
                canvas.TextOut(column * 13, 40 + column * 7 + row * h, letter);
            }
        }
        benchmark::DoNotOptimize(screen.data());
    }
    // Each iteration draws 60 columns of 7 letters, 420 items.
    state.SetItemsProcessed(state.iterations() * 60 * 7);
}
BENCHMARK(BM_TextSingleCharacters)->Name("text/single_characters");

} // namespace
