// The show's one pseudo-random generator: seed := seed * 134775813 + 1 (mod 2^32).
// Every effect depends on the exact order and number of draws.
#pragma once

#include <cstdint>

extern std::uint32_t RandSeed;

// Draws (each advances the seed once)
std::int32_t Random(std::int32_t n);  // 0 .. n-1: high 32 bits of seed * n; n <= 0 gives 0
double Random();                      // [0, 1): seed / 2^32

// The step every draw makes to the seed (for loops that keep the seed in a register)
constexpr std::uint32_t next_seed(std::uint32_t seed) { return seed * 134775813u + 1u; }

// Seeding
void seed_random(std::uint32_t seed);
std::uint32_t time_of_day_seed();     // ms since local midnight
