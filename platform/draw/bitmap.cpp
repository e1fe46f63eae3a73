/*
 * Sizes the off-screen pictures and gives checked access to the 32-bit one's pixels. TBitmap
 * changes one dimension at a time and keeps the overlapping part, while TDIB passes both to its
 * picture directly. An outside row makes ScanLine throw, but an outside point reads as 0.
 */
#include "bitmap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Resizes keeping what overlaps the old picture; new pixels are white, as a fresh
// screen-compatible bitmap is.
void resize_white(Picture& pixels, int width, int height) {
    // The overlap is set aside, as the fill below overwrites the whole picture. Going from 4 x 4
    // to 6 x 2 saves and restores 4 x 2 pixels.
    Picture old(pixels.format());
    old.resize(std::min(pixels.width(), std::max(width, 0)), std::min(pixels.height(), std::max(height, 0)));
    old.copy_from(0, 0, pixels, TRect{0, 0, old.width(), old.height()}, false);
    pixels.resize(width, height);
    pixels.fill_raw(pixels.pack(clWhite));
    pixels.copy_from(0, 0, old, TRect{0, 0, old.width(), old.height()}, false);
}

} // namespace

void TBitmap::SetWidth(int w) { resize_white(pixels_, w, pixels_.height()); }

void TBitmap::SetHeight(int h) { resize_white(pixels_, pixels_.width(), h); }

void TDIB::SetSize(int width, int height, int bits_per_pixel) {
    if (bits_per_pixel != 32)
        throw std::invalid_argument("DIB of " + std::to_string(bits_per_pixel) +
                                    " bits per pixel is not supported; only 32");
    pixels_.resize(width, height);
}

std::uint8_t* TDIB::ScanLine(int y) {
    if (y < 0 || y >= pixels_.height())
        throw std::out_of_range("scan line " + std::to_string(y) + " outside 0.." +
                                std::to_string(pixels_.height() - 1));
    return pixels_.row(y);
}

std::uint32_t TDIB::Pixels(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixels_.width() || y >= pixels_.height()) return 0;
    const std::uint8_t* b = pixels_.row(y) + 4 * static_cast<std::size_t>(x);
    // The fourth byte is widened first, since shifting an int by 24 could reach its sign bit.
    // Bytes 01 02 03 00 give 0x00030201.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
