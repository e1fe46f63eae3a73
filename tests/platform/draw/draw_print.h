// How the drawing tests print a pixel format and a rectangle in their cases. Every test file
// that prints one includes this, so that all of them print it alike.
#pragma once

#include <ostream>

#include "basics.h"
#include "pixels.h"

inline const char* format_name(PixelFormat format) { return format == PixelFormat::Rgb565 ? "Rgb565" : "Xrgb8888"; }

inline void PrintTo(PixelFormat format, std::ostream* os) { *os << format_name(format); }

// Left, top, right, bottom, as TRect's constructor takes them.
inline void PrintTo(const TRect& r, std::ostream* os) {
    *os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}
