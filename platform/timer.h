// The frame timer: an enabled switch and the frame rate of its events.
#pragma once

#include <cstdint>

class TDXTimer {
public:
    bool Enabled = false;
    // Count one frame event at tick now; recomputes the rate once >= 1000 ms have passed.
    void count_event(std::uint32_t now);
    int FrameRate() const { return frame_rate_; } // Round(events * 1000 / elapsed); 0 before the first second
    void reset(std::uint32_t now);          // start counting from now
private:
    std::uint32_t last_ = 0, events_ = 0;
    bool started_ = false;
    int frame_rate_ = 0;
};
