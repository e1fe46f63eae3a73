#include "UMain.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "UEfekty.h"
#include "basics.h"
#include "clock.h"
#include "message_box.h"
#include "paths.h"
#include "timeline_loader.h"

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeyF = 70;
// The stop rule compares show time + MusicTime with this bound.
constexpr std::uint32_t kMusicStopSum = 141000;

std::atomic<bool> g_stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_stop_signal(int) { g_stop_signal.store(true); }

}  // namespace

TfrmMain::TfrmMain(TDXDraw& display, std::function<void()> close_window)
    : DXDraw(display), close_window_(std::move(close_window)) {
    FormCreate();
}

TfrmMain::~TfrmMain() { Destroy(); }

void TfrmMain::FormCreate() {
    DisplayRef = &DXDraw;
    ShowFps = false;
    EndTime = kDefaultEndTime;
    MusicTime = kDefaultMusicTime;
    MusicStarted = false;
    InitMusic();
    Width = 800;
    Height = 600;
}

void TfrmMain::FormDestroy() { FreeMusic(); }

void TfrmMain::DXDrawInitialize() {
    LoadTimeline();
    DXDraw.ShowCursor(false);
    // Taken after loading, so the time spent in an error box is not show time.
    StartTick = GetTickCount();
    DXTimer.Enabled = true;
    display_initialized_ = true;
}

void TfrmMain::DXDrawFinalize() {
    DXTimer.Enabled = false;
    DXDraw.ShowCursor(true);
}

void TfrmMain::DXTimerTimer() {
    const std::uint32_t tick = GetTickCount();
    const std::uint32_t show_time = tick - StartTick;
    std::int32_t kind = 0, param = 0;

    // File order, not time order: the first entry still ahead ends the walk.
    const std::size_t count = TimelineCount > 0 ? std::min<std::size_t>(TimelineCount, Timeline.size()) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (show_time >= EndTime) Close();
        if (show_time >= MusicTime && !MusicStarted) PlayMusic();
        // The sum, not the difference: a cue at m ms plays until 141000 - m.
        if (static_cast<std::uint32_t>(show_time + MusicTime) >= kMusicStopSum) StopMusic();
        const TTimelineEntry& entry = Timeline[i];
        if (entry.Time > show_time) break;
        kind = entry.Kind;
        param = entry.Param;
    }

    try {
        SetEffect(kind, param);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik_demo: effect %d (param %d) failed: %s\n", kind, param, e.what());
        return;
    } catch (...) {
        std::fprintf(stderr, "tolvik_demo: effect %d (param %d) failed: unknown error\n", kind, param);
        return;
    }

    if (!DXDraw.CanDraw()) return;
    TDirectDrawSurface& back = DXDraw.Surface();
    back.Fill(0);
    if (CurrentEffect) {
        CurrentEffect->Update(tick);
        if (CurrentEffect) CurrentEffect->Render(back);
    }
    if (ShowFps) {
        TCanvas& canvas = back.Canvas();
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(RGB(0, 0, 0));
        canvas.Font.Name = "Verdana";
        canvas.Font.Bold = false;
        canvas.Font.Size = 8;
        canvas.Font.Color = RGB(255, 255, 255);
        canvas.TextOut(5, 5, "FPS: " + std::to_string(DXTimer.FrameRate()));
        back.ReleaseCanvas();
    }
    DXDraw.Flip();
}

void TfrmMain::DXDrawKeyDown(int key) {
    if (key == kKeyEscape) Close();
    else if (key == kKeyF) ShowFps = !ShowFps;
}

void TfrmMain::InitMusic() {
    FSOUND_SetOutput(1);
    FSOUND_SetDriver(0);
    FSOUND_Init(44100, 16, 0);
    Song = FMUSIC_LoadSong(data_path("Aryx.s3m").c_str());
}

void TfrmMain::PlayMusic() {
    FMUSIC_PlaySong(Song);
    MusicStarted = true;
}

void TfrmMain::StopMusic() {
    if (static_cast<std::uint8_t>(FMUSIC_IsPlaying(Song)) != 0) FMUSIC_StopSong(Song);
}

void TfrmMain::FreeMusic() {
    StopMusic();
    FMUSIC_FreeSong(Song);
    FSOUND_Close();
    Song = nullptr;
}

void TfrmMain::LoadTimeline() {
    const std::string path = data_path(kTimelineFileName);
    std::string failure;
    try {
        TimelineParse parse = read_timeline_file(path);
        Timeline.insert(Timeline.end(), parse.entries.begin(), parse.entries.end());
        TimelineCount = static_cast<std::int32_t>(Timeline.size());
        if (parse.end_time) {
            EndTime = *parse.end_time;
            EndCueLoaded = true;
        }
        if (parse.music_time) MusicTime = *parse.music_time;
        if (!parse.ok()) {
            const TimelineError& e = parse.errors.front();
            failure = e.line == 0 ? e.reason : path + " " + describe(e);
        }
    } catch (const std::exception& e) {
        failure = path + ": " + e.what();
    }
    TimelineLoadedCleanly = failure.empty();
    if (failure.empty()) return;
    std::fprintf(stderr, "tolvik_demo: %s\n", failure.c_str());
    show_error_box(kTimelineErrorCaption, kTimelineErrorText);
}

void TfrmMain::Close() {
    if (close_requested_) return;
    close_requested_ = true;
    if (close_window_) close_window_();
}

void TfrmMain::timer_event() {
    DXTimer.count_event(GetTickCount());
    DXTimerTimer();
}

void TfrmMain::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    FormDestroy();
    if (display_initialized_) DXDrawFinalize();
    display_initialized_ = false;
    DXDraw.Finalize();
    if (DisplayRef == &DXDraw) DisplayRef = nullptr;
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return g_stop_signal.load(); }

int run_show(const ShowSettings& settings) {
    install_stop_signals();
    SdlDisplayOptions display_options;
    display_options.windowed = settings.windowed;
    std::unique_ptr<TDXDraw> display = make_sdl_display(display_options);

    bool terminated = false;
    TfrmMain frmMain(*display, [&] { terminated = true; });

    // The window's first showing: the display enters its mode.
    try {
        display->Initialize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik_demo: cannot open the display: %s\n", e.what());
        reset_effects_unit();
        frmMain.Destroy();
        return 1;
    }
    frmMain.DXDrawInitialize();

    bool active = true;
    std::string last_failure;
    while (!terminated) {
        if (stop_signal_received()) {
            frmMain.Close();
            break;
        }
        DisplayEvent event;
        while (!terminated && display->PollEvent(event)) {
            switch (event.kind) {
                case DisplayEvent::KeyDown: frmMain.DXDrawKeyDown(event.key); break;
                case DisplayEvent::Quit: frmMain.Close(); break;
                case DisplayEvent::Activated: active = true; break;
                case DisplayEvent::Deactivated: active = false; break;
                case DisplayEvent::None: break;
            }
        }
        if (terminated) break;
        if (!active || !frmMain.DXTimer.Enabled) {
            display->WaitEvent();  // no frames while away; show time goes on
            continue;
        }
        // An effect that throws from Update or Render is reported, not fatal; the same
        // failure frame after frame is reported once.
        try {
            frmMain.timer_event();
            last_failure.clear();
        } catch (const std::exception& e) {
            if (last_failure != e.what()) std::fprintf(stderr, "tolvik_demo: frame failed: %s\n", e.what());
            last_failure = e.what();
        }
    }

    // The effects unit lets go of its storage before the window is destroyed.
    reset_effects_unit();
    frmMain.Destroy();
    return 0;
}
