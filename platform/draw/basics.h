// Shared numeric conventions of the show: packed colours, rounding, integer division.
#pragma once

#include <cstdint>

// Colours (packed 0x00BBGGRR, red in the low byte)
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr std::uint32_t R(TColor c) { return c & 0xFF; }
constexpr std::uint32_t G(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint32_t B(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// Rounding (to nearest, ties to even). NaN or a value outside the 32-bit range
// gives INT32_MIN, the integer-indefinite value of the x87 conversion.
std::int32_t Round(long double x);

// Sine and cosine (radians) by the x87 instructions wherever there is an x87: the C libraries'
// own functions (glibc's, MinGW's) differ in their last bit, and a last bit can move a rounded
// pixel. fsin and fcos reduce the argument themselves, exactly for |x| < 2^63. Elsewhere (the
// browser) the library's functions.
inline long double Sin(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    long double r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
#else
    return __builtin_sinl(x);
#endif
}
inline long double Cos(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    long double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
#else
    return __builtin_cosl(x);
#endif
}

// Integer division truncated toward zero and its remainder (sign of the dividend):
// C++'s / and % already behave so; these names keep formulas readable.
constexpr std::int32_t Div(std::int32_t a, std::int32_t b) { return a / b; }
constexpr std::int32_t Rem(std::int32_t a, std::int32_t b) { return a % b; }

// Rectangles (left, top, right, bottom; right column and bottom row excluded)
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr int width() const { return Right - Left; }
    constexpr int height() const { return Bottom - Top; }
    constexpr bool empty() const { return Right <= Left || Bottom <= Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};
