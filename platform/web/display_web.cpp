// The display in a web page: the back surface painted on the page's canvas, keys and the
// page's visibility as the show's events. The page's script owns the canvas element
// (Module.canvas), its letterboxing and full screen; this file only paints and listens.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <deque>
#include <vector>

#include "display.h"
#include "pixels.h"

namespace {

// Hands an RGBA picture to the canvas. The ImageData is a view into the wasm memory, made
// again only when the memory grows (which replaces the buffer under it).
EM_JS(void, paint_canvas, (const std::uint8_t* rgba, int width, int height), {
    const canvas = Module.canvas;
    if (!canvas) return;
    if (!Module.paint || Module.paint.buffer !== HEAPU8.buffer || Module.paint.at !== rgba) {
        Module.paint = {
            buffer: HEAPU8.buffer,
            at: rgba,
            context: canvas.getContext('2d', {alpha: false}),
            image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height),
        };
    }
    Module.paint.context.putImageData(Module.paint.image, 0, 0);
});

EM_JS(void, set_canvas_cursor, (int show), {
    if (Module.canvas) Module.canvas.style.cursor = show ? "" : "none";
});

EM_JS(int, page_hidden, (), { return document.hidden ? 1 : 0; });

// The keys the show reads get no browser action (Space would scroll, F would find ...);
// every other key keeps its usual meaning in the browser.
bool show_key(int key) { return key == 27 || key == 70 || key == 32 || key == 37 || key == 39 || key == 82; }

class CanvasDisplay final : public TDXDraw {
public:
    ~CanvasDisplay() override { Finalize(); }

    void Initialize() override {
        if (initialized_) return;
        back_.SetSize(kWidth, kHeight);
        rgba_.assign(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &CanvasDisplay::on_key);
        emscripten_set_visibilitychange_callback(this, false, &CanvasDisplay::on_visibility);
        hidden_ = page_hidden() != 0;
        initialized_ = true;
    }

    void Finalize() override {
        if (!initialized_) return;
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
        emscripten_set_visibilitychange_callback(nullptr, false, nullptr);
        pending_.clear();
        initialized_ = false;
    }

    bool Initialized() const override { return initialized_; }
    bool CanDraw() override { return initialized_ && !hidden_; }

    void Flip() override {
        if (!initialized_) return;
        const Picture& p = back_.pixels();
        std::uint32_t* out = rgba_.data();
        for (int y = 0; y < p.height(); ++y) {
            const std::uint16_t* in = p.row_as<Rgb565>(y);
            for (int x = 0; x < p.width(); ++x) {
                const std::uint32_t v = in[x];
                const std::uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                // Bytes R, G, B, A in memory; the high bits repeat so that 0x1F widens to 0xFF.
                *out++ = 0xFF000000u | ((b << 3 | b >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (r << 3 | r >> 2);
            }
        }
        paint_canvas(reinterpret_cast<const std::uint8_t*>(rgba_.data()), p.width(), p.height());
    }

    bool PollEvent(DisplayEvent& event) override {
        if (pending_.empty()) return false;
        event = pending_.front();
        pending_.pop_front();
        return true;
    }

    // The page calls the frame function again on its next animation frame: nothing to wait for.
    void WaitEvent() override {}
    int RefreshRate() const override { return 0; }  // the page is never told; the show measures it

    void ShowCursor(bool show) override { set_canvas_cursor(show ? 1 : 0); }

private:
    static EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void* user) {
        auto* self = static_cast<CanvasDisplay*>(user);
        if (e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
        // keyCode is the Windows virtual-key code for letters, digits, Esc, Space and the arrows.
        const int key = static_cast<int>(e->keyCode);
        self->pending_.push_back({DisplayEvent::KeyDown, key});
        return show_key(key) ? EM_TRUE : EM_FALSE;
    }

    // A hidden page draws nothing (the browser stops its animation frames anyway); show time goes on.
    static EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
        auto* self = static_cast<CanvasDisplay*>(user);
        self->hidden_ = e->hidden != 0;
        self->pending_.push_back({self->hidden_ ? DisplayEvent::Deactivated : DisplayEvent::Activated, 0});
        return EM_FALSE;
    }

    bool initialized_ = false, hidden_ = false;
    std::vector<std::uint32_t> rgba_;
    std::deque<DisplayEvent> pending_;
};

}  // namespace

// In the page the canvas is the show's window; the window options (monitor, scaling) are the page's.
std::unique_ptr<TDXDraw> make_screen_display(const ScreenOptions&) { return std::make_unique<CanvasDisplay>(); }

int screen_count() { return 1; }
