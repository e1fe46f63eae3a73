/*
 * Serves one tick to all callers from either the steady clock or a stored number, chosen by a flag
 * on every call.
 */
#include "clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<std::uint32_t> g_virtual_tick{0};
}  // namespace

std::uint32_t GetTickCount() {
    if (g_virtual.load(std::memory_order_relaxed)) return g_virtual_tick.load(std::memory_order_relaxed);
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeping the low 32 bits makes the count restart about every 49.7 days, so intervals need
    // unsigned subtraction.
    return static_cast<std::uint32_t>(ms);  // wraps like the classic counter
}

void set_virtual_tick(std::uint32_t tick) {
    g_virtual_tick.store(tick, std::memory_order_relaxed);
    g_virtual.store(true, std::memory_order_relaxed);
}

void use_real_clock() { g_virtual.store(false, std::memory_order_relaxed); }

bool virtual_clock_active() { return g_virtual.load(std::memory_order_relaxed); }
