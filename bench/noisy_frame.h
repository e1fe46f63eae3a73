// A frame of random RGB565 pixels, the same every run: the hardest picture to convert or measure.
#pragma once

#include <cstdint>

#include "picture.h"
#include "random.h"

inline Picture noisy_frame(int width = 800, int height = 600) {
    Picture p(PixelFormat::Rgb565);
    p.resize(width, height);
    seed_random(3);
    auto* px = p.row_as<Rgb565>(0);
    for (int i = 0; i < width * height; ++i) px[i] = static_cast<std::uint16_t>(Random(65536));
    return p;
}
