// The millisecond tick (an unsigned 32-bit counter that wraps), real or virtual.
#pragma once

#include <cstdint>

std::uint32_t GetTickCount();              // monotonic ms, or the virtual tick when set

// Virtual clock (tests and the capture mode)
void set_virtual_tick(std::uint32_t tick); // from now on GetTickCount() returns tick
void use_real_clock();                     // back to the monotonic clock
bool virtual_clock_active();

// Milliseconds since midnight of the local time zone, 0 .. 86,399,999.
std::uint32_t local_time_of_day_ms();
