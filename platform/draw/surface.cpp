#include "surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

void TDirectDrawSurface::SetSize(int width, int height) {
    try {
        pixels_.resize(width, height);
    } catch (const std::length_error& e) {
        throw DisplayError(std::string("cannot make a surface: ") + e.what());
    } catch (const std::bad_alloc&) {
        throw DisplayError("cannot make a surface of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels: out of memory");
    }
}

void TDirectDrawSurface::Fill(std::uint32_t raw) { pixels_.fill_raw(raw & 0xFFFF); }

void TDirectDrawSurface::Draw(int x, int y, const TRect& src, const TDirectDrawSurface& source, bool transparent) {
    pixels_.copy_from(x, y, source.pixels(), src, transparent);
}

namespace {

using Px = Rgb565::Pixel;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { // b > 0
    std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); } // b > 0

// Sides of a caller's rectangle, which may span more than an int holds.
std::int64_t rect_width(const TRect& r) { return std::int64_t{r.Right} - r.Left; }
std::int64_t rect_height(const TRect& r) { return std::int64_t{r.Bottom} - r.Top; }

int angle_index(int angle) { return ((angle % 256) + 256) % 256; } // also for negative angles

// The part of the source rectangle that lies on the source, as offsets from its top-left:
// columns u_lo .. u_hi-1, rows v_lo .. v_hi-1. Pixels of the rectangle off the source are not drawn.
struct SourceWindow {
    std::int64_t u_lo, u_hi, v_lo, v_hi; // a rectangle may start 2^31 pixels before the source
    bool empty() const { return u_lo >= u_hi || v_lo >= v_hi; }
};

SourceWindow source_window(const TRect& src, const Picture& source) {
    const auto lo = [](std::int64_t start) { return std::max<std::int64_t>(0, -start); };
    const auto hi = [](std::int64_t start, std::int64_t size, std::int64_t limit) {
        return std::clamp<std::int64_t>(limit - start, -1, size);
    };
    return {lo(src.Left), hi(src.Left, rect_width(src), source.width()), lo(src.Top),
            hi(src.Top, rect_height(src), source.height())};
}

bool skip_scaled(int width, int height, const TRect& src, const SourceWindow& w) {
    return width <= 0 || height <= 0 || src.empty() || w.empty();
}

// cos and sin of 2*pi*a/256, exact at the quarter turns so those map pixels without error.
void turn(int a, double& c, double& s) {
    static const auto table = [] {
        std::array<std::array<double, 2>, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double th = 2.0 * std::numbers::pi * i / 256.0;
            t[i] = {static_cast<double>(Cos(th)), static_cast<double>(Sin(th))};
        }
        t[0] = {1, 0};
        t[64] = {0, 1};
        t[128] = {-1, 0};
        t[192] = {0, -1};
        return t;
    }();
    c = table[a][0];
    s = table[a][1];
}

// The t with lo <= a + t*d < hi, intersected with [t0, t1).
void clip_linear(std::int64_t a, std::int64_t d, std::int64_t lo, std::int64_t hi, std::int64_t& t0,
                 std::int64_t& t1) {
    if (d > 0) {
        t0 = std::max(t0, ceil_div(lo - a, d));
        t1 = std::min(t1, ceil_div(hi - a, d));
    } else if (d < 0) {
        t0 = std::max(t0, floor_div(a - hi, -d) + 1);
        t1 = std::min(t1, floor_div(a - lo, -d) + 1);
    } else if (a < lo || a >= hi) {
        t1 = t0;
    }
}

template <bool Transparent>
void rotate_rows(Picture& dst, const Picture& src, std::int64_t src_origin, std::int64_t bx0, std::int64_t by0,
                 std::int64_t bx1, std::int64_t by1, double c, double s, double kx, double ky, double ox_c,
                 double oy_c, const SourceWindow& win, double x, double y) {
    constexpr double one = 65536.0;
    const std::int64_t du = std::llround(c * kx * one), dv = std::llround(-s * ky * one);
    const std::int64_t u_lo = win.u_lo << 16, u_hi = win.u_hi << 16;
    const std::int64_t v_lo = win.v_lo << 16, v_hi = win.v_hi << 16;
    const std::ptrdiff_t src_stride = src.pitch() / 2;
    const Px* sbase = src.row_as<Rgb565>(0);
    // The window's first pixel: steps count from there, so that they fit 32 bits however far
    // before the source the rectangle starts.
    const std::int64_t window_origin = src_origin + win.v_lo * src_stride + win.u_lo;
    const double ox = static_cast<double>(bx0) + 0.5 - x;
    for (std::int64_t py = by0; py < by1; ++py) {
        // Each row starts afresh from floating point; within it, exact 16.16 steps.
        const double oy = static_cast<double>(py) + 0.5 - y;
        const double ud = (ox * c + oy * s + ox_c) * kx * one, vd = (-ox * s + oy * c + oy_c) * ky * one;
        // A start this far off cannot step into the source within one row (and would not convert).
        if (!(std::fabs(ud) < 0x1p60 && std::fabs(vd) < 0x1p60)) continue;
        const std::int64_t u0 = std::llround(ud), v0 = std::llround(vd);
        std::int64_t t0 = 0, t1 = bx1 - bx0;
        clip_linear(u0, du, u_lo, u_hi, t0, t1);
        clip_linear(v0, dv, v_lo, v_hi, t0, t1);
        if (t0 >= t1) continue;
        // Inside the window, offsets from its start fit 32 bits (sides are at most 32767 pixels);
        // unsigned, so the step past the last pixel wraps harmlessly.
        std::uint32_t u = static_cast<std::uint32_t>(u0 + t0 * du - u_lo), v = static_cast<std::uint32_t>(v0 + t0 * dv - v_lo);
        const std::uint32_t su = static_cast<std::uint32_t>(du), sv = static_cast<std::uint32_t>(dv);
        Px* d = dst.row_as<Rgb565>(static_cast<int>(py)) + bx0;
        for (std::int64_t t = t0; t < t1; ++t, u += su, v += sv) {
            const Px p = sbase[window_origin + (v >> 16) * src_stride + (u >> 16)];
            if (!Transparent || p != 0) d[t] = p;
        }
    }
}

} // namespace

// Sampling rule of both scaled draws: a destination pixel takes the source pixel under its
// centre (x + 0.5, y + 0.5) mapped back into the source, nearest, no smoothing.
void TDirectDrawSurface::DrawRotate(int x, int y, int width, int height, const TRect& src,
                                    const TDirectDrawSurface& source, double cx, double cy, bool transparent,
                                    int angle) {
    const SourceWindow win = source_window(src, source.pixels());
    if (skip_scaled(width, height, src, win)) return;
    double c, s;
    turn(angle_index(angle), c, s);
    const double kx = static_cast<double>(rect_width(src)) / width, ky = static_cast<double>(rect_height(src)) / height;
    const double ox_c = cx * width, oy_c = cy * height;
    if (!std::isfinite(ox_c) || !std::isfinite(oy_c)) return;

    // Bounding box of the turned picture, clipped to this surface.
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (const double ux : {0.0, static_cast<double>(width)})
        for (const double uy : {0.0, static_cast<double>(height)}) {
            const double dx = ux - ox_c, dy = uy - oy_c;
            const double sx = x + dx * c - dy * s, sy = y + dx * s + dy * c;
            min_x = std::min(min_x, sx), max_x = std::max(max_x, sx);
            min_y = std::min(min_y, sy), max_y = std::max(max_y, sy);
        }
    const auto clamp_to = [](double v, int size) { return static_cast<std::int64_t>(std::clamp(v, 0.0, double(size))); };
    const std::int64_t bx0 = clamp_to(std::floor(min_x), Width()), bx1 = clamp_to(std::ceil(max_x) + 1, Width());
    const std::int64_t by0 = clamp_to(std::floor(min_y), Height()), by1 = clamp_to(std::ceil(max_y) + 1, Height());
    if (bx0 >= bx1 || by0 >= by1) return;

    const std::int64_t origin = std::int64_t{src.Top} * (source.pixels().pitch() / 2) + src.Left;
    if (transparent)
        rotate_rows<true>(pixels_, source.pixels(), origin, bx0, by0, bx1, by1, c, s, kx, ky, ox_c, oy_c, win, x, y);
    else
        rotate_rows<false>(pixels_, source.pixels(), origin, bx0, by0, bx1, by1, c, s, kx, ky, ox_c, oy_c, win, x, y);
}

namespace {

const std::array<long double, 256>& wave_sines() {
    static const auto table = [] {
        std::array<long double, 256> t{};
        for (int k = 0; k < 256; ++k) t[k] = Sin(2.0L * std::numbers::pi_v<long double> * k / 256.0L);
        t[0] = t[128] = 0.0L;
        t[64] = 1.0L;
        t[192] = -1.0L;
        return t;
    }();
    return table;
}

// The per-row step of the 16.16 accumulator; 0 for a wave length of 0 instead of a division by zero.
std::uint32_t wave_increment(int wave_length) {
    if (wave_length == 0) return 0;
    return static_cast<std::uint32_t>(std::int64_t{256 * 65536} / wave_length);
}

} // namespace

void TDirectDrawSurface::DrawWave(int x, int y, int width, int height, const TRect& src,
                                  const TDirectDrawSurface& source, bool transparent, int amplitude,
                                  int wave_length, int phase) {
    const SourceWindow win = source_window(src, source.pixels());
    if (skip_scaled(width, height, src, win)) return;
    const auto& sines = wave_sines();
    // Only bits 16..23 of the accumulator matter (k mod 256), so 32-bit wrap-around is harmless.
    const std::uint32_t start = static_cast<std::uint32_t>(phase) << 16, step = wave_increment(wave_length);
    const std::int64_t sw = rect_width(src), sh = rect_height(src);
    const bool unscaled = sw == width;
    // Columns c whose source column (c + 0.5) * sw / width lies in the window: from the first
    // whose column reaches u_lo to the first that reaches u_hi (at most width, as u <= sw).
    // Wide, as width * u may pass 2^63.
    const auto first_column_reaching = [&](std::int64_t u) {
        const __int128 num = static_cast<__int128>(2 * std::int64_t{width}) * u - sw, den = 2 * sw;
        return num <= 0 ? std::int64_t{0} : static_cast<std::int64_t>((num + den - 1) / den);
    };
    const std::int64_t c_lo = first_column_reaching(win.u_lo), c_hi = first_column_reaching(win.u_hi);
    const std::ptrdiff_t src_stride = source.pixels().pitch() / 2;
    const Px* sbase = source.pixels().row_as<Rgb565>(0);

    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t{y});
    const std::int64_t r1 = std::min<std::int64_t>(height, std::int64_t{Height()} - y);
    for (std::int64_t r = r0; r < r1; ++r) {
        const auto sy = static_cast<std::int64_t>(static_cast<__int128>(2 * r + 1) * sh / (2 * std::int64_t{height}));
        if (sy < win.v_lo || sy >= win.v_hi) continue;
        const std::uint32_t k = ((start + static_cast<std::uint32_t>(r) * step) >> 16) & 0xFF;
        const std::int64_t shift = Round(amplitude * sines[k]);
        const std::int64_t left = std::int64_t{x} + shift;
        const std::int64_t c0 = std::max(c_lo, -left), c1 = std::min(c_hi, std::int64_t{Width()} - left);
        if (c0 >= c1) continue;
        // Offsets rather than shifted pointers: left and src.Left may be negative.
        Px* d = pixels_.row_as<Rgb565>(static_cast<int>(y + r));
        const std::int64_t soff = (src.Top + sy) * src_stride + src.Left;
        if (unscaled && !transparent) {
            std::memcpy(d + left + c0, sbase + soff + c0, static_cast<std::size_t>(c1 - c0) * sizeof(Px));
        } else if (unscaled) {
            for (std::int64_t c = c0; c < c1; ++c)
                if (const Px p = sbase[soff + c]; p != 0) d[left + c] = p;
        } else {
            // Exact integer steps of (c + 0.5) * sw / width.
            const std::int64_t den = 2 * std::int64_t{width};
            const __int128 num = static_cast<__int128>(2 * c0 + 1) * sw;
            auto q = static_cast<std::int64_t>(num / den), rem = static_cast<std::int64_t>(num % den);
            const std::int64_t step_q = 2 * sw / den, step_r = 2 * sw % den;
            for (std::int64_t c = c0; c < c1; ++c) {
                const Px p = sbase[soff + q];
                if (!transparent || p != 0) d[left + c] = p;
                q += step_q;
                rem += step_r;
                if (rem >= den) {
                    rem -= den;
                    ++q;
                }
            }
        }
    }
}

void draw_rotate_reference(TDirectDrawSurface& target, int x, int y, int width, int height, const TRect& src,
                           const TDirectDrawSurface& source, double cx, double cy, bool transparent, int angle) {
    if (width <= 0 || height <= 0 || src.empty()) return;
    const double th = 2.0 * std::numbers::pi * angle_index(angle) / 256.0;
    const double c = static_cast<double>(Cos(th)), s = static_cast<double>(Sin(th));
    const Picture& sp = source.pixels();
    Picture& tp = target.pixels();
    for (int py = 0; py < tp.height(); ++py)
        for (int px = 0; px < tp.width(); ++px) {
            const double ox = px + 0.5 - x, oy = py + 0.5 - y;
            const double ux = ox * c + oy * s + cx * width, uy = -ox * s + oy * c + cy * height;
            if (ux < 0 || uy < 0 || ux >= width || uy >= height) continue;
            const int sx = src.Left + std::min(static_cast<int>(ux * src.width() / width), src.width() - 1);
            const int sy = src.Top + std::min(static_cast<int>(uy * src.height() / height), src.height() - 1);
            if (sx < 0 || sy < 0 || sx >= sp.width() || sy >= sp.height()) continue;
            const Px p = sp.row_as<Rgb565>(sy)[sx];
            if (!transparent || p != 0) tp.row_as<Rgb565>(py)[px] = p;
        }
}

void draw_wave_reference(TDirectDrawSurface& target, int x, int y, int width, int height, const TRect& src,
                         const TDirectDrawSurface& source, bool transparent, int amplitude, int wave_length,
                         int phase) {
    if (width <= 0 || height <= 0 || src.empty()) return;
    const std::int64_t step = wave_length == 0 ? 0 : std::int64_t{256 * 65536} / wave_length;
    const Picture& sp = source.pixels();
    Picture& tp = target.pixels();
    for (int r = 0; r < height; ++r) {
        const std::int64_t acc = std::int64_t{phase} * 65536 + r * step;
        const std::int64_t k = ((acc >> 16) % 256 + 256) % 256;
        const int shift = Round(amplitude * Sin(2.0L * std::numbers::pi_v<long double> * k / 256.0L));
        const int sy = src.Top + static_cast<int>((r + 0.5) * src.height() / height);
        for (int c = 0; c < width; ++c) {
            const int sx = src.Left + static_cast<int>((c + 0.5) * src.width() / width);
            const int px = x + shift + c, py = y + r;
            if (sx < 0 || sy < 0 || sx >= sp.width() || sy >= sp.height()) continue;
            if (px < 0 || py < 0 || px >= tp.width() || py >= tp.height()) continue;
            const Px p = sp.row_as<Rgb565>(sy)[sx];
            if (!transparent || p != 0) tp.row_as<Rgb565>(py)[px] = p;
        }
    }
}
