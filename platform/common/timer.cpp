/*
 * Turns counted events into a rate once at least 1000 ms have passed: 30 events in 1200 ms give
 * 25.
 */
#include "timer.h"

#include "basics.h"

void TDXTimer::reset(std::uint32_t now) {
    last_ = now;
    events_ = 0;
    started_ = true;
}

void TDXTimer::count_event(std::uint32_t now) {
    if (!started_) reset(now);
    ++events_;
    // Unsigned subtraction stays right when the clock wraps past zero.
    std::uint32_t elapsed = now - last_;
    if (elapsed >= 1000) {
        frame_rate_ = Round(static_cast<long double>(events_) * 1000.0L / elapsed);
        last_ = now;
        events_ = 0;
    }
}
