/*
 * Stores pixels in one unpadded byte vector, and the accessors read it as 16-bit or 32-bit values
 * according to format_. resize replaces the vector and both dimensions together, and the bounds
 * checks, fills and clipping here rely on the three agreeing. Single-pixel access converts between
 * colours and raw values, whereas fill_raw and copy_from stay with raw pixels. copy_from clips the
 * request first and then hands it to the copy_rows instance for the two formats, which does no
 * bounds checks.
 */
#include "picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

void Picture::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Row offsets are computed in int (pitch), so sizes stay far below what would overflow them.
    if (width > kMaxSide || height > kMaxSide || std::int64_t{width} * height > kMaxPixels)
        throw std::length_error("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is larger than supported");
    // Allocate before touching the old state, so a failure leaves the picture as it was.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * bytes_per_pixel(), 0);
    // Swapping cannot throw, so the buffer and the sizes below change as a unit; the old pixels
    // are freed on return.
    bytes_.swap(bytes);
    width_ = width;
    height_ = height;
}

std::uint32_t Picture::pack(TColor c) const {
    return format_ == PixelFormat::Rgb565 ? Rgb565::pack(c) : Xrgb8888::pack(c);
}

TColor Picture::unpack(std::uint32_t raw) const {
    return format_ == PixelFormat::Rgb565 ? Rgb565::unpack(static_cast<std::uint16_t>(raw)) : Xrgb8888::unpack(raw);
}

// The 0 returned outside the picture equals black, so a caller can't tell the two apart.
TColor Picture::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    if (format_ == PixelFormat::Rgb565) {
        std::uint16_t p;
        std::memcpy(&p, row(y) + 2 * x, 2);
        return Rgb565::unpack(p);
    }
    std::uint32_t p;
    std::memcpy(&p, row(y) + 4 * x, 4);
    return Xrgb8888::unpack(p);
}

void Picture::set_pixel(int x, int y, TColor c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (format_ == PixelFormat::Rgb565) {
        std::uint16_t p = Rgb565::pack(c);
        std::memcpy(row(y) + 2 * x, &p, 2);
    } else {
        std::uint32_t p = Xrgb8888::pack(c);
        std::memcpy(row(y) + 4 * x, &p, 4);
    }
}

void Picture::fill_raw(std::uint32_t raw) {
    if (bytes_.empty()) return;
    if (format_ == PixelFormat::Rgb565) {
        auto* p = reinterpret_cast<std::uint16_t*>(bytes_.data());
        // A 16-bit picture keeps only the low half of raw: 0x12345678 fills with 0x5678.
        std::fill(p, p + static_cast<std::size_t>(width_) * height_, static_cast<std::uint16_t>(raw));
    } else {
        auto* p = reinterpret_cast<std::uint32_t*>(bytes_.data());
        std::fill(p, p + static_cast<std::size_t>(width_) * height_, raw);
    }
}

namespace {

// Needs a rectangle already clipped to both pictures, and To and From matching their real formats.
// skip_zero tests the raw source value before conversion, so a 32-bit 0x00000007 is still written,
// although it becomes 0 in 16 bits.
template <class To, class From>
void copy_rows(Picture& dst, int x, int y, const Picture& src, int sx, int sy, int w, int h, bool skip_zero) {
    using DstPx = typename To::Pixel;
    using SrcPx = typename From::Pixel;
    // Within one picture an overlapping copy downwards must run bottom-up, and one to the right
    // along the same rows right to left.
    const bool same = static_cast<const void*>(&dst) == static_cast<const void*>(&src);
    // Moving three rows from 0 to 1 visits r = 2, 1, 0, so row 2 is read before row 1 is copied
    // over it.
    const bool bottom_up = same && y > sy;
    const bool right_to_left = same && y == sy && x > sx;
    for (int i = 0; i < h; ++i) {
        const int r = bottom_up ? h - 1 - i : i;
        DstPx* d = dst.row_as<To>(y + r) + x;
        const SrcPx* s = src.row_as<From>(sy + r) + sx;
        // Only this loop needs the reversed direction: memmove copes with overlap itself, and the
        // converting loop never sees one picture as both source and target, since that has a
        // single format.
        if (skip_zero && right_to_left) {
            for (int c = w - 1; c >= 0; --c)
                if (s[c] != 0) d[c] = convert_pixel<To, From>(s[c]);
        } else if (skip_zero) {
            for (int c = 0; c < w; ++c)
                if (s[c] != 0) d[c] = convert_pixel<To, From>(s[c]);
        } else if constexpr (std::is_same_v<To, From>) {
            std::memmove(d, s, static_cast<std::size_t>(w) * sizeof(DstPx));
        } else {
            for (int c = 0; c < w; ++c) d[c] = convert_pixel<To, From>(s[c]);
        }
    }
}

} // namespace

void Picture::copy_from(int x, int y, const Picture& source, const TRect& src, bool skip_zero) {
    // Clip in 64 bits: a far-off x plus a clipped offset must not wrap around.
    std::int64_t sl = src.Left, st = src.Top, sr = src.Right, sb = src.Bottom;
    std::int64_t dx = x, dy = y;
    // Cutting source columns moves the target by the same amount: with sl = -3 and dx = 10, column
    // 0 lands at 13, where it would have gone unclipped.
    if (sl < 0) { dx -= sl; sl = 0; }
    if (st < 0) { dy -= st; st = 0; }
    sr = std::min<std::int64_t>(sr, source.width());
    sb = std::min<std::int64_t>(sb, source.height());
    // Runs after the source clip, which may already have raised dx to 0 or more. With dx = -5, the
    // first five remaining columns are dropped.
    if (dx < 0) { sl -= dx; dx = 0; }
    if (dy < 0) { st -= dy; dy = 0; }
    // A target beyond the right or bottom edge makes the added term negative, so the test below
    // rejects it, as it does empty or reversed rectangles.
    sr = std::min<std::int64_t>(sr, sl + (width_ - dx));
    sb = std::min<std::int64_t>(sb, st + (height_ - dy));
    if (sr <= sl || sb <= st) return;
    const int w = static_cast<int>(sr - sl), h = static_cast<int>(sb - st);
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy), isx = static_cast<int>(sl),
              isy = static_cast<int>(st);
    const bool to16 = format_ == PixelFormat::Rgb565, from16 = source.format() == PixelFormat::Rgb565;
    if (to16 && from16) copy_rows<Rgb565, Rgb565>(*this, ix, iy, source, isx, isy, w, h, skip_zero);
    else if (to16) copy_rows<Rgb565, Xrgb8888>(*this, ix, iy, source, isx, isy, w, h, skip_zero);
    else if (from16) copy_rows<Xrgb8888, Rgb565>(*this, ix, iy, source, isx, isy, w, h, skip_zero);
    else copy_rows<Xrgb8888, Xrgb8888>(*this, ix, iy, source, isx, isy, w, h, skip_zero);
}
