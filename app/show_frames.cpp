#include "show_frames.h"

#include <memory>

#include "UEfekty.h"
#include "UMain.h"
#include "clock.h"
#include "display.h"
#include "message_box.h"
#include "sound.h"

namespace {

// The process-wide hooks go back however the run ends, once the window has shut down (its
// destructor frees the song through the offline sound).
struct HookGuard {
    ~HookGuard() {
        set_error_box_hook({});
        set_sound_backend(nullptr);
        use_real_clock();
    }
};
// The host releases the effects before the window shuts down.
struct EffectsGuard {
    ~EffectsGuard() { reset_effects_unit(); }
};

}  // namespace

ShowFrames run_show_frames(int fps, std::uint32_t until_ms, const ShowFrameConsumer& consumer) {
    ShowFrames result;
    HookGuard hooks;
    std::uint32_t show_ms = 0;
    set_virtual_tick(0);
    std::unique_ptr<OfflineSoundBackend> sound = make_offline_sound_backend();
    set_sound_backend(sound.get());
    set_error_box_hook([&](const std::string& caption, const std::string& text) { result.boxes.push_back(caption + ": " + text); });
    std::unique_ptr<TDXDraw> display = make_offscreen_display([&](const Picture& frame) {
        ++result.frames;
        result.last_ms = show_ms;
        if (consumer) consumer(show_ms, frame);
    });
    bool closed = false;
    TfrmMain form(*display, [&] { closed = true; });
    EffectsGuard effects;
    form.set_controls(ShowControls{0, false, true});  // 60 steps a second at any frame rate
    display->Initialize();
    form.DXDrawInitialize();
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t t = k * 1000 / static_cast<std::uint64_t>(fps);
        if (t > until_ms) break;
        show_ms = static_cast<std::uint32_t>(t);
        set_virtual_tick(show_ms);
        sound->advance_to(show_ms);
        form.timer_event();
        if (closed) {
            result.ended_by_cue = true;
            break;
        }
    }
    return result;
}
