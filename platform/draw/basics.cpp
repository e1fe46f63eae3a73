#include "basics.h"

#include <cmath>
#include <limits>

std::int32_t Round(long double x) {
    // rintl rounds with the current mode, which the show never changes from to-nearest-even.
    if (std::isnan(x)) return std::numeric_limits<std::int32_t>::min();
    long double r = std::rintl(x);
    if (r < -2147483648.0L || r > 2147483647.0L) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}
