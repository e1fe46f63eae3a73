/*
 * Checks the two pixel holders, the 16-bit TBitmap and the 32-bit TDIB, through their canvases
 * and, for TDIB, through its raw rows. Writes made one way are read back another way, which pins
 * down the byte order the two views share. Sizes come first in each test, since pixels exist only
 * after that, and refused sizes must leave the object as it was.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "bitmap.h"

TEST(TBitmap, SizedBitmapIsWhite) {
    TBitmap bmp;
    bmp.SetWidth(100);
    bmp.SetHeight(50);
    ASSERT_EQ(bmp.Width(), 100);
    ASSERT_EQ(bmp.Height(), 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(bmp.Canvas().GetPixel(x, y), clWhite) << x << "," << y;
}

TEST(TBitmap, PixelWriteStoresSixteenBitPrecision) {
    TBitmap bmp;
    bmp.SetWidth(4);
    bmp.SetHeight(4);
    const TColor c = RGB(0x12, 0x34, 0x56);
    bmp.Canvas().SetPixel(1, 2, c);
    EXPECT_EQ(bmp.Canvas().GetPixel(1, 2), Rgb565::unpack(Rgb565::pack(c)));
    // Shows that the colour really loses low bits in 16-bit storage, so the check above cannot
    // pass by returning the colour untouched.
    EXPECT_NE(bmp.Canvas().GetPixel(1, 2), c);
    EXPECT_EQ(bmp.Canvas().GetPixel(4, 0), 0u); // outside
}

TEST(TBitmap, GrowingKeepsOldPixelsAndWhitensNewOnes) {
    TBitmap bmp;
    bmp.SetWidth(2);
    bmp.SetHeight(2);
    bmp.Canvas().SetPixel(1, 1, clBlack);
    bmp.Canvas().SetPixel(0, 1, RGB(255, 0, 0));  // a colour a fresh bitmap could not have by chance
    // A longer row moves the start of the rows below it, so old pixels have to be carried over row
    // by row and not as one block.
    bmp.SetWidth(3);
    EXPECT_EQ(bmp.Canvas().GetPixel(1, 1), clBlack);
    EXPECT_EQ(bmp.Canvas().GetPixel(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(bmp.Canvas().GetPixel(0, 0), clWhite);
    EXPECT_EQ(bmp.Canvas().GetPixel(2, 1), clWhite);
}

TEST(TBitmap, AbsurdSizeThrowsAndKeepsTheBitmap) {
    TBitmap bmp;
    bmp.SetWidth(10);
    bmp.SetHeight(10);
    // The refusal must come before the old pixels are given up: width and contents are both read
    // again afterwards.
    EXPECT_THROW(bmp.SetWidth(1 << 30), std::length_error);
    EXPECT_EQ(bmp.Width(), 10);
    EXPECT_EQ(bmp.Canvas().GetPixel(9, 9), clWhite);
}

class TDIBDepth : public ::testing::TestWithParam<int> {};

TEST_P(TDIBDepth, OnlyThirtyTwoBitsAreSupported) {
    TDIB dib;
    if (GetParam() == 32) {
        dib.SetSize(3, 2, GetParam());
        EXPECT_EQ(dib.Width(), 3);
        EXPECT_EQ(dib.Height(), 2);
    } else {
        EXPECT_THROW(dib.SetSize(3, 2, GetParam()), std::invalid_argument);
    }
}
INSTANTIATE_TEST_SUITE_P(Depths, TDIBDepth, ::testing::Values(1, 8, 15, 16, 24, 32, 64),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

TEST(TDIB, ScanLineOutsideTheRowsThrows) {
    TDIB dib;
    dib.SetSize(4, 3, 32);
    EXPECT_NO_THROW(dib.ScanLine(0));
    EXPECT_NO_THROW(dib.ScanLine(2));
    EXPECT_THROW(dib.ScanLine(-1), std::out_of_range);
    EXPECT_THROW(dib.ScanLine(3), std::out_of_range);
    // EXPECT_THROW swallows the exception, so the call is repeated here to read its text. The
    // range in it is inclusive: height 3 gives 0..2.
    try {
        dib.ScanLine(3);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "scan line 3 outside 0..2");
    }
}

TEST(TDIB, ScanLineBytesAreBlueGreenRedFourth) {
    TDIB dib;
    dib.SetSize(4, 3, 32);
    dib.Canvas().SetPixel(2, 1, RGB(0x11, 0x22, 0x33));
    const std::uint8_t* row = dib.ScanLine(1);
    // Pixel 2 starts at byte 2 * 4 = 8. Pixels() reads the four bytes as 0x00RRGGBB, whereas a
    // TColor keeps red in its low byte, so the two numbers differ for the same pixel.
    EXPECT_EQ(row[8], 0x33);
    EXPECT_EQ(row[9], 0x22);
    EXPECT_EQ(row[10], 0x11);
    EXPECT_EQ(row[11], 0x00);
    EXPECT_EQ(dib.Pixels(2, 1), 0x00112233u);
}

TEST(TDIB, PixelReadIsLittleEndianOfTheFourBytes) {
    TDIB dib;
    dib.SetSize(2, 2, 32);
    std::uint8_t* row = dib.ScanLine(0);
    row[4] = 0x01, row[5] = 0x02, row[6] = 0x03, row[7] = 0x04;
    EXPECT_EQ(dib.Pixels(1, 0), 0x04030201u);
    // The fourth byte, 0x04, shows up in Pixels() but is dropped from the canvas colour.
    EXPECT_EQ(dib.Canvas().GetPixel(1, 0), RGB(0x03, 0x02, 0x01)); // the canvas sees the write
}

TEST(TDIB, CanvasWhiteReadsAsWhiteAndOutsideAsZero) {
    TDIB dib;
    dib.SetSize(5, 5, 32);
    dib.Canvas().Brush.SetColor(clWhite);
    dib.Canvas().FillRect(0, 0, 5, 5);
    EXPECT_EQ(dib.Pixels(4, 4), 0x00FFFFFFu);
    EXPECT_EQ(dib.Pixels(5, 0), 0u);
    EXPECT_EQ(dib.Pixels(0, -1), 0u);
    EXPECT_EQ(dib.Pixels(-1, 0), 0u);
    EXPECT_EQ(dib.Pixels(-1, 1), 0u); // just before row 1 lies row 0's last pixel
    EXPECT_EQ(dib.Pixels(4, 5), 0u);
}

TEST(TDIB, AbsurdSizeThrows) {
    TDIB dib;
    // 100000 * 100000 is 10^10 pixels, more than 32 bits can count, so a product taken in int
    // could not be trusted to reveal the excess.
    EXPECT_THROW(dib.SetSize(100000, 100000, 32), std::length_error);
    EXPECT_EQ(dib.Width(), 0);
}
