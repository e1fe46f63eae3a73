// The main window: display and frame timer, the timeline and its cues, the keys,
// the FPS line, the music and the order of shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "display.h"
#include "frame_steps.h"
#include "sound.h"
#include "timeline_loader.h"
#include "timer.h"

// How the show begins and which keys it takes beyond Esc and F. The defaults are the plain show.
struct ShowControls {
    std::uint32_t start = 0;                // show time (ms) of the first frame
    bool author = false;                    // Space, Left, Right, R and the status line
    bool recording = false;                 // steps on the 60 Hz grid at any frame rate, none skipped
};

class TfrmMain {
public:
    // Creating the window runs FormCreate. close_window asks the host to end its message
    // loop; the frame that asked still runs to its end.
    TfrmMain(TDXDraw& display, std::function<void()> close_window);
    ~TfrmMain();                            // Destroy() unless already done
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // Components
    TDXDraw& DXDraw;                        // owned by the host, outlives the window
    TDXTimer DXTimer;                       // interval 0, starts disabled

    // Handlers
    void FormCreate();                      // defaults, DisplayRef, InitMusic, 800 x 600
    void FormDestroy();                     // FreeMusic
    void DXDrawInitialize();                // LoadTimeline, hide cursor, StartTick, timer on
    void DXDrawFinalize();                  // timer off, show cursor
    void DXTimerTimer();                    // one frame: the cues, the steps due (frame_steps.h), the flip
    void DXDrawKeyDown(int key);            // 27 Esc closes, 70 F toggles the FPS line

    // Music (each call goes straight to the sound library; no result is tested)
    void InitMusic();
    void PlayMusic();
    void StopMusic();
    void FreeMusic();

    // Appends "Efekty.dat" to Timeline; reports its one failure itself.
    void LoadTimeline();

    // Beginning later and authoring (set before DXDrawInitialize)
    void set_controls(const ShowControls& controls) { controls_ = controls; }
    const ShowControls& controls() const { return controls_; }
    std::uint32_t show_time() const;        // ms, as the next frame would read it
    bool paused() const { return paused_; }
    const std::string& status_line() const { return status_; } // the text of the last status line drawn

    // Window
    void Close();                           // Esc, end cue, close button
    // Hands every waiting display event to its handler (keys, close, activation).
    void process_events();
    bool active() const { return active_; } // frames run only while the window is active
    bool CloseRequested() const { return close_requested_; }
    void timer_event();                     // one frame-timer event: counted, then DXTimerTimer
    // The same, with a failure of Update or Render reported on stderr instead of thrown;
    // the same failure frame after frame is reported once.
    void timer_event_reported();
    // Destruction: FormDestroy, then the display shuts down (DXDrawFinalize) if it was
    // initialised. The caller releases the timeline storage first.
    void Destroy();

    // Fields
    std::uint32_t StartTick = 0;            // tick at which the show started
    std::uint32_t EndTime = 0;              // show time (ms) at which the show ends
    std::uint32_t MusicTime = 0;            // show time (ms) at which the music starts
    bool ShowFps = false;
    FMUSIC_MODULE* Song = nullptr;          // null when loading failed
    bool MusicStarted = false;              // never cleared: the music starts at most once
    int Width = 0, Height = 0;              // window size

    bool EndCueLoaded = false;              // the timeline held a cleanly read kind-100 line
    bool TimelineLoadedCleanly = false;

private:
    std::string last_frame_failure_;
    // Authoring
    std::uint32_t frame_tick() const;       // the show clock: the real tick, held while paused
    void toggle_pause();
    void jump(std::int64_t delta_ms);
    void reload();
    void rebuild_effect(std::uint32_t show_time); // the effect the timeline asks for at show_time, new
    void sync_music(std::uint32_t show_time); // the music as the cues would have left it at show_time
    void draw_status_line(std::uint32_t show_time, int entry_index);
    // One step's timeline walk and SetEffect; false when the effect failed (reported)
    bool set_effect_at(std::uint32_t show_time);
    void present(std::uint32_t show_time);  // the FPS and status lines, the flip

    ShowControls controls_;
    TimelineIndex index_;                   // of the table in Timeline, remade when it is loaded
    bool paused_ = false;
    std::uint32_t pause_tick_ = 0;          // the show clock while paused
    std::uint32_t held_ms_ = 0;             // time spent paused, taken off the real tick
    bool rebuild_due_ = false;              // the first frame of a later start builds the effect in force
    bool redraw_due_ = false;               // a paused frame draws once after a jump or reload
    FrameSteps steps_;
    int in_force_ = -1;                     // the timeline entry of the last step
    Picture still_{PixelFormat::Rgb565};    // the last step's picture without the lines
    bool lines_on_back_ = false;            // the back surface carries the FPS or status line
    bool picture_whole_ = true;             // the last step drawn did not fail halfway
    std::string status_, message_;          // message: the outcome of the last reload
    bool active_ = true;

    std::function<void()> close_window_;
    bool close_requested_ = false;
    bool display_initialized_ = false;      // DXDrawInitialize ran, so DXDrawFinalize is due
    bool destroyed_ = false;
};

// Program start on the real display (options already applied: seed, data directory).
struct ShowSettings {
    ScreenOptions screen;
    ShowControls controls;
};
int run_show(const ShowSettings& settings);  // exit code: 0, or 1 when the display cannot open

// SIGINT and SIGTERM end the show like Esc: the loop polls stop_signal_received() (process.h).
