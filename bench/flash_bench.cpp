// What measuring one frame's flashing costs: every pixel through the table into its cell, then
// the regions' colours and counters. Beside it, one read of the frame, the floor.
#include <cstdint>
#include <numeric>

#include <benchmark/benchmark.h>

#include "flash_meter.h"
#include "picture.h"
#include "random.h"

namespace {

constexpr int kW = 800, kH = 600;

Picture noisy_frame() {
    Picture p(PixelFormat::Rgb565);
    p.resize(kW, kH);
    seed_random(3);
    auto* px = p.row_as<Rgb565>(0);
    for (int i = 0; i < kW * kH; ++i) px[i] = static_cast<std::uint16_t>(Random(65536));
    return p;
}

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
