// Frame times in the browser, measured as bench/ measures them natively: one whole frame of an
// effect on the off-screen display in steady state (fill black, Update, Render, the flip's
// hand-over), the tick advancing 16 or 17 ms; and, apart, the page's own cost of showing a
// frame (RGB565 to RGBA and the canvas).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "UEfekty.h"
#include "display.h"
#include "paths.h"
#include "random.h"

namespace {

// Figures of one run of frames, plus "worst_us": the slowest frame once each frame's time is
// the least of its repetitions. Frames repeat exactly (same seed, same ticks), and a frame is
// only ever slowed by what else the machine does, so that least time is the frame's own cost.
std::string summary(const std::vector<std::vector<double>>& runs) {
    std::vector<double> us = runs.front();
    std::vector<double> least = runs.front();
    for (const auto& run : runs)
        for (std::size_t i = 0; i < least.size(); ++i) least[i] = std::min(least[i], run[i]);
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    char text[200];
    std::snprintf(text, sizeof text,
                  "{\"frames\":%zu,\"runs\":%zu,\"mean_us\":%.1f,\"median_us\":%.1f,\"p99_us\":%.1f,"
                  "\"max_us\":%.1f,\"worst_us\":%.1f}",
                  us.size(), runs.size(), sum / static_cast<double>(us.size()), us[us.size() / 2],
                  us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back(),
                  *std::max_element(least.begin(), least.end()));
    return text;
}

}  // namespace

extern "C" {

// Times frames of one effect after 120 frames to settle, RUNS times over from the same seed;
// a JSON object of the figures. The credits start again after the 1,660 frames the show's
// timeline gives them, untimed.
EMSCRIPTEN_KEEPALIVE const char* web_bench_effect(int kind, int param, int frames, int runs) {
    static std::string result;
    set_data_directory("/show/");
    std::vector<std::vector<double>> times;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        auto display = make_offscreen_display([](const Picture&) {});
        display->Initialize();
        DisplayRef = display.get();
        seed_random(1);
        std::unique_ptr<TCustomEfekt> effect = create_effect(kind, param);
        std::uint32_t tick = 100000;
        unsigned count = 0;
        int since_start = 0;
        std::vector<double> us;
        for (int i = 0; i < 120 + frames; ++i) {
            if (kind == 10 && since_start >= 1660) {
                effect = create_effect(kind, param);
                since_start = 0;
            }
            const double t0 = emscripten_get_now();
            tick += (count++ % 3 == 0) ? 17 : 16;
            ++since_start;
            TDirectDrawSurface& back = display->Surface();
            back.Fill(0);
            effect->Update(tick);
            effect->Render(back);
            display->Flip();
            const double t1 = emscripten_get_now();
            if (i >= 120) us.push_back((t1 - t0) * 1000.0);
        }
        effect.reset();
        DisplayRef = nullptr;
        times.push_back(std::move(us));
    }
    result = summary(times);
    return result.c_str();
}

// The page's cost of one frame: the canvas display's flip of a back surface.
EMSCRIPTEN_KEEPALIVE const char* web_bench_present(int frames, int runs) {
    static std::string result;
    auto display = make_screen_display({});
    display->Initialize();
    std::vector<std::vector<double>> times;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        std::vector<double> us;
        for (int i = 0; i < frames; ++i) {
            display->Surface().Fill(static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFF);
            const double t0 = emscripten_get_now();
            display->Flip();
            us.push_back((emscripten_get_now() - t0) * 1000.0);
        }
        times.push_back(std::move(us));
    }
    display->Finalize();
    result = summary(times);
    return result.c_str();
}

}  // extern "C"
