// The show without a screen, on the virtual clock: the off-screen display hands every flipped
// frame to a consumer, the music is rendered offline and error boxes go to a hook. What the
// capture and the measuring runs share; each drives the frames its own way.
#pragma once

#include <cstdint>
#include <memory>

#include "UMain.h"
#include "display.h"
#include "message_box.h"
#include "sound.h"

class HeadlessShow {
public:
    // The window is made and shown (the timeline loaded) at show time start, read at tick0 + start;
    // the effects step on the 60 Hz grid whatever the frame rate.
    HeadlessShow(std::uint32_t tick0, std::uint32_t start, FrameConsumer consumer, ErrorBoxHook box);
    ~HeadlessShow();                        // the effects let go, the window shut down, the hooks put back
    HeadlessShow(const HeadlessShow&) = delete;
    HeadlessShow& operator=(const HeadlessShow&) = delete;

    TfrmMain& form() { return *form_; }
    OfflineSoundBackend& sound() { return *sound_; }
    bool closed() const { return closed_; } // Esc, the end cue or Close() asked the window to go
    // The clock at show time t and the music heard up to it, before that frame's cues act.
    // Throws what the music's rendering throws.
    void advance_to(std::uint32_t t);

private:
    // Restores the hooks after the window, whose destruction frees the song through the offline sound.
    struct Hooks {
        ~Hooks();
    } hooks_;
    std::uint32_t tick0_, start_;
    std::unique_ptr<OfflineSoundBackend> sound_;
    std::unique_ptr<TDXDraw> display_;
    bool closed_ = false;
    std::unique_ptr<TfrmMain> form_;
};
