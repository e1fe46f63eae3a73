#include "frame_pacer.h"

namespace {
constexpr int kUnknownRefreshHz = 60;
}  // namespace

FramePacer::FramePacer(int refresh_hz)
    : period_(1'000'000'000 / (refresh_hz > 0 ? refresh_hz : kUnknownRefreshHz)) {}

std::optional<std::int64_t> FramePacer::after_present(std::int64_t now_ns) {
    // A present that waited for the refresh returns close to the expected one (within the
    // jitter of waking up); one that did not returns well before it. Near the expected time
    // the schedule follows the display, so vsync'd frames never sleep and a refresh rate a
    // little off the reported one cannot add up to a missed refresh.
    const std::int64_t margin = period_ / 8;
    if (!started_ || now_ns >= next_ - margin) {
        started_ = true;
        next_ = now_ns + period_;
        return std::nullopt;
    }
    // Early: sleep to a fixed grid, so the sleeps' own lateness does not add up to drift.
    const std::int64_t until = next_;
    next_ += period_;
    return until;
}
