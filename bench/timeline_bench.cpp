// One frame of the window against timelines of growing length: finding the entry in force
// must not cost more for a longer file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "UEfekty.h"
#include "UMain.h"
#include "clock.h"
#include "display.h"
#include "paths.h"
#include "sound.h"

namespace {

// n entries of no effect spread over two seconds, every tenth out of order, and an end cue far
// away: the show at 1 s has passed half of them and has the rest ahead.
void write_timeline(const std::filesystem::path& dir, std::int64_t n) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "Efekty.dat", std::ios::binary);
    for (std::int64_t i = 0; i < n; ++i) out << (i % 10 == 9 ? i : 2 * i) * 1000 / n << " 0 0\n";
    out << "4000000000 100 0\n";
}

void BM_FrameWithTimeline(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("tolvik_bench_timeline_" + std::to_string(state.range(0)));
    write_timeline(dir, state.range(0));
    set_data_directory(dir.string());
    std::unique_ptr<OfflineSoundBackend> sound = make_offline_sound_backend();
    set_sound_backend(sound.get());
    set_virtual_tick(1);
    {
        std::unique_ptr<TDXDraw> display = make_offscreen_display([](const Picture& frame) {
            benchmark::DoNotOptimize(frame.data());
        });
        TfrmMain form(*display, {});
        display->Initialize();
        form.DXDrawInitialize();
        std::uint32_t t = 1000;
        for (auto _ : state) {
            set_virtual_tick(1 + t);
            form.DXTimerTimer();
            t = t == 1016 ? 1000 : t + 1;  // within the same stretch of the file, frame after frame
        }
        reset_effects_unit();
        form.Destroy();
    }
    set_sound_backend(nullptr);
    use_real_clock();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameWithTimeline)->Arg(1000)->Arg(1000000)->Arg(6000000)->Unit(benchmark::kMicrosecond);

}  // namespace
