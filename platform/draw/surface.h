// Surfaces in the screen's 16-bit format: the back surface and off-screen pictures.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "canvas.h"
#include "picture.h"

// The display's failure, surfaces' too: a surface is display memory, and a show that cannot
// make one cannot show anything.
struct DisplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TDirectDrawSurface {
public:
    TDirectDrawSurface() : pixels_(PixelFormat::Rgb565), canvas_(pixels_) {}
    TDirectDrawSurface(const TDirectDrawSurface&) = delete;
    TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

    // Size and contents
    void SetSize(int width, int height);    // contents black; throws DisplayError when too big (see Picture limits)
    int Width() const { return pixels_.width(); }
    int Height() const { return pixels_.height(); }
    void Fill(std::uint32_t raw);           // raw device colour (0 is black)

    // The one canvas of this surface; its settings persist for the surface's life.
    // Release before the surface is flipped, filled or drawn with.
    TCanvas& Canvas() { return canvas_; }
    void ReleaseCanvas() {}

    // Draws (clipped to both surfaces; transparent skips source pixels whose raw value is 0;
    // scaled draws sample the source at destination pixel centres, nearest, and skip zero or
    // negative sizes and source rectangles empty or outside the source)
    void Draw(int x, int y, const TRect& src, const TDirectDrawSurface& source, bool transparent);
    // The source scaled to width x height, its point (cx*width, cy*height) at (x, y), turned
    // clockwise on screen by 2*pi*(angle mod 256)/256.
    void DrawRotate(int x, int y, int width, int height, const TRect& src, const TDirectDrawSurface& source,
                    double cx, double cy, bool transparent, int angle);
    // The source scaled to width x height at (x, y); row r shifted right by
    // Round(amplitude * sin(2*pi*k/256)), k from a 16.16 accumulator starting at phase*65536
    // and growing per row by trunc(256*65536/wave_length) (0 for wave length 0).
    void DrawWave(int x, int y, int width, int height, const TRect& src, const TDirectDrawSurface& source,
                  bool transparent, int amplitude, int wave_length, int phase);

    Picture& pixels() { return pixels_; }
    const Picture& pixels() const { return pixels_; }

private:
    Picture pixels_;
    TCanvas canvas_;
};

// Plain floating-point versions of the scaled draws, pixel by pixel over the whole target
// (slow; the fast ones above are tested against them)
void draw_rotate_reference(TDirectDrawSurface& target, int x, int y, int width, int height, const TRect& src,
                           const TDirectDrawSurface& source, double cx, double cy, bool transparent, int angle);
void draw_wave_reference(TDirectDrawSurface& target, int x, int y, int width, int height, const TRect& src,
                         const TDirectDrawSurface& source, bool transparent, int amplitude, int wave_length,
                         int phase);
