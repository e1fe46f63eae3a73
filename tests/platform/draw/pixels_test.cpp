/*
 * Tests two pixel formats and the conversion between them, using literal colours for the channel
 * layout and a walk over the value range for the round trip and for the direct conversion against
 * unpack followed by pack.
 */
#include <gtest/gtest.h>

#include "pixels.h"

TEST(Rgb565, UnpackThenPackIsIdentityForAllValues) {
    // The counter is wider than the pixel: a 16-bit one would wrap from 0xFFFF to 0 and loop for
    // ever.
    for (std::uint32_t p = 0; p <= 0xFFFF; ++p) {
        const auto raw = static_cast<Rgb565::Pixel>(p);
        ASSERT_EQ(Rgb565::pack(Rgb565::unpack(raw)), raw) << "raw " << p;
    }
}

TEST(Rgb565, UnpackWidensFullChannelsToFullBytes) {
    EXPECT_EQ(Rgb565::unpack(0xFFFF), clWhite);
    EXPECT_EQ(Rgb565::unpack(0x0000), clBlack);
    EXPECT_EQ(Rgb565::unpack(0xF800), RGB(255, 0, 0));
    EXPECT_EQ(Rgb565::unpack(0x07E0), RGB(0, 255, 0));
    EXPECT_EQ(Rgb565::unpack(0x001F), RGB(0, 0, 255));
    EXPECT_EQ(Rgb565::unpack(0x8410), RGB(132, 130, 132)); // the top bits repeat into the low ones
}

TEST(Rgb565, PackKeepsTheHighBitsOfEachChannel) {
    EXPECT_EQ(Rgb565::pack(RGB(0x07, 0x03, 0x07)), 0x0000);
    EXPECT_EQ(Rgb565::pack(RGB(0x08, 0x04, 0x08)), 0x0821);
    EXPECT_EQ(Rgb565::pack(RGB(213, 213, 213)), (26 << 11) | (53 << 5) | 26);
}

TEST(Xrgb8888, PacksRedHighBlueLow) {
    EXPECT_EQ(Xrgb8888::pack(RGB(0x11, 0x22, 0x33)), 0x00112233u);
    EXPECT_EQ(Xrgb8888::unpack(0xAB112233u), RGB(0x11, 0x22, 0x33)); // the fourth byte is no colour
}

TEST(ConvertPixel, DibToScreenMatchesPackOfUnpackForAllColours) {
    for (std::uint32_t p = 0; p <= 0xFFFFFF; p += 1) {
        const std::uint32_t raw = p | ((p & 0xFF) << 24); // a noise pixel repeats its byte in the fourth
        // The inner parentheses stop the macro splitting its arguments at the template's comma.
        ASSERT_EQ((convert_pixel<Rgb565, Xrgb8888>(raw)), Rgb565::pack(Xrgb8888::unpack(raw))) << std::hex << raw;
    }
}
