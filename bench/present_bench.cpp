// What handing a finished frame to the screen costs beyond the frame itself. The back
// surface is RGB565; SDL 2's OpenGL and OpenGL ES 2 renderers keep no 16-bit textures, so
// an RGB565 streaming texture is backed by their first format without alpha, RGB888
// (XRGB8888), and converted to it inside SDL_UpdateTexture.
#include <cstdint>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "noisy_frame.h"
#include "picture.h"

namespace {

constexpr int kW = 800, kH = 600;

// The conversion SDL does for an RGB565 texture on a renderer without 16-bit textures.
void BM_PresentSdlConvert(benchmark::State& state) {
    const Picture frame = noisy_frame();
    std::vector<std::uint32_t> out(kW * kH);
    for (auto _ : state) {
        SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_RGB565, frame.data(), frame.pitch(), SDL_PIXELFORMAT_RGB888,
                          out.data(), kW * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PresentSdlConvert)->Name("present/convert_565_to_8888/sdl")->Unit(benchmark::kMicrosecond);

// A plain span loop over the pixel format, what a display could run into a locked RGB888
// texture itself: the same bits as Xrgb8888::pack(Rgb565::unpack(p)).
void BM_PresentSpanConvert(benchmark::State& state) {
    const Picture frame = noisy_frame();
    std::vector<std::uint32_t> out(kW * kH);
    for (auto _ : state) {
        const std::uint16_t* s = frame.row_as<Rgb565>(0);
        std::uint32_t* d = out.data();
        for (int i = 0; i < kW * kH; ++i) {
            const std::uint32_t p = s[i], r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
            d[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PresentSpanConvert)->Name("present/convert_565_to_8888/span")->Unit(benchmark::kMicrosecond);

} // namespace
