/*
 * Both overloads advance the shared RandSeed exactly one step, even when n <= 0.
 */
#include "random.h"

#include "clock.h"

std::uint32_t RandSeed = 0;

std::int32_t Random(std::int32_t n) {
    RandSeed = next_seed(RandSeed);
    if (n <= 0) return 0;
    // The high half of the product scales the seed to 0..n-1: seed 0x80000000 with n = 4 gives 2.
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(RandSeed) * static_cast<std::uint32_t>(n)) >> 32);
}

double Random() {
    RandSeed = next_seed(RandSeed);
    return RandSeed / 4294967296.0;
}

void seed_random(std::uint32_t seed) { RandSeed = seed; }

std::uint32_t time_of_day_seed() { return local_time_of_day_ms(); }
