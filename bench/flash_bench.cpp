// What measuring one frame's flashing costs: every pixel through the table into its cell, then
// the regions' colours and counters. Beside it, one read of the frame, the floor.
#include <cstdint>
#include <numeric>

#include <benchmark/benchmark.h>

#include "flash_meter.h"
#include "noisy_frame.h"
#include "picture.h"

namespace {

constexpr int kW = 800, kH = 600;

void BM_FlashMeterFrame(benchmark::State& state) {
    const Picture frame = noisy_frame();
    flash::FlashMeter meter;
    std::uint32_t t = 0;
    for (auto _ : state) {
        meter.add_frame(t, frame);
        t += 16;
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FlashMeterFrame)->Name("flash/meter_frame")->Unit(benchmark::kMicrosecond);

// Summing the frame's raw pixels: reading it once, no table.
void BM_FlashReadFrame(benchmark::State& state) {
    const Picture frame = noisy_frame();
    for (auto _ : state) {
        const std::uint16_t* px = frame.row_as<Rgb565>(0);
        benchmark::DoNotOptimize(std::accumulate(px, px + kW * kH, std::uint64_t{0}));
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FlashReadFrame)->Name("flash/read_frame")->Unit(benchmark::kMicrosecond);

}  // namespace
