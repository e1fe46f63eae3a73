// The display: a back surface of 800 x 600 in RGB565, a draw-ready test and a flip.
// The screen's backends: a window on the desktop (sdl/, Linux and Windows) and the page's canvas
// (web/); the off-screen display (offline/) serves tests and recording on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "surface.h"

// What the window system tells the show between frames
struct DisplayEvent {
    enum Kind { None, KeyDown, Quit, Activated, Deactivated } kind = None;
    int key = 0;                            // Windows virtual-key code for KeyDown (27 Esc, 70 F, 32 Space, 37 Left, 39 Right, 82 R)
};

// How a change of the window's state moves the show. A window keeps playing while it can be
// seen, focused or not (a frozen picture with the music going on looks like a hang); full
// screen plays only while it has the focus. Gives Activated, Deactivated or None.
enum class WindowChange { FocusGained, FocusLost, Minimized, Restored, Hidden, Shown };
DisplayEvent::Kind activity_after(WindowChange change, bool windowed);

class TDXDraw {
public:
    virtual ~TDXDraw() = default;

    // Mode
    virtual void Initialize() = 0;          // enter the display mode; throws DisplayError
    virtual void Finalize() = 0;            // leave it (idempotent)
    virtual bool Initialized() const = 0;

    // Frames
    TDirectDrawSurface& Surface() { return back_; }
    virtual bool CanDraw() = 0;             // draw-ready test
    virtual void Flip() = 0;                // present the back surface (waits for vblank on screen)
    virtual int RefreshRate() const = 0;    // Hz as the system reports it; 0 when it does not say

    // Window system
    virtual bool PollEvent(DisplayEvent& event) = 0; // false when no event is waiting
    virtual void WaitEvent() = 0;           // block until an event arrives (used while inactive)
    virtual void ShowCursor(bool show) = 0;

    // Off-screen surfaces in the display's format
    std::unique_ptr<TDirectDrawSurface> CreateSurface() { return std::make_unique<TDirectDrawSurface>(); }

    static constexpr int kWidth = 800, kHeight = 600;

protected:
    TDirectDrawSurface back_;
};

// The screen, as the options ask for it
struct ScreenOptions {
    bool windowed = false;                  // a resizable window instead of desktop full screen
    int display_index = 0;                  // monitor
    enum class Scale { Linear, Nearest, Integer } scale = Scale::Linear;
    std::string title = "Tolvik_demo";
};
std::unique_ptr<TDXDraw> make_screen_display(const ScreenOptions& options);
int screen_count();                         // monitors; 0 when the video driver cannot start
// Throws DisplayError when no video driver starts or the one that does shows nothing (dummy,
// offscreen): before anything else of the show, so that a refusal is its only message.
void check_screen();

// The consumer sees each flipped frame; it may keep nothing beyond the call.
using FrameConsumer = std::function<void(const Picture& frame)>;

// No window: a memory back surface whose flip hands the frame to a consumer.
class OffscreenDisplay : public TDXDraw {
public:
    explicit OffscreenDisplay(FrameConsumer consumer = {}) : consumer_(std::move(consumer)) {}
    void Initialize() override;
    void Finalize() override { initialized_ = false; }
    bool Initialized() const override { return initialized_; }
    bool CanDraw() override { return initialized_ && can_draw_; }
    void Flip() override;
    int RefreshRate() const override { return refresh_hz_; }
    bool PollEvent(DisplayEvent& event) override;
    void WaitEvent() override {}
    void ShowCursor(bool show) override { (show ? cursor_shown : cursor_hidden) += 1; }

    // Test controls
    void set_can_draw(bool ok) { can_draw_ = ok; }
    void set_refresh_rate(int hz) { refresh_hz_ = hz; }  // a 60 Hz screen unless set
    void push_event(const DisplayEvent& event);  // delivered by the next PollEvent calls
    int flips = 0, cursor_shown = 0, cursor_hidden = 0;

private:
    FrameConsumer consumer_;
    bool initialized_ = false, can_draw_ = true;
    int refresh_hz_ = 60;
    std::vector<DisplayEvent> pending_;
};
std::unique_ptr<OffscreenDisplay> make_offscreen_display(FrameConsumer consumer = {});
