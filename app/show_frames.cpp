/*
 * Steps a show along a virtual clock, one timer event per frame time, while its two callbacks fill
 * the result.
 */
#include "show_frames.h"

#include "headless_show.h"

ShowFrames run_show_frames(int fps, std::uint32_t until_ms, const ShowFrameConsumer& consumer) {
    ShowFrames result;
    std::uint32_t show_ms = 0;
    HeadlessShow show(
        0, 0,
        [&](const Picture& frame) {
            ++result.frames;
            result.last_ms = show_ms;
            if (consumer) consumer(show_ms, frame);
        },
        [&](const std::string& caption, const std::string& text) { result.boxes.push_back(caption + ": " + text); });
    for (std::uint64_t k = 0;; ++k) {
        // Computed afresh from k so rounding never accumulates: 60 fps gives 0, 16, 33, 50. fps
        // must be positive.
        const std::uint64_t t = k * 1000 / static_cast<std::uint64_t>(fps);
        if (t > until_ms) break;
        // Set before the show advances, as the picture callback reads it by reference.
        show_ms = static_cast<std::uint32_t>(t);
        show.advance_to(show_ms);
        show.form().timer_event();
        if (show.closed()) {
            result.ended_by_cue = true;
            break;
        }
    }
    return result;
}
