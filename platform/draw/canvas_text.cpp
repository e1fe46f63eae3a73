// The text half of TCanvas: the cell is ascent + descent of the face high and the
// sum of the advances wide; the baseline lies ascent pixels below the cell's top.
#include "canvas.h"

#include <algorithm>
#include <limits>

#include "fonts.h"

FontFace& TCanvas::current_face() { return get_font(Font.Name, Font.Size, Font.Bold); }

void TCanvas::TextOut(int x, int y, std::string_view text) {
    TextOutMeasured(x, y, text, text_width(current_face(), text), 0, 0);
}

void TCanvas::TextOutMeasured(int x, int y, std::string_view text, int width, std::size_t skip, long long skip_pen) {
    FontFace& face = current_face();
    // Right and bottom computed wide, so a cell near the end of the int range cannot wrap.
    auto clamp_int = [](long long v) {
        return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    if (Brush.Style() == bsSolid)
        FillRect(x, y, clamp_int(static_cast<long long>(x) + width), clamp_int(static_cast<long long>(y) + face.height()));
    if (skip < text.size())
        draw_text(*target_, face, clamp_int(x + skip_pen), clamp_int(static_cast<long long>(y) + face.ascent()),
                  text.substr(skip), Font.Color);
    pen_x_ = clamp_int(static_cast<long long>(x) + width);
    pen_y_ = y;
}

int TCanvas::TextWidth(std::string_view text) { return text_width(current_face(), text); }

// GDI reports the cell height whatever the text, the empty string included.
int TCanvas::TextHeight(std::string_view) { return current_face().height(); }
