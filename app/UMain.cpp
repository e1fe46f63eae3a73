#include "UMain.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string>

#include "UEfekty.h"
#include "basics.h"
#include "clock.h"
#include "fonts.h"
#include "message_box.h"
#include "paths.h"
#include "process.h"
#include "timeline_loader.h"

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeyF = 70;
// The author's keys (only with --author)
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyR = 82;
constexpr std::int64_t kJumpMs = 5000;
// The stop rule compares show time + MusicTime with this bound.
constexpr std::uint32_t kMusicStopSum = 141000;

// The entries a frame may read: the count the loader keeps, never past the table itself.
std::size_t entries_in_table() {
    return TimelineCount > 0 ? std::min<std::size_t>(static_cast<std::size_t>(TimelineCount), Timeline.size()) : 0;
}

// The FPS line's look, in its order: solid black box, plain Verdana 8 pt in the given colour.
void set_line_style(TCanvas& canvas, TColor colour) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(RGB(0, 0, 0));
    canvas.Font.Name = "Verdana";
    canvas.Font.Bold = false;
    canvas.Font.Size = 8;
    canvas.Font.Color = colour;
}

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
    StartTick = frame_tick() - controls_.start;
    // A later start asks for the effect that would be running by then, not for a cue.
    rebuild_due_ = controls_.start != 0;
    steps_.reset(controls_.start, DXDraw.RefreshRate(), controls_.recording);
    DXTimer.Enabled = true;
    display_initialized_ = true;
}

void TfrmMain::DXDrawFinalize() {
    DXTimer.Enabled = false;
    DXDraw.ShowCursor(true);
}

void TfrmMain::DXTimerTimer() {
    const std::uint32_t tick = frame_tick();
    const std::uint32_t show_time = tick - StartTick;
    // Music that starts late in a later start or an authoring session starts where it would be by now.
    const bool seek_music = controls_.start != 0 || controls_.author;

    // The cues keep to the refresh, as the music and show time do; the effects keep to their steps.
    // They are looked at only while the table holds an entry, and at most once a frame, as they
    // act only once.
    const std::size_t count = entries_in_table();
    if (count > 0) {
        if (show_time >= EndTime) Close();
        if (show_time >= MusicTime && !MusicStarted) {
            PlayMusic();
            if (seek_music && show_time != MusicTime) music_seek(Song, show_time - MusicTime);
        }
        // The sum, not the difference: a cue at m ms plays until 141000 - m.
        if (static_cast<std::uint32_t>(show_time + MusicTime) >= kMusicStopSum) StopMusic();
    }

    // Every effect, those driven by the clock too, draws only at a step: on a 120 Hz screen each
    // picture is shown for two refreshes, and what a screen shows at any moment is what a 60 Hz
    // one shows. Paused, nothing steps; a jump or reload while paused draws its one new picture.
    const std::uint32_t redraw[] = {show_time};
    std::span<const std::uint32_t> steps = steps_.due(show_time, GetTickCount());
    if (controls_.author && paused_) steps = redraw_due_ ? std::span<const std::uint32_t>(redraw) : steps.first(0);

    bool can_draw = false, drawn = false;
    // A step that fails costs its own picture, as a frame at 60 Hz does, and the steps after it
    // still run; the refresh shows the last step's picture when that one is whole.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!set_effect_at(steps[i])) return;
        if (i == 0) can_draw = DXDraw.CanDraw();
        if (!can_draw) continue;
        TDirectDrawSurface& back = DXDraw.Surface();
        lines_on_back_ = false;
        picture_whole_ = false;
        try {
            back.Fill(0);
            if (CurrentEffect) {
                CurrentEffect->Update(StartTick + steps[i]);
                if (CurrentEffect) CurrentEffect->Render(back);
            }
            picture_whole_ = true;
            drawn = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (steps.empty()) can_draw = DXDraw.CanDraw();
    if (!can_draw) return;
    if (picture_whole_) {
        if (drawn) redraw_due_ = false;
        present(show_time);
    }
    if (failure) std::rethrow_exception(failure);
}

bool TfrmMain::set_effect_at(std::uint32_t show_time) {
    std::int32_t kind = 0, param = 0;
    in_force_ = -1;
    const std::size_t count = entries_in_table();
    if (count > 0) {
        if (index_.size() != count) index_.rebuild(Timeline, count);
        // File order, not time order: the first entry still ahead ends the walk.
        if (const std::size_t passed = index_.passed(show_time); passed > 0) {
            const TTimelineEntry& entry = Timeline[passed - 1];
            kind = entry.Kind;
            param = entry.Param;
            in_force_ = static_cast<int>(passed - 1);
        }
    }
    try {
        if (rebuild_due_) {
            rebuild_due_ = false;
            rebuild_effect(show_time);
        }
        SetEffect(kind, param);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: effect %d (param %d) failed: %s\n", program_name().c_str(), kind, param, e.what());
        return false;
    } catch (...) {
        std::fprintf(stderr, "%s: effect %d (param %d) failed: unknown error\n", program_name().c_str(), kind, param);
        return false;
    }
    return true;
}

void TfrmMain::present(std::uint32_t show_time) {
    TDirectDrawSurface& back = DXDraw.Surface();
    // The lines are drawn over the picture, which a refresh without a step shows again: it is
    // kept clean beside them.
    const bool lines = ShowFps || controls_.author;
    if (lines_on_back_) back.pixels() = still_;
    else if (lines) still_ = back.pixels();
    lines_on_back_ = lines;
    if (ShowFps) {
        TCanvas& canvas = back.Canvas();
        set_line_style(canvas, RGB(255, 255, 255));
        canvas.TextOut(5, 5, "FPS: " + std::to_string(DXTimer.FrameRate()));
        back.ReleaseCanvas();
    }
    if (controls_.author) draw_status_line(show_time, in_force_);
    DXDraw.Flip();
}

void TfrmMain::DXDrawKeyDown(int key) {
    if (key == kKeyEscape) Close();
    else if (key == kKeyF) ShowFps = !ShowFps;
    else if (!controls_.author) return;
    else if (key == kKeySpace) toggle_pause();
    else if (key == kKeyLeft) jump(-kJumpMs);
    else if (key == kKeyRight) jump(kJumpMs);
    else if (key == kKeyR) reload();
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

namespace {

// Appends what a load read to the table and applies its cues.
void apply_timeline(TfrmMain& form, TimelineIndex& index, const TimelineParse& parse) {
    Timeline.insert(Timeline.end(), parse.entries.begin(), parse.entries.end());
    TimelineCount = static_cast<std::int32_t>(Timeline.size());
    index.rebuild(Timeline, Timeline.size());
    if (parse.end_time) {
        form.EndTime = *parse.end_time;
        form.EndCueLoaded = true;
    }
    if (parse.music_time) form.MusicTime = *parse.music_time;
}

}  // namespace

void TfrmMain::LoadTimeline() {
    const std::string path = data_path(kTimelineFileName);
    std::string failure;
    try {
        TimelineParse parse = read_timeline_file(path);
        apply_timeline(*this, index_, parse);
        if (!parse.ok()) {
            const TimelineError& e = parse.errors.front();
            failure = e.line == 0 ? e.reason : path + " " + describe(e);
        }
    } catch (const std::exception& e) {
        failure = path + ": " + e.what();
    }
    TimelineLoadedCleanly = failure.empty();
    if (failure.empty()) return;
    std::fprintf(stderr, "%s: %s\n", program_name().c_str(), failure.c_str());
    show_error_box(kTimelineErrorCaption, kTimelineErrorText);
}

void TfrmMain::Close() {
    if (close_requested_) return;
    close_requested_ = true;
    if (close_window_) close_window_();
}

void TfrmMain::process_events() {
    DisplayEvent event;
    while (!close_requested_ && DXDraw.PollEvent(event)) {
        switch (event.kind) {
            case DisplayEvent::KeyDown: DXDrawKeyDown(event.key); break;
            case DisplayEvent::Quit: Close(); break;
            case DisplayEvent::Activated: active_ = true; break;
            case DisplayEvent::Deactivated: active_ = false; break;
            case DisplayEvent::None: break;
        }
    }
}

std::uint32_t TfrmMain::show_time() const { return frame_tick() - StartTick; }

std::uint32_t TfrmMain::frame_tick() const {
    if (!controls_.author) return GetTickCount();
    return paused_ ? pause_tick_ : GetTickCount() - held_ms_;
}

void TfrmMain::toggle_pause() {
    if (!paused_) {
        pause_tick_ = frame_tick();
        paused_ = true;
    } else {
        held_ms_ = GetTickCount() - pause_tick_;
        paused_ = false;
    }
    music_set_paused(Song, paused_);
}

void TfrmMain::jump(std::int64_t delta_ms) {
    const std::int64_t target = std::clamp<std::int64_t>(std::int64_t{show_time()} + delta_ms, 0, 0xFFFFFFFF);
    StartTick = frame_tick() - static_cast<std::uint32_t>(target);
    steps_.restart(static_cast<std::uint32_t>(target));
    message_.clear();
    rebuild_due_ = true;
    redraw_due_ = true;
    sync_music(static_cast<std::uint32_t>(target));
}

void TfrmMain::reload() {
    const std::string path = data_path(kTimelineFileName);
    Timeline.clear();
    TimelineCount = 0;
    EndTime = kDefaultEndTime;
    MusicTime = kDefaultMusicTime;
    EndCueLoaded = false;
    // The table the show itself would build; the bad lines of the whole file for the author (a
    // bounded list of them). Memory running out on the way is the file's failure, not the session's end.
    try {
        const TimelineParse parse = read_timeline_file(path, TimelineErrors::Check);
        apply_timeline(*this, index_, parse);
        TimelineLoadedCleanly = parse.ok();
        if (parse.ok()) {
            message_ = "reloaded";
        } else {
            for (const TimelineError& e : parse.errors)
                std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.line == 0 ? e.reason.c_str() : (path + " " + describe(e)).c_str());
            if (parse.unlisted_errors > 0)
                std::fprintf(stderr, "%s: %s: %s more bad lines not listed\n", program_name().c_str(), path.c_str(),
                             std::to_string(parse.unlisted_errors).c_str());
            const TimelineError& first = parse.errors.front();
            message_ = first.line == 0 ? first.reason : std::string(kTimelineFileName) + " " + describe(first);
            const std::size_t more = parse.errors.size() - 1 + parse.unlisted_errors;
            if (more > 0) message_ += " (+" + std::to_string(more) + " more)";
        }
    } catch (const std::bad_alloc&) {
        Timeline.clear();
        TimelineCount = 0;
        TimelineLoadedCleanly = false;
        message_ = path + ": is too large for the memory left";
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), message_.c_str());
    }
    rebuild_due_ = true;
    redraw_due_ = true;
    sync_music(show_time());
}

void TfrmMain::rebuild_effect(std::uint32_t show_time) {
    // Cue entries leave the effect before them running, so the last effect entry passed is the one in force.
    // It began when the first entry of its last unbroken run came into force, which is when
    // every entry above that one had begun too.
    std::int32_t kind = 0, param = 0;
    std::uint32_t latest = 0, began = 0;
    bool found = false;
    const std::size_t count = entries_in_table();
    for (std::size_t i = 0; i < count && Timeline[i].Time <= show_time; ++i) {
        latest = std::max(latest, Timeline[i].Time);
        if (Timeline[i].Kind == 99 || Timeline[i].Kind == 100) continue;
        if (!found || Timeline[i].Kind != kind || Timeline[i].Param != param) began = latest;
        found = true;
        kind = Timeline[i].Kind;
        param = Timeline[i].Param;
    }
    CurrentEffect.reset();
    LastKind = 0;
    LastParam = 0;
    SetEffect(kind, param);
    if (CurrentEffect && found) CurrentEffect->PlaceAt(show_time - began);
}

void TfrmMain::sync_music(std::uint32_t show_time) {
    if (show_time < MusicTime) {
        StopMusic();
        MusicStarted = false;  // the cue will start it again
        return;
    }
    if (static_cast<std::uint32_t>(show_time + MusicTime) >= kMusicStopSum) {
        StopMusic();
        MusicStarted = true;  // over for this run, as the stop rule leaves it
        return;
    }
    if (static_cast<std::uint8_t>(FMUSIC_IsPlaying(Song)) == 0) PlayMusic();
    MusicStarted = true;
    music_seek(Song, show_time - MusicTime);
    music_set_paused(Song, paused_);
}

void TfrmMain::draw_status_line(std::uint32_t show_time, int entry_index) {
    char text[160];
    std::snprintf(text, sizeof text, "%u.%03u s", show_time / 1000, show_time % 1000);
    status_ = text;
    if (entry_index >= 0) {
        const TTimelineEntry& e = Timeline[static_cast<std::size_t>(entry_index)];
        std::snprintf(text, sizeof text, "   entry %d of %d: %u %d %d", entry_index + 1, TimelineCount, e.Time, e.Kind,
                      e.Param);
        status_ += text;
    } else {
        status_ += "   no entry in force";
    }
    if (paused_) status_ += "   PAUSED";
    if (!message_.empty()) status_ += "   " + message_;
    status_ += "   [Space pause, Left/Right 5 s, R reload]";

    // The effects rely on the canvas settings they left; the status line leaves them as it found them.
    TCanvas& canvas = DXDraw.Surface().Canvas();
    const TBrush brush = canvas.Brush;
    const TFont font = canvas.Font;
    set_line_style(canvas, RGB(255, 255, 160));
    canvas.TextOut(5, TDXDraw::kHeight - canvas.TextHeight(status_) - 4, status_);
    DXDraw.Surface().ReleaseCanvas();
    canvas.Brush = brush;
    canvas.Font = font;
}

void TfrmMain::timer_event() {
    DXTimer.count_event(GetTickCount());
    DXTimerTimer();
}

void TfrmMain::timer_event_reported() {
    try {
        timer_event();
        last_frame_failure_.clear();
    } catch (const std::exception& e) {
        if (last_frame_failure_ != e.what()) std::fprintf(stderr, "%s: frame failed: %s\n", program_name().c_str(), e.what());
        last_frame_failure_ = e.what();
    }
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

namespace {

int display_failed(const std::exception& e) {
    std::fprintf(stderr, "%s: cannot open the display: %s; to record without a screen use --capture FILE.mp4\n",
                 program_name().c_str(), e.what());
    return 1;
}

}  // namespace

int run_show(const ShowSettings& settings) {
    install_stop_signals();
    try {
        check_screen();
    } catch (const DisplayError& e) {
        return display_failed(e);
    }
    ScreenOptions screen = settings.screen;
    if (screen.display_index != 0) {
        const int count = screen_count();
        if (screen.display_index >= count) {
            std::fprintf(stderr, "%s: there is no display %d (found %d); using display 0\n", program_name().c_str(),
                         screen.display_index, count);
            screen.display_index = 0;
        }
    }
    std::unique_ptr<TDXDraw> display = make_screen_display(screen);

    bool terminated = false;
    TfrmMain frmMain(*display, [&] { terminated = true; });
    frmMain.set_controls(settings.controls);
    // Opening the font library takes a few milliseconds once: pay it now, not in the frame
    // where the first caption appears.
    get_font("Verdana", 8, false);

    // The window's first showing: the display enters its mode.
    try {
        display->Initialize();
    } catch (const std::exception& e) {
        reset_effects_unit();
        frmMain.Destroy();
        return display_failed(e);
    }
    frmMain.DXDrawInitialize();

    while (!terminated) {
        if (stop_signal_received()) {
            frmMain.Close();
            break;
        }
        frmMain.process_events();
        if (terminated) break;
        if (!frmMain.active() || !frmMain.DXTimer.Enabled) {
            display->WaitEvent();  // no frames while away; show time goes on
            continue;
        }
        // An effect that throws from Update or Render is reported, not fatal.
        frmMain.timer_event_reported();
    }

    // The effects unit lets go of its storage before the window is destroyed.
    reset_effects_unit();
    frmMain.Destroy();
    return 0;
}
