#include "fonts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GASP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "font_finder.h"
#include "picture.h"

namespace {

constexpr int kMaxPixels = 1000;
constexpr int kMaxStrikeScale = 16;


// One exception type for the C libraries' error codes; get_font turns it into a fallback.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FtLibraryDeleter { void operator()(FT_Library p) const { FT_Done_FreeType(p); } };
struct FtFaceDeleter { void operator()(FT_Face p) const { FT_Done_Face(p); } };
using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;

// FT_Bitmap owner for conversions.
class FtBitmap {
public:
    explicit FtBitmap(FT_Library lib) : lib_(lib) { FT_Bitmap_Init(&bitmap_); }
    ~FtBitmap() { FT_Bitmap_Done(lib_, &bitmap_); }
    FtBitmap(const FtBitmap&) = delete;
    FtBitmap& operator=(const FtBitmap&) = delete;
    FT_Bitmap* get() { return &bitmap_; }
private:
    FT_Library lib_;
    FT_Bitmap bitmap_;
};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows font names compare without regard to case.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
    }
};

struct Resolved {
    std::string file;
    int index = 0;
    bool bold = false; // asked for; drawn synthetically when the file's face is not bold
};

struct StoredGlyph {
    GlyphBitmap bitmap;
    std::vector<std::uint8_t> pixels;
};

// Draws nothing; stands in when no font file can be opened at all.
class NullFace final : public FontFace {
public:
    explicit NullFace(int ppem) : ascent_((ppem * 4 + 2) / 5), descent_(ppem - ascent_) {
        empty_.advance = std::max(1, ppem / 2);
    }
    int ascent() const override { return ascent_; }
    int descent() const override { return descent_; }
    const GlyphBitmap& glyph(char32_t) override { return empty_; }
    std::string file() const override { return {}; }
    int em_pixels() const override { return ascent_ + descent_; }
    int scale() const override { return 1; }
    bool synthetic_bold() const override { return false; }
private:
    int ascent_, descent_;
    GlyphBitmap empty_;
};

// One FT_Face per size: outline faces are hinted at the asked pixel size, faces
// with bitmap strikes only are drawn from the nearest strike scaled by a whole factor.
class FtFontFace final : public FontFace {
public:
    FtFontFace(FT_Library lib, const Resolved& font, int ppem)
        : lib_(lib), file_(font.file) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib, font.file.c_str(), font.index, &face) != 0)
            throw FontError("cannot open font file " + font.file);
        face_.reset(face);
        // A font without a Unicode map opens with no map selected; a symbol font's is the one to use.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
        // Judged from the file itself: fontconfig's own synthetic-bold rule may or may not be configured.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        bool face_is_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                            (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
        synthetic_bold_ = font.bold && !face_is_bold;
        if (FT_IS_SCALABLE(face))
            set_outline_size(ppem);
        else if (face->num_fixed_sizes > 0)
            set_strike_size(ppem);
        else
            throw FontError("font file " + font.file + " has neither outlines nor bitmap strikes");
    }

    int ascent() const override { return ascent_; }
    int descent() const override { return descent_; }
    std::string file() const override { return file_; }
    int em_pixels() const override { return em_pixels_; }
    int scale() const override { return scale_; }
    bool synthetic_bold() const override { return synthetic_bold_; }

    const GlyphBitmap& glyph(char32_t code) override {
        if (code < latin_.size()) {
            std::unique_ptr<StoredGlyph>& stored = latin_[code];
            if (!stored) {
                stored = std::make_unique<StoredGlyph>();
                rasterise(glyph_index(code), *stored);
                stored->bitmap.coverage = stored->pixels.data();
            }
            return stored->bitmap;
        }
        // Keyed by glyph, not by character: the many characters a font lacks share its one
        // missing-glyph box. The least recently used glyph makes room once the cache is full.
        const FT_UInt index = glyph_index(code);
        auto it = by_index_.find(index);
        if (it != by_index_.end()) {
            age_.splice(age_.begin(), age_, it->second.age);
            return it->second.stored.bitmap;
        }
        if (by_index_.size() >= kGlyphCacheSize) {
            by_index_.erase(age_.back());
            age_.pop_back();
        }
        age_.push_front(index);
        CachedGlyph& cached = by_index_[index];
        cached.age = age_.begin();
        rasterise(index, cached.stored);
        cached.stored.bitmap.coverage = cached.stored.pixels.data();
        return cached.stored.bitmap;
    }
    std::size_t cached_glyphs() const override { return by_index_.size(); }

private:
    void set_outline_size(int ppem) {
        FT_Face face = face_.get();
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0)
            throw FontError("cannot size font " + file_ + " to " + std::to_string(ppem) + " pixels");
        em_pixels_ = ppem;
        // Cell metrics as GDI reports them: the OS/2 Windows ascent and descent, each
        // scaled to the em size and rounded to the nearest pixel (as Wine's GDI does).
        // Fonts without those values use FreeType's (already whole-pixel) ascender/descender.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            FT_Fixed y_scale = face->size->metrics.y_scale;
            ascent_ = static_cast<int>((FT_MulFix(os2->usWinAscent, y_scale) + 32) >> 6);
            descent_ = static_cast<int>((FT_MulFix(os2->usWinDescent, y_scale) + 32) >> 6);
        } else {
            ascent_ = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
            descent_ = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
        }
        // Smoothing follows the font's gasp table as Windows' standard smoothing does
        // (Tahoma and Liberation are crisp below ~16 px, DejaVu is always smooth);
        // fonts without one are crisp up to 12 px. Crisp glyphs also keep whole
        // pixels exactly in the font colour, which the point-cloud caption counts on.
        int gasp = FT_Get_Gasp(face, static_cast<FT_UInt>(ppem));
        bool smooth = gasp == FT_GASP_NO_TABLE ? ppem > 12 : (gasp & FT_GASP_DO_GRAY) != 0;
        load_flags_ = smooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
        render_mode_ = smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    }

    // Choose the strike and whole factor whose em size lies nearest the asked one
    // (the smaller on a tie), as GDI scales raster fonts.
    void set_strike_size(int ppem) {
        FT_Face face = face_.get();
        int best_strike = 0, best_scale = 1, best_error = -1, best_size = 0;
        for (int s = 0; s < face->num_fixed_sizes; ++s) {
            const FT_Bitmap_Size& size = face->available_sizes[s];
            int strike_px = size.y_ppem > 0 ? static_cast<int>((size.y_ppem + 32) >> 6) : size.height;
            if (strike_px <= 0) continue;
            for (int k = 1; k <= kMaxStrikeScale; ++k) {
                int error = std::abs(strike_px * k - ppem);
                if (best_error < 0 || error < best_error || (error == best_error && strike_px * k < best_size)) {
                    best_strike = s, best_scale = k, best_error = error, best_size = strike_px * k;
                }
            }
        }
        if (best_error < 0 || FT_Select_Size(face, best_strike) != 0)
            throw FontError("cannot select a bitmap strike of font " + file_);
        scale_ = best_scale;
        em_pixels_ = best_size;
        ascent_ = static_cast<int>((face->size->metrics.ascender + 32) >> 6) * scale_;
        descent_ = static_cast<int>((-face->size->metrics.descender + 32) >> 6) * scale_;
        load_flags_ = FT_LOAD_DEFAULT;
        render_mode_ = FT_RENDER_MODE_MONO;
    }

    FT_UInt glyph_index(char32_t code) const {
        FT_Face face = face_.get();
        FT_UInt index = FT_Get_Char_Index(face, code); // 0, the missing-glyph box, when absent
        // Symbol fonts keep their 8-bit codes at U+F000 + code, as Windows maps them.
        if (index == 0 && code < 0x100 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL)
            index = FT_Get_Char_Index(face, 0xF000 + code);
        return index;
    }

    void rasterise(FT_UInt index, StoredGlyph& out) {
        FT_Face face = face_.get();
        if (FT_Load_Glyph(face, index, load_flags_) != 0 && (index == 0 || FT_Load_Glyph(face, 0, load_flags_) != 0))
            return; // an empty glyph with no advance
        FT_GlyphSlot slot = face->glyph;
        int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        bool smear = false;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (synthetic_bold_) {
                FT_GlyphSlot_Embolden(slot);
                // GDI's simulated bold is at least one pixel wider.
                advance = std::max(advance + 1, static_cast<int>((slot->advance.x + 32) >> 6));
            }
            if (FT_Render_Glyph(slot, render_mode_) != 0) {
                out.bitmap.advance = advance * scale_;
                return;
            }
        } else if (synthetic_bold_) {
            smear = true; // bitmap glyphs get the classic overstrike one pixel to the right
            advance += 1;
        }

        FtBitmap gray(lib_);
        if (FT_Bitmap_Convert(lib_, &slot->bitmap, gray.get(), 1) != 0) {
            out.bitmap.advance = advance * scale_;
            return;
        }
        const FT_Bitmap& b = *gray.get();
        int src_w = static_cast<int>(b.width), src_h = static_cast<int>(b.rows);
        int levels = std::max(2, static_cast<int>(b.num_grays));
        int w = src_w + (smear && src_w > 0 ? 1 : 0);

        // Coverage at strike resolution, 0..255.
        std::vector<std::uint8_t> cov(static_cast<std::size_t>(w) * src_h, 0);
        for (int y = 0; y < src_h; ++y) {
            const unsigned char* src = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
            std::uint8_t* dst = cov.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < src_w; ++x) dst[x] = static_cast<std::uint8_t>(src[x] * 255 / (levels - 1));
            if (smear)
                for (int x = w - 1; x > 0; --x) dst[x] = std::max(dst[x], dst[x - 1]);
        }

        int k = scale_;
        out.bitmap.left = slot->bitmap_left * k;
        out.bitmap.top = slot->bitmap_top * k;
        out.bitmap.width = w * k;
        out.bitmap.rows = src_h * k;
        out.bitmap.advance = advance * k;
        if (k == 1) {
            out.pixels = std::move(cov);
            return;
        }
        out.pixels.resize(static_cast<std::size_t>(out.bitmap.width) * out.bitmap.rows);
        for (int y = 0; y < out.bitmap.rows; ++y) {
            const std::uint8_t* src = cov.data() + static_cast<std::size_t>(y / k) * w;
            std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.bitmap.width;
            for (int x = 0; x < out.bitmap.width; ++x) dst[x] = src[x / k];
        }
    }

    FT_Library lib_;
    FtFacePtr face_;
    std::string file_;
    bool synthetic_bold_ = false;
    int ascent_ = 0, descent_ = 0, em_pixels_ = 0, scale_ = 1;
    FT_Int32 load_flags_ = FT_LOAD_DEFAULT;
    FT_Render_Mode render_mode_ = FT_RENDER_MODE_NORMAL;
    struct CachedGlyph {
        StoredGlyph stored;
        std::list<FT_UInt>::iterator age;
    };
    std::unordered_map<FT_UInt, CachedGlyph> by_index_;
    std::list<FT_UInt> age_;                // most recently used first
    std::array<std::unique_ptr<StoredGlyph>, 256> latin_{}; // direct index for the common case, never evicted
};

// Owns FreeType, the finder of font files and every face made.
class FontLibrary {
public:
    static FontLibrary& instance() {
        static FontLibrary library;
        return library;
    }

    FontFace& get(std::string_view name, int ppem, bool bold) {
        // Callers ask for the same font many times in a row.
        if (last_face_ && last_ppem_ == ppem && last_bold_ == bold && last_name_ == name) return *last_face_;
        auto it = by_name_.find(std::make_tuple(name, ppem, bold));
        FontFace* face = it != by_name_.end() ? it->second : &make(name, ppem, bold);
        last_name_.assign(name);
        last_ppem_ = ppem;
        last_bold_ = bold;
        last_face_ = face;
        return *face;
    }

    int add_dir(const std::string& dir) {
        const int added = finder_->add_dir(dir);
        if (added > 0) {
            by_name_.clear();
            resolved_.clear();
            last_face_ = nullptr;
        }
        return added;
    }

private:
    using NameKey = std::tuple<std::string, int, bool>;
    struct NameKeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            NoCaseLess less;
            std::string_view an = std::get<0>(a), bn = std::get<0>(b);
            if (less(an, bn)) return true;
            if (less(bn, an)) return false;
            return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
        }
    };
    using FileKey = std::tuple<std::string, int, int, bool>; // file, face index, ppem, bold asked
    // Exact names: the finder may treat case differently from the Windows rule above.
    struct ResolvedKeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return std::tuple<std::string_view, bool>(std::get<0>(a), std::get<1>(a)) <
                   std::tuple<std::string_view, bool>(std::get<0>(b), std::get<1>(b));
        }
    };

    FontLibrary() {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) == 0) ft_.reset(lib);
    }

    FontFace& make(std::string_view name, int ppem, bool bold) {
        FontFace* face = nullptr;
        // The asked name first, then the generic sans face, then a face that draws nothing.
        for (std::string_view candidate : {name, std::string_view("sans-serif")}) {
            const Resolved& font = resolved(candidate, bold);
            if (font.file.empty()) continue;
            if ((face = open(font, ppem))) break;
        }
        if (!face) face = &null_face(ppem);
        by_name_.emplace(NameKey(std::string(name), ppem, bold), face);
        return *face;
    }

    FontFace* open(const Resolved& font, int ppem) {
        FileKey key(font.file, font.index, ppem, font.bold);
        auto it = by_file_.find(key);
        if (it != by_file_.end()) return it->second.get();
        if (!ft_) return nullptr;
        try {
            auto face = std::make_unique<FtFontFace>(ft_.get(), font, ppem);
            return by_file_.emplace(key, std::move(face)).first->second.get();
        } catch (const FontError&) {
            return nullptr;
        }
    }

    FontFace& null_face(int ppem) {
        auto& face = null_faces_[ppem];
        if (!face) face = std::make_unique<NullFace>(ppem);
        return *face;
    }

    // The match depends on name and weight only: a caption in thirty sizes asks the finder once.
    const Resolved& resolved(std::string_view name, bool bold) {
        auto it = resolved_.find(std::make_tuple(name, bold));
        if (it == resolved_.end())
            it = resolved_.emplace(std::make_tuple(std::string(name), bold), resolve(name, bold)).first;
        return it->second;
    }

    Resolved resolve(std::string_view name, bool bold) {
        FontFile found = finder_->find(name, bold);
        return Resolved{std::move(found.path), found.index, bold};
    }

    // Declared first so the faces below are closed before FreeType is.
    FtLibraryPtr ft_;
    std::unique_ptr<FontFinder> finder_ = make_font_finder();
    std::map<FileKey, std::unique_ptr<FontFace>> by_file_;
    std::map<int, std::unique_ptr<FontFace>> null_faces_;
    std::map<NameKey, FontFace*, NameKeyLess> by_name_;
    std::map<std::tuple<std::string, bool>, Resolved, ResolvedKeyLess> resolved_;
    std::string last_name_;
    int last_ppem_ = 0;
    bool last_bold_ = false;
    FontFace* last_face_ = nullptr;
};

// dst + (src - dst) * a / 255 per channel, rounded.
inline TColor mix(TColor dst, TColor src, unsigned a) {
    unsigned na = 255 - a;
    auto channel = [&](unsigned d, unsigned s) { return (s * a + d * na + 127) / 255; };
    return RGB(channel(R(dst), R(src)), channel(G(dst), G(src)), channel(B(dst), B(src)));
}

template <class Format>
void blend_glyph(Picture& target, const GlyphBitmap& g, int pen_x, int baseline_y, TColor color,
                 typename Format::Pixel solid) {
    long long gx = static_cast<long long>(pen_x) + g.left, gy = static_cast<long long>(baseline_y) - g.top;
    long long c0 = std::max(0LL, -gx), c1 = std::min<long long>(g.width, target.width() - gx);
    long long r0 = std::max(0LL, -gy), r1 = std::min<long long>(g.rows, target.height() - gy);
    if (c0 >= c1 || r0 >= r1) return;
    for (long long r = r0; r < r1; ++r) {
        const std::uint8_t* cov = g.coverage + r * g.width;
        auto* dst = reinterpret_cast<typename Format::Pixel*>(target.row(static_cast<int>(gy + r))) + gx;
        for (long long c = c0; c < c1; ++c) {
            unsigned a = cov[c];
            if (a == 0) continue;
            if (a == 255)
                dst[c] = solid;
            else
                dst[c] = Format::pack(mix(Format::unpack(dst[c]), color, a));
        }
    }
}

// More than any pixel channel has steps (255), so a glyph blended this often on one spot is settled.
constexpr int kSettledRepeats = 256;

// How many whole copies of the `unit` bytes just before `pos` follow from `pos` on. A long run
// of one mark is compared a block at a time (each byte with the one a unit before it), so that
// megabytes of it cost a fraction of a millisecond in every frame that draws it.
std::size_t repeated_units(std::string_view text, std::size_t pos, std::size_t unit) {
    constexpr std::size_t kBlock = 4096;
    std::size_t end = pos;
    while (text.size() - end >= kBlock && std::memcmp(text.data() + end, text.data() + end - unit, kBlock) == 0)
        end += kBlock;
    while (end < text.size() && text[end] == text[end - unit]) ++end;
    return (end - pos) / unit;
}

template <class Format>
void draw_run(Picture& target, FontFace& face, int x, int baseline_y, std::string_view text, TColor color) {
    auto solid = static_cast<typename Format::Pixel>(Format::pack(color));
    long long pen = x;
    const GlyphBitmap* last = nullptr;
    int repeats = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code = next_code_point(text, pos);
        const GlyphBitmap& g = face.glyph(code);
        // Advances never go backwards, so once a glyph starts far right of the picture, all the rest do.
        if (pen + std::min(g.left, 0) >= target.width()) break;
        repeats = &g == last && g.advance == 0 ? repeats + 1 : 1;
        last = &g;
        if (repeats == kSettledRepeats && (code != 0xFFFD || pos - start == 3)) {
            // Every blend moves a pixel toward the colour and stops once there, so the same glyph on
            // the same spot this often has settled every pixel: the rest of the run changes nothing.
            pos += repeated_units(text, pos, pos - start) * (pos - start);
            continue;
        }
        if (g.width > 0) blend_glyph<Format>(target, g, static_cast<int>(pen), baseline_y, color, solid);
        pen += g.advance;
    }
}

} // namespace

int points_to_pixels(int points) {
    long long p = points < 0 ? -static_cast<long long>(points) : points;
    long long px = (p * 96 + 36) / 72; // MulDiv rounds halves away from zero
    return static_cast<int>(std::clamp<long long>(px, 1, kMaxPixels));
}

namespace {
FontRequestHook& request_hook() {
    static FontRequestHook hook;
    return hook;
}
}  // namespace

void set_font_request_hook(FontRequestHook hook) { request_hook() = std::move(hook); }

FontFace& get_font(std::string_view name, int points, bool bold) {
    if (const FontRequestHook& hook = request_hook()) hook(name, bold);
    return FontLibrary::instance().get(name, points_to_pixels(points), bold);
}

int add_font_dir(const std::string& dir) { return FontLibrary::instance().add_dir(dir); }

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    constexpr char32_t kReplacement = 0xFFFD;
    if (pos >= text.size()) return kReplacement;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length;
    char32_t code;
    unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte (no overlongs, surrogates or > U+10FFFF)
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned b = byte(pos + i);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
            ++pos;
            return kReplacement;
        }
        code = (code << 6) | (b & 0x3F);
    }
    pos += length;
    return code;
}

int text_width(FontFace& face, std::string_view text) {
    long long width = 0;
    for (std::size_t pos = 0; pos < text.size();) width += face.glyph(next_code_point(text, pos)).advance;
    return static_cast<int>(std::min<long long>(width, std::numeric_limits<int>::max()));
}

void draw_text(Picture& target, FontFace& face, int x, int baseline_y, std::string_view text, TColor color) {
    if (target.format() == PixelFormat::Rgb565)
        draw_run<Rgb565>(target, face, x, baseline_y, text, color);
    else
        draw_run<Xrgb8888>(target, face, x, baseline_y, text, color);
}

void draw_glyph(Picture& target, const GlyphBitmap& glyph, int pen_x, int baseline_y, TColor color) {
    if (target.format() == PixelFormat::Rgb565)
        blend_glyph<Rgb565>(target, glyph, pen_x, baseline_y, color, Rgb565::pack(color));
    else
        blend_glyph<Xrgb8888>(target, glyph, pen_x, baseline_y, color, Xrgb8888::pack(color));
}
