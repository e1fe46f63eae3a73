// Off-screen pictures: TBitmap (the screen's 16-bit format) and TDIB (32 bits per pixel).
#pragma once

#include <cstdint>

#include "canvas.h"
#include "picture.h"

class TBitmap {
public:
    TBitmap() : pixels_(PixelFormat::Rgb565), canvas_(pixels_) {}
    void SetWidth(int w);                   // a sized bitmap starts white
    void SetHeight(int h);
    int Width() const { return pixels_.width(); }
    int Height() const { return pixels_.height(); }
    TCanvas& Canvas() { return canvas_; }
    const Picture& pixels() const { return pixels_; }
    Picture& pixels() { return pixels_; }
private:
    Picture pixels_;
    TCanvas canvas_;
};

class TDIB {
public:
    TDIB() : pixels_(PixelFormat::Xrgb8888), canvas_(pixels_) {}
    void SetSize(int width, int height, int bits_per_pixel); // only 32 is supported; else throws
    int Width() const { return pixels_.width(); }
    int Height() const { return pixels_.height(); }
    int BitCount() const { return 32; }
    std::uint8_t* ScanLine(int y);          // bytes blue, green, red, fourth per pixel; throws outside 0..height-1
    std::uint32_t Pixels(int x, int y) const; // little-endian 0x00RRGGBB (white reads 0x00FFFFFF), 0 outside
    TCanvas& Canvas() { return canvas_; }
    const Picture& pixels() const { return pixels_; }
private:
    Picture pixels_;
    TCanvas canvas_;
};
