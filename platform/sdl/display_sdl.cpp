/*
 * Opens the show's window through SDL, puts the back surface on it frame by frame, and turns SDL's
 * events into the show's own. Initialize brings up video, window, renderer and texture in that
 * order; Finalize takes them down in reverse, and serves the failure paths as well as the
 * destructor. Flip uploads the back surface, presents it and then sleeps as long as the pacer
 * asks. The functions at the end check for a usable screen, or count screens, without opening a
 * window, and give the video subsystem back before they return or throw.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <SDL.h>

#include "display.h"
#include "frame_pacer.h"
#include "message_box.h"

namespace {

// The show's keys are Windows virtual-key codes; letters and digits map to their upper-case ASCII.
int virtual_key(SDL_Keycode key) {
    // SDL's letter keycodes are lower-case ASCII, so SDLK_c (99) gives 'A' + 2 = 67. A key with no
    // mapping gives 0, and PollEvent still reports it as a KeyDown.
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
        default: return 0;
    }
}

// Drivers that open without error but put nothing on any screen: the show would run unseen.
// The test suite runs the show on them on purpose and says so with TOLVIK_ALLOW_HIDDEN_DISPLAY=1.
bool shows_nothing(const char* driver) {
    // SDL names no driver while video is not initialised, which counts as showing nothing.
    if (!driver) return true;
    for (const char* hidden : {"dummy", "offscreen", "evdev"})
        if (SDL_strcasecmp(driver, hidden) == 0) return true;
    return false;
}

bool hidden_display_allowed() {
    const char* allow = std::getenv("TOLVIK_ALLOW_HIDDEN_DISPLAY");
    return allow && std::strcmp(allow, "1") == 0;
}

// Needs video already started, since it asks SDL which driver was picked. It leaves video running
// when it throws, so the caller has to shut it down.
void refuse_hidden_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (shows_nothing(driver) && !hidden_display_allowed())
        throw DisplayError(std::string("no screen to show on (video driver '") + (driver ? driver : "none") + "')");
}

void start_video() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not forced.
    const bool forced = chosen && *chosen;
#if defined(__linux__)
    // Without a runtime folder no Wayland compositor can be reached, and trying prints an
    // error of libwayland's own; the drivers that can still show something are tried alone.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!forced && (!runtime || !*runtime)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
#endif
    // SDL counts these initialisations: each success here needs one SDL_QuitSubSystem from the
    // caller, while the throws below leave nothing to undo.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
    if (forced) throw DisplayError(SDL_GetError());
    throw DisplayError(std::string("no screen to show on (") + SDL_GetError() + ")");
}

// Writes change only when it returns true; after false the caller's variable is still unset and
// must not be read.
bool window_change(Uint8 sdl_event, WindowChange& change) {
    switch (sdl_event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: change = WindowChange::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: change = WindowChange::FocusLost; return true;
        case SDL_WINDOWEVENT_MINIMIZED: change = WindowChange::Minimized; return true;
        case SDL_WINDOWEVENT_RESTORED: change = WindowChange::Restored; return true;
        case SDL_WINDOWEVENT_HIDDEN: change = WindowChange::Hidden; return true;
        case SDL_WINDOWEVENT_SHOWN: change = WindowChange::Shown; return true;
        default: return false;
    }
}

class SdlDisplay : public TDXDraw {
public:
    explicit SdlDisplay(ScreenOptions options) : options_(std::move(options)) {}
    ~SdlDisplay() override { Finalize(); }

    void Initialize() override {
        if (initialized_) return;
        start_video();
        // Set before anything else can throw, so that Finalize knows there is a video subsystem to
        // release.
        video_ = true;
        try {
            refuse_hidden_driver();
        } catch (const DisplayError&) {
            Finalize();
            throw;
        }

        // SDL reads this hint when a texture is created, so it has to come before
        // SDL_CreateTexture below.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY,
                    options_.scale == ScreenOptions::Scale::Linear ? "linear" : "nearest");
        int index = options_.display_index;
        // A monitor number that does not exist, perhaps one since unplugged, falls back to the
        // first monitor.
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
        // Without an accelerated renderer that can sync, SDL's software renderer still shows the
        // picture.
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) fail();
        // The 800 x 600 picture fills the largest 4:3 rectangle that fits, centred on black.
        SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
        // Whole multiples only: on a 1920 x 1080 screen the factor 1.8 drops to 1 and the picture
        // stays 800 x 600, where the other modes give 1440 x 1080.
        if (options_.scale == ScreenOptions::Scale::Integer) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        // Same format as the back surface: presenting costs no conversion on our side.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
        if (!texture_) fail();
        back_.SetSize(kWidth, kHeight);
        // The colour stays set on the renderer, so the clear in Flip paints the bars round the
        // picture black too.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        SDL_DisplayMode mode{};
        const int shown_on = SDL_GetWindowDisplayIndex(window_);
        // 0 stands for an unknown rate, either because a query failed or because SDL itself
        // reports none.
        refresh_hz_ = shown_on >= 0 && SDL_GetCurrentDisplayMode(shown_on, &mode) == 0 ? mode.refresh_rate : 0;
        pacer_.emplace(refresh_hz_);
        SDL_RaiseWindow(window_);
        set_error_box_parent(window_);
        initialized_ = true;
    }

    // Works from any half-finished state and may be called again: each handle is tested, then
    // nulled. The error box lets go of the window before it is destroyed, and the subsystem goes
    // last because the others depend on it.
    void Finalize() override {
        initialized_ = false;
        if (window_) set_error_box_parent(nullptr);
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
    int RefreshRate() const override { return refresh_hz_; }

    bool CanDraw() override {
        if (!initialized_) return false;
        Uint32 flags = SDL_GetWindowFlags(window_);
        return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
    }

    void Flip() override {
        if (!initialized_) return;
        const Picture& p = back_.pixels();
        // Copies the pixels into the texture; the pitch tells SDL the bytes from one row to the
        // next.
        SDL_UpdateTexture(texture_, nullptr, p.data(), p.pitch());
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);  // waits for the vertical blank where vsync works
        using Clock = std::chrono::steady_clock;
        using std::chrono::nanoseconds;
        // Read after the present, so the time spent waiting for the blank is included. The pacer's
        // answer is on the same steady clock, which lets it be turned straight back into a time
        // point to sleep until.
        const auto now = std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch());
        if (const std::optional<std::int64_t> until = pacer_->after_present(now.count()))
            std::this_thread::sleep_until(Clock::time_point(std::chrono::duration_cast<Clock::duration>(nanoseconds(*until))));
    }

    // Hands out one event per call and leaves the rest queued, so callers repeat it until it
    // returns false. Events of no interest are dropped on the way: the breaks leave the switch,
    // not the loop.
    bool PollEvent(DisplayEvent& event) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    event = {DisplayEvent::Quit, 0};
                    return true;
                case SDL_KEYDOWN:
                    event = {DisplayEvent::KeyDown, virtual_key(e.key.keysym.sym)};
                    return true;
                case SDL_WINDOWEVENT: {
                    WindowChange change;
                    if (!window_change(e.window.event, change)) break;
                    const DisplayEvent::Kind kind = activity_after(change, options_.windowed);
                    if (kind == DisplayEvent::None) break;
                    event = {kind, 0};
                    return true;
                }
                default:
                    break;
            }
        }
        return false;
    }

    // The null pointer leaves the event in the queue for PollEvent. The 100 ms limit lets the
    // caller look at other things, such as a stop request, even when no event comes.
    void WaitEvent() override { SDL_WaitEventTimeout(nullptr, 100); }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

private:
    [[noreturn]] void fail() {
        // Copied first, because the SDL calls in Finalize may replace the error text.
        std::string message = SDL_GetError();
        Finalize();
        throw DisplayError(message);
    }

    ScreenOptions options_;
    bool video_ = false, initialized_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::optional<FramePacer> pacer_;       // set once the window is open
    int refresh_hz_ = 0;                    // of the monitor the window opened on
};

}  // namespace

std::unique_ptr<TDXDraw> make_screen_display(const ScreenOptions& options) {
    return std::make_unique<SdlDisplay>(options);
}

// Returns quietly when a screen can be used and throws DisplayError otherwise.
void check_screen() {
    start_video();
    try {
        refuse_hidden_driver();
    } catch (const DisplayError&) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Does not throw: a failed start or a negative count from SDL both come out as 0.
int screen_count() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    const int count = SDL_GetNumVideoDisplays();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return count < 0 ? 0 : count;
}
