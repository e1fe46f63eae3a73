/*
 * Shows the back surface in an SDL window and translates SDL's events into the show's own.
 * Initialize builds the video subsystem, window, renderer and texture in that order, each needing
 * the one before, and Finalize takes them down in reverse. Flip copies the back surface into the
 * texture and presents it. A failure halfway through goes to fail, which cleans up before it
 * throws.
 */
#include <string>

#include <SDL.h>

#include "display.h"
#include "message_box.h"

namespace {

// The show's keys are Windows virtual-key codes; letters and digits map to their upper-case ASCII.
int virtual_key(SDL_Keycode key) {
    // SDL's letter codes are lower-case ASCII, so SDLK_f, five after SDLK_a, gives 65 + 5 = 70.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    switch (key) {
        case SDLK_ESCAPE: return 27;
        case SDLK_SPACE: return 32;
        case SDLK_RETURN: return 13;
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        // Other keys are still reported as KeyDown, with code 0.
        default: return 0;
    }
}

class SdlDisplay : public TDXDraw {
public:
    explicit SdlDisplay(SdlDisplayOptions options) : options_(std::move(options)) {}
    ~SdlDisplay() override { Finalize(); }

    void Initialize() override {
        if (initialized_) return;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw DisplayError(SDL_GetError());
        // Noted at once, so that Finalize also quits the subsystem when a later step fails.
        video_ = true;

        // SDL reads this hint when a texture is created, so it must be set before
        // SDL_CreateTexture. Integer scaling uses nearest as well.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY,
                    options_.scale == SdlDisplayOptions::Scale::Linear ? "linear" : "nearest");
        int index = options_.display_index;
        // A monitor number that does not exist falls back to the first monitor.
        if (index < 0 || index >= SDL_GetNumVideoDisplays()) index = 0;
        Uint32 flags = options_.windowed ? SDL_WINDOW_RESIZABLE
                                         : SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
        // Full screen starts at the monitor's own size and place, so that the picture is
        // right even where no window manager resizes a full-screen window.
        SDL_Rect bounds{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(index)),
                        static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(index)), kWidth, kHeight};
        if (!options_.windowed) SDL_GetDisplayBounds(index, &bounds);
        window_ = SDL_CreateWindow(options_.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h, flags);
        if (!window_) fail();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Without an accelerated renderer that can sync, a software one is tried before giving up.
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) fail();
        // The 800 x 600 picture fills the largest 4:3 rectangle that fits, centred on black.
        SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
        // Only whole multiples are used: on 1920 x 1080 the picture stays 800 x 600, where the
        // other modes enlarge it to 1440 x 1080.
        if (options_.scale == SdlDisplayOptions::Scale::Integer) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        // Same format as the back surface: presenting costs no conversion on our side.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
        if (!texture_) fail();
        // Flip hands these pixels to a texture of fixed size, so the back surface must match it.
        back_.SetSize(kWidth, kHeight);
        // The colour stays set, so the clear in Flip paints the borders black too.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        SDL_RaiseWindow(window_);
        set_error_box_parent(window_);
        // Set last, because CanDraw and Flip take it to mean that the window, renderer and texture
        // all exist.
        initialized_ = true;
    }

    void Finalize() override {
        initialized_ = false;
        // The error box must let go of the window before it is destroyed.
        if (window_) set_error_box_parent(nullptr);
        // Destroying a renderer also frees its textures, so the texture has to go first. The
        // pointers are then set to null, which makes a second call harmless.
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }

    bool Initialized() const override { return initialized_; }

    bool CanDraw() override {
        if (!initialized_) return false;
        Uint32 flags = SDL_GetWindowFlags(window_);
        return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
    }

    void Flip() override {
        if (!initialized_) return;
        const Picture& p = back_.pixels();
        SDL_UpdateTexture(texture_, nullptr, p.data(), p.pitch());
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);  // waits for the vertical blank
    }

    bool PollEvent(DisplayEvent& event) override {
        SDL_Event e;
        // Events the show has no use for are skipped here, so false means that the queue is empty.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    event = {DisplayEvent::Quit, 0};
                    return true;
                case SDL_KEYDOWN:
                    event = {DisplayEvent::KeyDown, virtual_key(e.key.keysym.sym)};
                    return true;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                        event = {DisplayEvent::Activated, 0};
                        return true;
                    }
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                        event = {DisplayEvent::Deactivated, 0};
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
        return false;
    }

    // With a null event SDL leaves what arrives in the queue for PollEvent. The wait ends after
    // 100 ms even if nothing came.
    void WaitEvent() override { SDL_WaitEventTimeout(nullptr, 100); }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

private:
    [[noreturn]] void fail() {
        // Copied before the cleanup, whose own SDL calls may replace the error text.
        std::string message = SDL_GetError();
        Finalize();
        throw DisplayError(message);
    }

    SdlDisplayOptions options_;
    bool video_ = false, initialized_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace

std::unique_ptr<TDXDraw> make_sdl_display(const SdlDisplayOptions& options) {
    // No window opens yet; that happens in Initialize.
    return std::make_unique<SdlDisplay>(options);
}

int sdl_display_count() {
    // SDL counts the starts of a subsystem, so this pair of calls does not shut down a display
    // that is already open.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    const int count = SDL_GetNumVideoDisplays();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL reports an error as a negative number, which counts as no monitors.
    return count < 0 ? 0 : count;
}
