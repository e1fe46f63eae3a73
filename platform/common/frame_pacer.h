// Keeps the frame loop to the display's refresh where presenting does not wait for the
// vertical blank (a software renderer, a driver that ignores vsync, vsync turned off).
#pragma once

#include <cstdint>
#include <optional>

class FramePacer {
public:
    explicit FramePacer(int refresh_hz);    // 0 or less: unknown, paced at 60 Hz
    // Call right after each present with the time it returned (ns on a monotonic clock).
    // Gives the time to sleep until before the next frame, or nothing when the present waited
    // for the refresh itself (or the frame was late), which leaves such frames as they are.
    std::optional<std::int64_t> after_present(std::int64_t now_ns);
    std::int64_t period_ns() const { return period_; }

private:
    std::int64_t period_;
    std::int64_t next_ = 0;                 // the refresh after the last frame's
    bool started_ = false;
};
