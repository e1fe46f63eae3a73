// Software drawing onto a Picture, with the brush, pen and font state of a
// classic GDI canvas. Every operation clips; nothing here fails.
#pragma once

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
    void SetStyle(TBrushStyle s);
    void SetColor(TColor c);
private:
    TBrushStyle style_ = bsSolid;
    TColor color_ = clWhite;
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
    void FillRect(int left, int top, int right, int bottom); // brush colour, whatever the style
    void FillRect(const TRect& r) { FillRect(r.Left, r.Top, r.Right, r.Bottom); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);              // pen line from the current point; end pixel not drawn
    void Ellipse(int x1, int y1, int x2, int y2); // pen outline, brush interior (clear brush: outline only)

    // Text (UTF-8; cell top-left at x, y; a solid brush fills the cell first)
    void TextOut(int x, int y, std::string_view text); // current point becomes (x + width, y)
    int TextWidth(std::string_view text);   // sum of advances, pixels
    int TextHeight(std::string_view text);  // ascent + descent of the face, pixels

    // Pixels
    TColor GetPixel(int x, int y) const { return target_->get_pixel(x, y); }
    void SetPixel(int x, int y, TColor c) { target_->set_pixel(x, y, c); }

    // Pictures
    void Draw(int x, int y, const TBitmap& bitmap);          // plain copy, unscaled
    void StretchDraw(const TRect& dest, const TDIB& dib);    // nearest, no smoothing

    int PenX() const { return pen_x_; }
    int PenY() const { return pen_y_; }

private:
    FontFace& current_face();

    Picture* target_;
    int pen_x_ = 0, pen_y_ = 0;
};
