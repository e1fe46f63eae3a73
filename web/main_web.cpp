// The show in a web page. The page's script calls these functions: it starts a show on the
// viewer's gesture and calls web_frame once per animation frame, which is the desktop loop's
// body (events, then one frame) without its waiting. The page never learns its refresh rate: the
// frame loop measures it, and keeps the effects to 60 steps a second on any rate.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "UEfekty.h"
#include "UMain.h"
#include "capture.h"
#include "clock.h"
#include "fonts.h"
#include "options.h"
#include "paths.h"
#include "random.h"

namespace {

// Where the page writes the three data files.
constexpr const char* kDataDir = "/show/";

struct Show {
    std::unique_ptr<TDXDraw> display;
    std::unique_ptr<TfrmMain> form;
    bool terminated = false;
    std::uint32_t start = 0;
};
std::unique_ptr<Show> g_show;

void end_show() {
    if (!g_show) return;
    // The effects unit lets go of its storage before the window is destroyed, as on the desktop.
    reset_effects_unit();
    g_show->form->Destroy();
    g_show.reset();
}

}  // namespace

extern "C" {

// A new show from start_ms of show time; seeded from the clock unless seeded is set.
// Returns 0, or 1 when the display cannot open.
EMSCRIPTEN_KEEPALIVE int web_start(int seeded, std::uint32_t seed, std::uint32_t start_ms) {
    end_show();
    set_data_directory(kDataDir);
    seed_random(seeded ? seed : time_of_day_seed());
    auto show = std::make_unique<Show>();
    Show* s = show.get();
    s->start = start_ms;
    s->display = make_screen_display({});
    s->form = std::make_unique<TfrmMain>(*s->display, [s] { s->terminated = true; });
    s->form->set_controls(ShowControls{start_ms, false});
    get_font("Verdana", 8, false);
    try {
        s->display->Initialize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik_demo: cannot open the display: %s\n", e.what());
        g_show = std::move(show);
        end_show();
        return 1;
    }
    g_show = std::move(show);
    // May open the page's error box, which holds the frames back until web_box_closed.
    g_show->form->DXDrawInitialize();
    return 0;
}

// The error box was dismissed: as on the desktop, time spent in it is not show time.
EMSCRIPTEN_KEEPALIVE void web_box_closed() {
    if (g_show) g_show->form->StartTick = GetTickCount() - g_show->start;
}

// One animation frame. Returns 1 while the show runs, 0 once it has ended (Esc, the end cue).
EMSCRIPTEN_KEEPALIVE int web_frame() {
    if (!g_show) return 0;
    TfrmMain& form = *g_show->form;
    form.process_events();
    if (!g_show->terminated && form.active() && form.DXTimer.Enabled) form.timer_event_reported();
    if (!g_show->terminated) return 1;
    end_show();
    return 0;
}

// Ends a running show at once (the page replaces a data file and starts again).
EMSCRIPTEN_KEEPALIVE void web_stop() { end_show(); }

// The deterministic mode: the show on a virtual clock at fps frames a second, as the desktop's
// --capture with --shots, writing DIR/TTTTTTT.png for each shot. shots: comma-separated ms.
// Returns the capture's exit code.
EMSCRIPTEN_KEEPALIVE int web_capture(std::uint32_t seed, int fps, const char* shots, const char* directory) {
    end_show();
    set_data_directory(kDataDir);
    seed_random(seed);
    CaptureSettings settings;
    settings.directory = directory;
    settings.fps = fps;
    std::stringstream list(shots);
    try {
        for (std::string item; std::getline(list, item, ',');)
            if (!item.empty()) settings.shots.push_back(static_cast<std::uint32_t>(std::stoul(item)));
    } catch (const std::exception&) {
        return 2;
    }
    if (settings.shots.empty()) return 2;
    std::sort(settings.shots.begin(), settings.shots.end());
    settings.until = settings.shots.back();
    return run_capture(settings);
}

}  // extern "C"
