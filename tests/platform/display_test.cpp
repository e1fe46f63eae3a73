#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "display.h"
#include "png_writer.h"

TEST(OffscreenDisplay, FlipHandsTheBackSurfaceToTheConsumer) {
    int seen = 0;
    TColor corner = 0;
    auto display = make_offscreen_display([&](const Picture& frame) {
        ++seen;
        EXPECT_EQ(frame.width(), 800);
        EXPECT_EQ(frame.height(), 600);
        corner = frame.get_pixel(799, 599);
    });
    EXPECT_FALSE(display->CanDraw());
    display->Initialize();
    ASSERT_TRUE(display->CanDraw());
    display->Surface().pixels().set_pixel(799, 599, RGB(255, 255, 255));
    display->Flip();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(corner, RGB(255, 255, 255));
}

TEST(OffscreenDisplay, DrawReadyTestCanBeFailedForTests) {
    auto display = make_offscreen_display();
    display->Initialize();
    display->set_can_draw(false);
    EXPECT_FALSE(display->CanDraw());
}

TEST(SdlDisplay, OpensOnTheDummyDriverAndPresents) {
    auto display = make_sdl_display({.windowed = true});
    display->Initialize();
    EXPECT_TRUE(display->Initialized());
    EXPECT_EQ(display->Surface().Width(), 800);
    display->Surface().Fill(0);
    if (display->CanDraw()) display->Flip();
    display->Finalize();
    EXPECT_FALSE(display->Initialized());
}

// A window plays on while another one has the focus; only full screen stops for it.
TEST(WindowActivity, WindowStopsOnlyWhenItCannotBeSeen) {
    struct Case {
        WindowChange change;
        DisplayEvent::Kind window, full_screen;
    };
    const Case cases[] = {
        {WindowChange::FocusLost, DisplayEvent::None, DisplayEvent::Deactivated},
        {WindowChange::FocusGained, DisplayEvent::Activated, DisplayEvent::Activated},
        {WindowChange::Minimized, DisplayEvent::Deactivated, DisplayEvent::Deactivated},
        {WindowChange::Hidden, DisplayEvent::Deactivated, DisplayEvent::Deactivated},
        {WindowChange::Restored, DisplayEvent::Activated, DisplayEvent::Activated},
        {WindowChange::Shown, DisplayEvent::Activated, DisplayEvent::Activated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(activity_after(c.change, true), c.window) << static_cast<int>(c.change);
        EXPECT_EQ(activity_after(c.change, false), c.full_screen) << static_cast<int>(c.change);
    }
}

TEST(PngWriter, WritesAnRgbFileWithTheRightSize) {
    Picture picture(PixelFormat::Rgb565);
    picture.resize(5, 3);
    picture.set_pixel(0, 0, RGB(255, 0, 0));
    auto path = std::filesystem::temp_directory_path() / "tolvik_png_test.png";
    write_png(path.string(), picture);
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(header[1], 'P');
    EXPECT_EQ(header[19], 5);  // IHDR width, big-endian
    EXPECT_EQ(header[23], 3);  // IHDR height
    std::filesystem::remove(path);
}

TEST(PngWriter, UnwritablePathRaises) {
    Picture picture(PixelFormat::Rgb565);
    picture.resize(1, 1);
    EXPECT_THROW(write_png("/nonexistent/dir/x.png", picture), std::runtime_error);
}
