// One whole frame of each effect on the off-screen display: fill black, Update,
// Render, and the hand-over of the back surface that a flip does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "UEfekty.h"
#include "display.h"
#include "paths.h"
#include "random.h"

namespace {

// The credits read their file from the data directory: give them 60 lines of every layout.
void prepare_credits() {
    static bool done = false;
    if (done) return;
    done = true;
    auto dir = std::filesystem::temp_directory_path() / "tolvik_bench_data";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "Napisy.dat", std::ios::binary);
    const char* codes[] = {"c", "l", "r", "b"};
    for (int i = 0; i < 60; ++i) {
        if (i % 5 == 4) {
            out << "\r\n";
            continue;
        }
        out << codes[i % 4] << " " << (i % 4 == 3 ? "Left side|Right side" : "A line of credits") << " " << i << "\r\n";
    }
    set_data_directory(dir.string());
}

// The credits scroll off for good after about 2,900 frames, and a benchmark runs many more:
// they start again after the 1,660 frames (27.1 s) that the show's timeline gives them, so
// the frames measured are the ones the show draws. Every other effect keeps going as it is.
int frames_before_restart(int kind) { return kind == 10 ? 1660 : 0; }

class OffscreenShow {
public:
    OffscreenShow(int kind, int param)
        : kind_(kind), param_(param), display_(make_offscreen_display([this](const Picture& frame) {
              // A consumer that touches the frame keeps the hand-over from being optimised away.
              benchmark::DoNotOptimize(frame.data());
          })) {
        display_->Initialize();
        DisplayRef = display_.get();
        seed_random(1);
        effect_ = create_effect(kind, param);
        // Settle into steady state before timing: the first frames fill buffers and caches.
        for (int i = 0; i < 120; ++i) frame();
    }
    ~OffscreenShow() { DisplayRef = nullptr; }

    bool restart_due() const {
        const int every = frames_before_restart(kind_);
        return every > 0 && since_start_ >= every;
    }
    void restart() {
        effect_.reset();
        effect_ = create_effect(kind_, param_);
        since_start_ = 0;
    }

    void frame() {
        tick_ += (frames_++ % 3 == 0) ? 17 : 16;
        ++since_start_;
        TDirectDrawSurface& back = display_->Surface();
        back.Fill(0);
        effect_->Update(tick_);
        effect_->Render(back);
        display_->Flip();
    }

private:
    int kind_, param_;
    std::unique_ptr<OffscreenDisplay> display_;
    std::unique_ptr<TCustomEfekt> effect_;
    std::uint32_t tick_ = 100000;
    unsigned frames_ = 0;
    int since_start_ = 0;
};

void frame_benchmark(benchmark::State& state, int kind, int param) {
    prepare_credits();
    OffscreenShow show(kind, param);
    for (auto _ : state) {
        if (show.restart_due()) {
            state.PauseTiming();  // a new effect is not part of a frame in steady state
            show.restart();
            state.ResumeTiming();
        }
        show.frame();
    }
    state.SetItemsProcessed(state.iterations());
}

// The frame in which the timeline switches to an effect: the old one freed, the new one
// made, then its first frame. Caches that live for the whole process (fonts, glyphs, sine
// tables) are warm after the first iteration; the first use of the font library in a
// process costs more (see the report's notes).
void switch_benchmark(benchmark::State& state, int kind, int param) {
    prepare_credits();
    auto display = make_offscreen_display([](const Picture& frame) { benchmark::DoNotOptimize(frame.data()); });
    display->Initialize();
    DisplayRef = display.get();
    std::unique_ptr<TCustomEfekt> effect;
    std::uint32_t tick = 100000;
    for (auto _ : state) {
        seed_random(1);
        effect.reset();
        effect = create_effect(kind, param);
        tick += 16;
        TDirectDrawSurface& back = display->Surface();
        back.Fill(0);
        effect->Update(tick);
        effect->Render(back);
        display->Flip();
    }
    effect.reset();
    DisplayRef = nullptr;
    state.SetItemsProcessed(state.iterations());
}

const int kFrames[][2] = {{1, 0}, {2, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0},
                          {8, 0}, {9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}};

const bool kRegistered = [] {
    for (const auto& f : kFrames) {
        std::string name = "frame/" + std::to_string(f[0]) + "/" + std::to_string(f[1]);
        benchmark::RegisterBenchmark(name.c_str(), frame_benchmark, f[0], f[1])->Unit(benchmark::kMicrosecond);
    }
    for (const auto& f : kFrames) {
        std::string name = "switch/" + std::to_string(f[0]) + "/" + std::to_string(f[1]);
        benchmark::RegisterBenchmark(name.c_str(), switch_benchmark, f[0], f[1])->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
