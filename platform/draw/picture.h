// A block of pixels in one format: what every surface, bitmap and DIB draws into.
#pragma once

#include <cstdint>
#include <vector>

#include "basics.h"
#include "pixels.h"

class Picture {
public:
    explicit Picture(PixelFormat format) : format_(format) {}

    // Size (contents become all zero, black)
    void resize(int width, int height);     // negative sizes count as 0; throws std::length_error past the limits
    static constexpr int kMaxSide = 32767;  // pixels per side
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26; // 64 Mi pixels, 256 MiB at 32 bits
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int bytes_per_pixel() const { return format_ == PixelFormat::Rgb565 ? 2 : 4; }
    int pitch() const { return width_ * bytes_per_pixel(); } // bytes per row, no padding

    // Raw access (row y, 0 .. height-1, unchecked)
    std::uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * pitch(); }
    const std::uint8_t* row(int y) const { return bytes_.data() + static_cast<std::size_t>(y) * pitch(); }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    // Row y as pixels of format F (F must be this picture's format)
    template <class F> typename F::Pixel* row_as(int y) { return reinterpret_cast<typename F::Pixel*>(row(y)); }
    template <class F> const typename F::Pixel* row_as(int y) const {
        return reinterpret_cast<const typename F::Pixel*>(row(y));
    }
    std::size_t size_bytes() const { return bytes_.size(); }

    // Colour access (packed 0x00BBGGRR; reads outside give 0, writes outside are dropped)
    TColor get_pixel(int x, int y) const;
    void set_pixel(int x, int y, TColor c);
    std::uint32_t pack(TColor c) const;     // colour -> raw pixel of this format
    TColor unpack(std::uint32_t raw) const; // raw pixel -> colour

    // Fill every pixel with one raw value of this format
    void fill_raw(std::uint32_t raw);

    // Copy the source rectangle with its top-left at (x, y), converting the format;
    // clipped to both pictures. skip_zero leaves the target alone where the raw source pixel is 0.
    void copy_from(int x, int y, const Picture& source, const TRect& src, bool skip_zero);

private:
    PixelFormat format_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> bytes_;
};
