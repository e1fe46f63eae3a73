// When the effects step: 60 times a second of show time, whatever the screen's refresh rate.
// The show was made for a 60 Hz full-screen mode, where each refresh moved the effects that
// step per frame (noise, fire, automaton, painter tiles, particles) by one step.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The refresh rate a run of refreshes keeps to, from their ticks (ms).
class RefreshMeter {
public:
    static constexpr int kIntervals = 32;   // about half a second at 60 Hz: ±0.1 Hz from whole-ms ticks
    void add(std::uint32_t tick);           // one refresh at tick
    // mHz of the last kIntervals refreshes; 0 until there are that many, or while they are too
    // uneven to tell (a stall, a pause, a window that was away)
    int rate_mhz() const;
    void clear() { count_ = 0; }

private:
    std::array<std::uint32_t, kIntervals + 1> ticks_{};  // a ring, oldest at next_ once full
    int next_ = 0, count_ = 0;
};

class FrameSteps {
public:
    static constexpr int kStepsPerSecond = 60;
    static constexpr int kMostMadeUp = 3;   // steps one refresh takes after a stall: a 20 Hz screen keeps time
    static constexpr int kMostLocked = 4;   // up to 240 Hz a whole number of refreshes makes a step

    // origin: show time (ms) of the first step. refresh_hz: the screen's rate as its system reports
    // it, 0 when unknown; the refreshes themselves are measured and prevail once they tell.
    // recording: on the grid at every rate, every step taken.
    void reset(std::uint32_t origin, int refresh_hz, bool recording);
    // The steps due at a refresh at show time now, read at real tick real_tick (ms): their show
    // times, oldest first; often none on a fast screen, two on a 30 Hz one.
    const std::vector<std::uint32_t>& due(std::uint32_t now, std::uint32_t real_tick);
    void restart(std::uint32_t now);        // after a jump: the grid starts again at now, due at once
    // A screen within 1 Hz of 60 (59.94 included) steps once per refresh at the refresh's own time,
    // exactly as the show was made; one within 2 Hz of 120 once every two refreshes, and so on.
    // 0: any other rate, whose steps fall on show times origin + k * 1000 / 60 (rounded down).
    int refreshes_per_step() const { return refreshes_per_step_; }
    static int refreshes_per_step_at(int rate_mhz);

private:
    std::uint32_t step_time(std::uint64_t k) const;
    std::uint32_t origin_ = 0;
    std::uint64_t next_ = 0;                // the first step not taken yet
    bool recording_ = false, measured_ = true;
    int refreshes_per_step_ = 0;
    int since_step_ = 0;                    // refreshes since the last one that stepped
    RefreshMeter meter_;
    std::vector<std::uint32_t> due_;
};
