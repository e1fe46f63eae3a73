// Pixel formats: the show's 16-bit RGB565 and the 32-bit DIB layout.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "basics.h"

// 32-bit pixels are read and written as native integers; the DIB byte order needs little-endian.
static_assert(std::endian::native == std::endian::little, "the pixel layouts assume a little-endian machine");

enum class PixelFormat { Rgb565, Xrgb8888 };

struct Rgb565 {
    using Pixel = std::uint16_t;
    static constexpr PixelFormat format = PixelFormat::Rgb565;
    static constexpr Pixel pack(TColor c) {
        return static_cast<Pixel>(((R(c) >> 3) << 11) | ((G(c) >> 2) << 5) | (B(c) >> 3));
    }
    // Replicate the high bits so 0x1f widens to 0xff, not 0xf8.
    static constexpr TColor unpack(Pixel p) {
        std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
};

// Bytes blue, green, red, 0 in memory: a little-endian 0x00RRGGBB.
struct Xrgb8888 {
    using Pixel = std::uint32_t;
    static constexpr PixelFormat format = PixelFormat::Xrgb8888;
    static constexpr Pixel pack(TColor c) { return (R(c) << 16) | (G(c) << 8) | B(c); }
    static constexpr TColor unpack(Pixel p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
};

// Raw pixel of one format -> raw pixel of another (the fourth byte of a 32-bit pixel is ignored)
template <class To, class From>
constexpr typename To::Pixel convert_pixel(typename From::Pixel p) {
    if constexpr (std::is_same_v<To, From>) {
        return p;
    } else if constexpr (std::is_same_v<To, Rgb565> && std::is_same_v<From, Xrgb8888>) {
        // Same result as pack(unpack(p)), without the detour through 0x00BBGGRR.
        return static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    } else {
        return To::pack(From::unpack(p));
    }
}
