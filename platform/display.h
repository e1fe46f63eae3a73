// The display: a back surface of 800 x 600 in RGB565, a draw-ready test and a flip.
// Backends: an SDL window (display_sdl.cpp) and an off-screen one (display_offscreen.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "surface.h"

struct DisplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the window system tells the show between frames
struct DisplayEvent {
    enum Kind { None, KeyDown, Quit, Activated, Deactivated } kind = None;
    int key = 0;                            // Windows virtual-key code for KeyDown (27 Esc, 70 F, 32 Space, 37 Left, 39 Right, 82 R)
};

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

struct SdlDisplayOptions {
    bool windowed = false;                  // a resizable window instead of desktop full screen
    int display_index = 0;                  // monitor
    enum class Scale { Linear, Nearest, Integer } scale = Scale::Linear;
    std::string title = "Tolvik_demo";
};
std::unique_ptr<TDXDraw> make_sdl_display(const SdlDisplayOptions& options);

// The consumer sees each flipped frame; it may keep nothing beyond the call.
using FrameConsumer = std::function<void(const Picture& frame)>;
std::unique_ptr<TDXDraw> make_offscreen_display(FrameConsumer consumer = {});
