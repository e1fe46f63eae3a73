/*
 * Exercises the offscreen and the SDL display, the rule that turns window changes into activity
 * events, and the PNG writer. A display comes from a factory call, is initialised, drawn on
 * through Surface() and shown with Flip, and the tests keep to that order. The offscreen one hands
 * its picture to a callback that checks it. For the screen one, key tests push events into SDL's
 * own queue and read the translated result back through PollEvent.
 */
#include <filesystem>
#include <fstream>

#include <SDL.h>
#include <gtest/gtest.h>

#include "case_print.h"
#include "display.h"
#include "png_writer.h"

TEST(OffscreenDisplay, FlipHandsTheBackSurfaceToTheConsumer) {
    // The callback writes to these two locals by reference, so they are declared before the
    // display and outlive it.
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
    // The override has to win over the ready state that Initialize has just set up.
    display->set_can_draw(false);
    EXPECT_FALSE(display->CanDraw());
}

TEST(SdlDisplay, OpensOnTheDummyDriverAndPresents) {
    auto display = make_screen_display({.windowed = true});
    display->Initialize();
    EXPECT_TRUE(display->Initialized());
    EXPECT_EQ(display->Surface().Width(), 800);
    display->Surface().Fill(0);
    if (display->CanDraw()) display->Flip();
    display->Finalize();
    EXPECT_FALSE(display->Initialized());
}

struct KeyCase {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    Uint8 repeat;
    int key;                                // the virtual-key code the show receives
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    // A Uint8 streams as a character, so repeat is widened to int to print as a number.
    CaseFields{os}.hex("sym", static_cast<std::uint32_t>(c.sym)).hex("mod", c.mod)("repeat", int{c.repeat})("key", c.key);
}

class SdlDisplayKeys : public ::testing::TestWithParam<KeyCase> {};

// Key presses from the window system reach the show as Windows virtual-key codes; an
// auto-repeated press is a key-down like any other, so holding F keeps toggling.
TEST_P(SdlDisplayKeys, KeyDownBecomesTheVirtualKey) {
    const KeyCase& c = GetParam();
    auto display = make_screen_display({.windowed = true});
    display->Initialize();
    // Opening a window can queue events of its own; they are emptied first so that the loop below
    // meets the pushed key.
    DisplayEvent drained;
    while (display->PollEvent(drained)) {
    }
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = c.repeat;
    e.key.keysym.sym = c.sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(c.sym);
    e.key.keysym.mod = c.mod;
    // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on error.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    DisplayEvent got;
    bool key_seen = false;
    // Other kinds of event may come before the key and are skipped. An empty queue ends the loop,
    // so a lost key fails the assertion below instead of hanging, and after the break `got` still
    // holds the key event.
    while (display->PollEvent(got))
        if (got.kind == DisplayEvent::KeyDown) {
            key_seen = true;
            break;
        }
    ASSERT_TRUE(key_seen);
    EXPECT_EQ(got.key, c.key);
    display->Finalize();
}

// SDLK_f is the lower-case letter, 102, while the expected code is 70, the upper-case one. Shift,
// Ctrl and the repeat flag leave that code as it is.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlDisplayKeys,
    ::testing::Values(KeyCase{"Escape", SDLK_ESCAPE, KMOD_NONE, 0, 27},
                      KeyCase{"EscapeRepeated", SDLK_ESCAPE, KMOD_NONE, 1, 27},
                      KeyCase{"F", SDLK_f, KMOD_NONE, 0, 70}, KeyCase{"FRepeated", SDLK_f, KMOD_NONE, 1, 70},
                      KeyCase{"ShiftF", SDLK_f, KMOD_LSHIFT, 0, 70}, KeyCase{"CtrlFRepeated", SDLK_f, KMOD_LCTRL, 1, 70},
                      KeyCase{"G", SDLK_g, KMOD_NONE, 0, 71}, KeyCase{"Space", SDLK_SPACE, KMOD_NONE, 0, 32}),
    [](const auto& info) { return std::string(info.param.name); });

// A window plays on while another one has the focus; only full screen stops for it.
TEST(WindowActivity, WindowStopsOnlyWhenItCannotBeSeen) {
    struct Case {
        WindowChange change;
        DisplayEvent::Kind window, full_screen;
    };
    // Losing the focus is the one row where the two modes differ.
    const Case cases[] = {
        {WindowChange::FocusLost, DisplayEvent::None, DisplayEvent::Deactivated},
        {WindowChange::FocusGained, DisplayEvent::Activated, DisplayEvent::Activated},
        {WindowChange::Minimized, DisplayEvent::Deactivated, DisplayEvent::Deactivated},
        {WindowChange::Hidden, DisplayEvent::Deactivated, DisplayEvent::Deactivated},
        {WindowChange::Restored, DisplayEvent::Activated, DisplayEvent::Activated},
        {WindowChange::Shown, DisplayEvent::Activated, DisplayEvent::Activated},
    };
    for (const Case& c : cases) {
        // The second argument is true for a window and false for full screen.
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
    // A PNG starts with an 8-byte signature, then a 4-byte chunk length and the 4 letters IHDR.
    // Width therefore fills bytes 16 to 19 and height 20 to 23, with the low byte last, and 24
    // bytes are enough.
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
