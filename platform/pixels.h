// Pixel formats: the show's 16-bit RGB565 and the 32-bit DIB layout.
#pragma once

#include <cstdint>

#include "basics.h"

enum class PixelFormat { Rgb565, Xrgb8888 };

struct Rgb565 {
    using Pixel = std::uint16_t;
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
    static constexpr Pixel pack(TColor c) { return (R(c) << 16) | (G(c) << 8) | B(c); }
    static constexpr TColor unpack(Pixel p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
};
