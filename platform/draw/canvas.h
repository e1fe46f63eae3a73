// Software drawing onto a Picture, with the brush, pen and font state of a
// classic GDI canvas. Every operation clips; nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "basics.h"
#include "picture.h"

class TBitmap;
class TDIB;
class FontFace;

enum TBrushStyle { bsSolid, bsClear };

// Setting the style to bsClear also makes the colour white; setting a colour makes
// a clear brush solid again.
class TBrush {
public:
    TBrushStyle Style() const { return style_; }
    TColor Color() const { return color_; }
    void SetStyle(TBrushStyle s) {
        if (s == bsClear) SetColor(clWhite);
        style_ = s;
    }
    void SetColor(TColor c) {
        color_ = c;
        color565_ = Rgb565::pack(c);
        if (style_ == bsClear) style_ = bsSolid;
    }
    std::uint16_t color565() const { return color565_; } // the colour packed for the screen format
private:
    TBrushStyle style_ = bsSolid;
    TColor color_ = clWhite;
    std::uint16_t color565_ = Rgb565::pack(clWhite);
};

struct TPen {
    TColor Color = clBlack;                 // always solid, 1 pixel wide
};

struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;                           // points at 96 dpi (8 -> 11 pixels of character height)
    TColor Color = clBlack;                 // the window-text colour
    bool Bold = false;                      // fsBold; no other style is drawn
};

class TCanvas {
public:
    explicit TCanvas(Picture& target) : target_(&target) {}
    Picture& target() { return *target_; }

    TBrush Brush;
    TPen Pen;
    TFont Font;

    // Shapes (right column and bottom row excluded)
    void FillRect(int left, int top, int right, int bottom); // brush colour; a clear brush paints nothing (inline below)
    void FillRect(const TRect& r) { FillRect(r.Left, r.Top, r.Right, r.Bottom); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);              // pen line from the current point; end pixel not drawn
    void Ellipse(int x1, int y1, int x2, int y2); // pen outline, brush interior (clear brush: outline only)

    // Text (UTF-8; cell top-left at x, y; a solid brush fills the cell first)
    void TextOut(int x, int y, std::string_view text); // current point becomes (x + width, y)
    // TextOut for a text already measured: `width` is its TextWidth, and its first `skip` bytes,
    // whose pen ends at x + skip_pen, draw nothing on this canvas. The same pixels and current
    // point, at a cost that depends on what is drawn and not on how long the text is.
    void TextOutMeasured(int x, int y, std::string_view text, int width, std::size_t skip, long long skip_pen);
    int TextWidth(std::string_view text);   // sum of advances, pixels
    int TextHeight(std::string_view text);  // ascent + descent of the face, pixels

    // Pixels
    TColor GetPixel(int x, int y) const { return target_->get_pixel(x, y); }
    void SetPixel(int x, int y, TColor c) { target_->set_pixel(x, y, c); }

    // Pictures
    void Draw(int x, int y, const TBitmap& bitmap);          // plain copy, unscaled
    void StretchDraw(const TRect& dest, const TDIB& dib);    // nearest at destination pixel centres, no smoothing

    int PenX() const { return pen_x_; }
    int PenY() const { return pen_y_; }

private:
    FontFace& current_face();
    void fill_clipped(int left, int top, int right, int bottom); // any format and width

    Picture* target_;
    int pen_x_ = 0, pen_y_ = 0;
};

namespace canvas_detail {
template <int N>
inline void fill_cells(std::uint16_t* row, std::ptrdiff_t stride, int rows, std::uint16_t value) {
    for (int y = 0; y < rows; ++y, row += stride)
        for (int x = 0; x < N; ++x) row[x] = value;
}
// An N x N square with no loop left to run: the show's cells are squares.
template <int N>
inline void fill_square(std::uint16_t* row, std::ptrdiff_t stride, std::uint16_t value) {
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) row[y * stride + x] = value;
}
} // namespace canvas_detail

// Inline because the effects fill thousands of tiny cells a frame (2x2 automaton cells,
// 3x3 particles, 7x7 fire blocks), where a call would cost more than the stores.
inline void TCanvas::FillRect(int left, int top, int right, int bottom) {
    // A clear brush is a hollow one. The effects that fill set a colour first, which makes
    // the brush solid again, so their fills paint whatever style an earlier effect left.
    if (Brush.Style() == bsClear) return;
    Picture& p = *target_;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > p.width()) right = p.width();
    if (bottom > p.height()) bottom = p.height();
    if (left >= right || top >= bottom) return;
    const int w = right - left;
    if (p.format() != PixelFormat::Rgb565 || w > 8) return fill_clipped(left, top, right, bottom);
    const std::uint16_t v = Brush.color565();
    const std::ptrdiff_t stride = p.width();
    std::uint16_t* row = p.row_as<Rgb565>(top) + left;
    const int h = bottom - top;
    using canvas_detail::fill_cells;
    using canvas_detail::fill_square;
    if (w == h) {
        // Automaton cells, particles, fire blocks; cut cells at the edges take the loops below.
        switch (w) {
        case 2: return fill_square<2>(row, stride, v);
        case 3: return fill_square<3>(row, stride, v);
        case 7: return fill_square<7>(row, stride, v);
        default: break;
        }
    }
    switch (w) {
    case 1: return fill_cells<1>(row, stride, h, v);
    case 2: return fill_cells<2>(row, stride, h, v);
    case 3: return fill_cells<3>(row, stride, h, v);
    case 4: return fill_cells<4>(row, stride, h, v);
    case 5: return fill_cells<5>(row, stride, h, v);
    case 6: return fill_cells<6>(row, stride, h, v);
    case 7: return fill_cells<7>(row, stride, h, v);
    default: return fill_cells<8>(row, stride, h, v);
    }
}
