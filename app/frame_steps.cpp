#include "frame_steps.h"

#include <algorithm>

void RefreshMeter::add(std::uint32_t tick) {
    ticks_[static_cast<std::size_t>(next_)] = tick;
    next_ = (next_ + 1) % static_cast<int>(ticks_.size());
    count_ = std::min(count_ + 1, static_cast<int>(ticks_.size()));
}

int RefreshMeter::rate_mhz() const {
    if (count_ < static_cast<int>(ticks_.size())) return 0;
    const std::size_t n = ticks_.size();
    std::uint32_t shortest = 0xFFFFFFFFu, longest = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::uint32_t interval = ticks_[(static_cast<std::size_t>(next_) + i + 1) % n] -
                                       ticks_[(static_cast<std::size_t>(next_) + i) % n];
        shortest = std::min(shortest, interval);
        longest = std::max(longest, interval);
    }
    // Whole-ms ticks and waking up make 15 to 18 ms of one 60 Hz screen; a stall, or a refresh
    // missed (33 ms), stands out beyond that.
    if (longest > shortest * 3 / 2 + 2) return 0;
    const std::uint32_t span = ticks_[(static_cast<std::size_t>(next_) + n - 1) % n] - ticks_[static_cast<std::size_t>(next_)];
    if (span == 0) return 0;
    return static_cast<int>(std::uint64_t{kIntervals} * 1000 * 1000 / span);
}

int FrameSteps::refreshes_per_step_at(int rate_mhz) {
    const int n = (rate_mhz + kStepsPerSecond * 500) / (kStepsPerSecond * 1000);
    if (n < 1 || n > kMostLocked) return 0;
    return rate_mhz >= n * (kStepsPerSecond - 1) * 1000 && rate_mhz <= n * (kStepsPerSecond + 1) * 1000 ? n : 0;
}

void FrameSteps::reset(std::uint32_t origin, int refresh_hz, bool recording) {
    origin_ = origin;
    next_ = 0;
    recording_ = recording;
    // What the system says holds until the refreshes tell otherwise: a window on the second
    // monitor, or a variable-rate screen, keeps to another rate than the one reported.
    measured_ = !recording;
    refreshes_per_step_ = recording || refresh_hz <= 0 ? 0 : refreshes_per_step_at(refresh_hz * 1000);
    since_step_ = kMostLocked;
    meter_.clear();
}

std::uint32_t FrameSteps::step_time(std::uint64_t k) const {
    return origin_ + static_cast<std::uint32_t>(k * 1000 / kStepsPerSecond);
}

const std::vector<std::uint32_t>& FrameSteps::due(std::uint32_t now, std::uint32_t real_tick) {
    due_.clear();
    if (measured_) {
        meter_.add(real_tick);
        // An uneven run keeps the last verdict: a stall says nothing about the screen.
        if (const int mhz = meter_.rate_mhz(); mhz > 0) refreshes_per_step_ = refreshes_per_step_at(mhz);
    }
    since_step_ = std::min(since_step_ + 1, kMostLocked);
    // Show time before the grid's start: only an author's jump back, which restarts the grid.
    if (now < origin_) return due_;
    // The last step at or before now: k * 1000 / 60 <= d, that is k * 1000 < 60 * (d + 1).
    const std::uint64_t last = ((std::uint64_t{now - origin_} + 1) * kStepsPerSecond - 1) / 1000;
    if (refreshes_per_step_ > 0) {
        // Refreshes that keep step with the grid's period but not its phase: a grid boundary that
        // falls on a refresh would make the wake-up's jitter decide between steps, every time.
        if (since_step_ >= refreshes_per_step_) {
            due_.push_back(now);
            since_step_ = 0;
        }
        next_ = last + 1;
        return due_;
    }
    if (last < next_) return due_;
    // After a pause or a stall the effects go on from where they were, not at a race.
    if (!recording_ && last - next_ + 1 > kMostMadeUp) next_ = last + 1 - kMostMadeUp;
    for (std::uint64_t k = next_; k <= last; ++k) due_.push_back(step_time(k));
    next_ = last + 1;
    since_step_ = 0;
    return due_;
}

void FrameSteps::restart(std::uint32_t now) {
    origin_ = now;
    next_ = 0;
    since_step_ = kMostLocked;
}
