/*
 * Keeps a picture as one byte buffer in either of two pixel layouts, with format_ choosing between
 * them. Colours go through pack and unpack of the matching format, while fill_raw takes a value
 * already packed. Coordinates outside the picture read as 0 and are ignored on writing.
 */
#include "picture.h"

#include <algorithm>
#include <cstring>

void Picture::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Widened before multiplying, so a large picture does not overflow int; a side of 0 gives an
    // empty buffer.
    bytes_.assign(static_cast<std::size_t>(width_) * height_ * bytes_per_pixel(), 0);
}

std::uint32_t Picture::pack(TColor c) const {
    return format_ == PixelFormat::Rgb565 ? Rgb565::pack(c) : Xrgb8888::pack(c);
}

TColor Picture::unpack(std::uint32_t raw) const {
    return format_ == PixelFormat::Rgb565 ? Rgb565::unpack(static_cast<std::uint16_t>(raw)) : Xrgb8888::unpack(raw);
}

TColor Picture::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    if (format_ == PixelFormat::Rgb565) {
        std::uint16_t p;
        // 2 * x is a byte offset (x = 3 starts at byte 6), and memcpy needs no alignment there.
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
        std::fill(p, p + static_cast<std::size_t>(width_) * height_, static_cast<std::uint16_t>(raw));
    } else {
        auto* p = reinterpret_cast<std::uint32_t*>(bytes_.data());
        std::fill(p, p + static_cast<std::size_t>(width_) * height_, raw);
    }
}
