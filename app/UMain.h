// The main window: display and frame timer, the timeline and its cues, the keys,
// the FPS line, the music and the order of shutdown.
#pragma once

#include <cstdint>
#include <functional>

#include "display.h"
#include "sound.h"
#include "timer.h"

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
    void DXTimerTimer();                    // one frame
    void DXDrawKeyDown(int key);            // 27 Esc closes, 70 F toggles the FPS line

    // Music (each call goes straight to the sound library; no result is tested)
    void InitMusic();
    void PlayMusic();
    void StopMusic();
    void FreeMusic();

    // Appends "Efekty.dat" to Timeline; reports its one failure itself.
    void LoadTimeline();

    // Window
    void Close();                           // Esc, end cue, close button
    bool CloseRequested() const { return close_requested_; }
    void timer_event();                     // one frame-timer event: counted, then DXTimerTimer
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
    std::function<void()> close_window_;
    bool close_requested_ = false;
    bool display_initialized_ = false;      // DXDrawInitialize ran, so DXDrawFinalize is due
    bool destroyed_ = false;
};

// Program start on the real display (options already applied: seed, data directory).
struct ShowSettings {
    bool windowed = false;
};
int run_show(const ShowSettings& settings);  // exit code: 0, or 1 when the display cannot open

// SIGINT and SIGTERM end the show like Esc; the loop polls this flag.
void install_stop_signals();
bool stop_signal_received();
