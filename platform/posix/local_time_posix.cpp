/*
 * Reads the wall clock and returns its local hour, minute, second and millisecond as one count
 * below 86400000.
 */
#include "clock.h"

#include <ctime>

std::uint32_t local_time_of_day_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second (tm_sec 60) stays inside the day.
    std::uint32_t ms = (static_cast<std::uint32_t>(local.tm_hour) * 3600u + static_cast<std::uint32_t>(local.tm_min) * 60u +
                        static_cast<std::uint32_t>(local.tm_sec)) * 1000u +
                       static_cast<std::uint32_t>(now.tv_nsec / 1000000);
    // 23:59:60.500 adds up to 86400500 and wraps to 500.
    return ms % 86400000u;
}
