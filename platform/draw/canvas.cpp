#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "pixels.h"

namespace {

// Runs fn with the pixel format of the picture as a type, so the loops inside are
// compiled once per format and the format is decided once per call.
template <class Fn>
void with_format(const Picture& p, Fn&& fn) {
    if (p.format() == PixelFormat::Rgb565) fn(Rgb565{});
    else fn(Xrgb8888{});
}

template <class F>
std::ptrdiff_t stride_of(const Picture& p) {
    return p.pitch() / static_cast<int>(sizeof(typename F::Pixel));
}

template <class F>
void fill_rows(Picture& p, int left, int top, int right, int bottom, typename F::Pixel value) {
    const int w = right - left;
    const std::ptrdiff_t stride = stride_of<F>(p);
    typename F::Pixel* row = p.row_as<F>(top) + left;
    for (int y = top; y < bottom; ++y, row += stride) std::fill_n(row, w, value);
}

// Fills x0..x1 inclusive of one row, clipped to 0..width-1.
template <class F>
void fill_span(typename F::Pixel* row, int width, int x0, int x1, typename F::Pixel value) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width - 1);
    for (int x = x0; x <= x1; ++x) row[x] = value;
}

// Bresenham over the major axis: pixel i (0 .. n-1, the end pixel n is left out) sits at
// major offset i and minor offset floor((2*i*m + n) / (2*n)), i.e. i*m/n rounded with ties
// away from the start. Only the part of the line whose major coordinate lies on the picture
// is walked, so a line with far-off ends costs no more than one across the picture.
template <class F>
void draw_line(Picture& p, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               typename F::Pixel value) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t n = x_major ? std::llabs(dx) : std::llabs(dy);
    const std::int64_t m = x_major ? std::llabs(dy) : std::llabs(dx);
    if (n == 0) return;
    const int major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
    const int minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
    const std::int64_t major_size = x_major ? p.width() : p.height();
    const std::int64_t minor_size = x_major ? p.height() : p.width();

    std::int64_t lo = 0, hi = n - 1;
    if (major_sign > 0) {
        lo = std::max(lo, -major0);
        hi = std::min(hi, major_size - 1 - major0);
    } else {
        lo = std::max(lo, major0 - (major_size - 1));
        hi = std::min(hi, major0);
    }
    if (lo > hi) return;

    const std::int64_t den = 2 * n;
    const __int128 num = static_cast<__int128>(2 * m) * lo + n; // up to 2^65 for ends at the int limits
    std::int64_t minor = minor0 + minor_sign * static_cast<std::int64_t>(num / den);
    std::int64_t rem = static_cast<std::int64_t>(num % den);
    std::int64_t major = major0 + major_sign * lo;
    const std::ptrdiff_t stride = stride_of<F>(p);
    typename F::Pixel* base = p.row_as<F>(0);
    for (std::int64_t i = lo; i <= hi; ++i) {
        if (minor >= 0 && minor < minor_size) {
            if (x_major) base[minor * stride + major] = value;
            else base[major * stride + minor] = value;
        }
        major += major_sign;
        rem += 2 * m;
        if (rem >= den) {
            rem -= den;
            minor += minor_sign;
        }
    }
}

// One row of a filled ellipse: pixels l..r inclusive, empty when l > r.
struct Span {
    int l = 1, r = 0;
    bool empty() const { return l > r; }
};

// The ellipse of the box x1..x2, y1..y2 (right and bottom excluded), as one span per row.
// A pixel belongs to it when its centre lies inside the ellipse inscribed in the box. Two
// widenings keep the figure touching all four sides of its box, as a GDI ellipse does: the
// row(s) through the centre reach the left and right columns, and every row keeps at least
// its middle pixel (odd width) or middle pair (even width).
class EllipseRows {
public:
    EllipseRows(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int clip_width)
        : x1_(x1), x2_(x2), y1_(y1), y2_(y2), clip_width_(clip_width) {
        a_ = (x2 - x1) / 2.0;
        b_ = (y2 - y1) / 2.0;
        xc_ = (static_cast<double>(x1) + static_cast<double>(x2)) / 2.0;
        yc_ = (static_cast<double>(y1) + static_cast<double>(y2)) / 2.0;
        min_half_ = (x2 - x1) % 2 == 0 ? 0.5 : 0.0;
    }

    Span row(std::int64_t y) const {
        if (y < y1_ || y >= y2_) return {};
        const double dy = (static_cast<double>(y) + 0.5 - yc_) / b_;
        const double t = 1.0 - dy * dy;
        double w = t > 0.0 ? a_ * std::sqrt(t) : 0.0;
        if (std::fabs(dy * b_) <= 0.5) w = std::max(w, a_ - 0.5);
        w = std::max(w, min_half_);
        double l = std::ceil(xc_ - w - 0.5), r = std::floor(xc_ + w - 0.5);
        // Keep to the box against rounding, then to one pixel beyond the picture on each side.
        l = std::clamp(l, static_cast<double>(x1_), static_cast<double>(x2_ - 1));
        r = std::clamp(r, static_cast<double>(x1_), static_cast<double>(x2_ - 1));
        l = std::clamp(l, -1.0, static_cast<double>(clip_width_));
        r = std::clamp(r, -1.0, static_cast<double>(clip_width_));
        return {static_cast<int>(l), static_cast<int>(r)};
    }

private:
    std::int64_t x1_, x2_, y1_, y2_;
    int clip_width_;
    double a_, b_, xc_, yc_, min_half_;
};

template <class F>
void draw_ellipse(Picture& p, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                  typename F::Pixel pen, typename F::Pixel brush, bool fill) {
    const EllipseRows rows(x1, y1, x2, y2, p.width());
    const std::int64_t top = std::max<std::int64_t>(y1, 0), bottom = std::min<std::int64_t>(y2, p.height());
    if (top >= bottom) return;
    const int width = p.width();
    const std::ptrdiff_t stride = stride_of<F>(p);
    typename F::Pixel* row = p.row_as<F>(static_cast<int>(top));

    if (fill && pen == brush) {
        // Outline and interior in one colour: one span per row.
        for (std::int64_t y = top; y < bottom; ++y, row += stride) {
            const Span s = rows.row(y);
            fill_span<F>(row, width, s.l, s.r, brush);
        }
        return;
    }
    // The outline is every pixel of a row not covered by both neighbouring rows.
    Span above = rows.row(top - 1), here = rows.row(top);
    for (std::int64_t y = top; y < bottom; ++y, row += stride) {
        const Span below = rows.row(y + 1);
        if (!here.empty()) {
            Span inner;
            if (!above.empty() && !below.empty()) {
                inner.l = std::max({here.l + 1, above.l, below.l});
                inner.r = std::min({here.r - 1, above.r, below.r});
            }
            if (inner.empty()) {
                fill_span<F>(row, width, here.l, here.r, pen);
            } else {
                fill_span<F>(row, width, here.l, inner.l - 1, pen);
                if (fill) fill_span<F>(row, width, inner.l, inner.r, brush);
                fill_span<F>(row, width, inner.r + 1, here.r, pen);
            }
        }
        above = here;
        here = below;
    }
}

// Source index of destination i (0 .. dst_size-1) for nearest scaling, sampled at pixel
// centres: floor((i + 0.5) * src_size / dst_size), stepped exactly in integers (no drift).
class CentreStepper {
public:
    CentreStepper(std::int64_t first, std::int64_t src_size, std::int64_t dst_size)
        : den_(2 * dst_size), step_q_((2 * src_size) / den_), step_r_((2 * src_size) % den_) {
        const std::int64_t num = (2 * first + 1) * src_size;
        q_ = num / den_;
        r_ = num % den_;
    }
    std::int64_t value() const { return q_; }
    void next() {
        q_ += step_q_;
        r_ += step_r_;
        if (r_ >= den_) {
            r_ -= den_;
            ++q_;
        }
    }

private:
    std::int64_t den_, step_q_, step_r_, q_ = 0, r_ = 0;
};

template <class To>
void stretch_from_dib(Picture& dst, const TRect& dest, const Picture& src) {
    using DstPx = typename To::Pixel;
    const std::int64_t dw = std::int64_t{dest.Right} - dest.Left, dh = std::int64_t{dest.Bottom} - dest.Top;
    const int sw = src.width(), sh = src.height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    const std::int64_t x0 = std::max<std::int64_t>(dest.Left, 0), x1 = std::min<std::int64_t>(dest.Right, dst.width());
    const std::int64_t y0 = std::max<std::int64_t>(dest.Top, 0), y1 = std::min<std::int64_t>(dest.Bottom, dst.height());
    if (x0 >= x1 || y0 >= y1) return;
    const int n = static_cast<int>(x1 - x0);

    thread_local std::vector<int> columns;
    thread_local std::vector<DstPx> converted;
    columns.resize(n);
    CentreStepper cs(x0 - dest.Left, sw, dw);
    for (int i = 0; i < n; ++i, cs.next()) columns[i] = static_cast<int>(cs.value());
    converted.resize(sw);

    CentreStepper rs(y0 - dest.Top, sh, dh);
    std::int64_t last_sy = -1;
    DstPx* last_row = nullptr;
    for (std::int64_t y = y0; y < y1; ++y, rs.next()) {
        DstPx* d = dst.row_as<To>(static_cast<int>(y)) + x0;
        const std::int64_t sy = rs.value();
        if (sy == last_sy) {
            // An enlarged row repeats: copy the finished one.
            std::memcpy(d, last_row, static_cast<std::size_t>(n) * sizeof(DstPx));
            continue;
        }
        const std::uint32_t* s = src.row_as<Xrgb8888>(static_cast<int>(sy));
        // Convert the source row once, then pick from it: an enlargement reads each pixel 2-3 times.
        for (int i = 0; i < sw; ++i) converted[i] = convert_pixel<To, Xrgb8888>(s[i]);
        const DstPx* c = converted.data();
        const int* col = columns.data();
        for (int i = 0; i < n; ++i) d[i] = c[col[i]];
        last_sy = sy;
        last_row = d;
    }
}

} // namespace

void TCanvas::fill_clipped(int left, int top, int right, int bottom) {
    with_format(*target_, [&](auto f) {
        using F = decltype(f);
        fill_rows<F>(*target_, left, top, right, bottom, F::pack(Brush.Color()));
    });
}

void TCanvas::MoveTo(int x, int y) {
    pen_x_ = x;
    pen_y_ = y;
}

void TCanvas::LineTo(int x, int y) {
    with_format(*target_, [&](auto f) {
        using F = decltype(f);
        draw_line<F>(*target_, pen_x_, pen_y_, x, y, F::pack(Pen.Color));
    });
    pen_x_ = x;
    pen_y_ = y;
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    with_format(*target_, [&](auto f) {
        using F = decltype(f);
        draw_ellipse<F>(*target_, x1, y1, x2, y2, F::pack(Pen.Color), F::pack(Brush.Color()),
                        Brush.Style() == bsSolid);
    });
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    const Picture& src = bitmap.pixels();
    target_->copy_from(x, y, src, TRect{0, 0, src.width(), src.height()}, false);
}

void TCanvas::StretchDraw(const TRect& dest, const TDIB& dib) {
    with_format(*target_, [&](auto f) { stretch_from_dib<decltype(f)>(*target_, dest, dib.pixels()); });
}
