// What handing a finished frame to the screen costs beyond the frame itself. The back
// surface is RGB565; SDL 2's OpenGL and OpenGL ES 2 renderers keep no 16-bit textures,
// so an RGB565 streaming texture is converted to ARGB8888 inside SDL_UpdateTexture.
#include <cstdint>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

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

// The conversion SDL does for an RGB565 texture on a renderer without 16-bit textures.
void BM_PresentSdlConvert(benchmark::State& state) {
    const Picture frame = noisy_frame();
    std::vector<std::uint32_t> out(kW * kH);
    for (auto _ : state) {
        SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_RGB565, frame.data(), frame.pitch(), SDL_PIXELFORMAT_ARGB8888,
                          out.data(), kW * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PresentSdlConvert)->Name("present/convert_565_to_8888/sdl")->Unit(benchmark::kMicrosecond);

// The same conversion by our own copy between pictures of the two formats.
void BM_PresentOursConvert(benchmark::State& state) {
    const Picture frame = noisy_frame();
    Picture out(PixelFormat::Xrgb8888);
    out.resize(kW, kH);
    for (auto _ : state) {
        out.copy_from(0, 0, frame, TRect{0, 0, kW, kH}, false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PresentOursConvert)->Name("present/convert_565_to_8888/ours")->Unit(benchmark::kMicrosecond);

} // namespace
