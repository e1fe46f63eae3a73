// The credits with the heaviest files their reader takes: the frame that makes the effect,
// the frame in which the first row comes in, and the slowest frame while they scroll (every
// frame of the first 12 s, then 200 frames at each of eight points through the file and past
// its end, where every row on screen is new). Reported as counters, in processor time:
// start_ms, appear_ms, worst_frame_ms and slowest_ms (the largest of them all); the show's
// target is under 20 ms for every one. The font is opened before the clock starts, as an
// earlier effect or the FPS line would have done in the show.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>

#include <benchmark/benchmark.h>

#include "efekt_koniec.h"
#include "paths.h"
#include "surface.h"

namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

std::string fill(std::string head, std::string_view unit) {
    while (head.size() + unit.size() <= TEfektKoniec::kMaxBytes) head += unit;
    return head;
}

struct Heavy {
    const char* name;
    std::string (*bytes)();
};

const Heavy kHeavy[] = {
    {"every_character_once",
     [] {
         std::string s = "c ";
         for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
             if (c >= 0xD800 && c <= 0xDFFF) continue;
             const std::string one = utf8(c);
             if (s.size() + one.size() > TEfektKoniec::kMaxBytes) break;
             s += one;
         }
         return s;
     }},
    {"one_centred_line", [] { return fill("c ", "W"); }},
    {"one_left_line", [] { return fill("l ", "Mi"); }},
    {"one_split_line", [] { return fill("b " + std::string(1 << 21, 'L') + "|", "R"); }},
    {"stacked_marks", [] { return fill("r A", "\xCC\x81"); }},
    {"only_line_breaks", [] { return std::string(TEfektKoniec::kMaxBytes, '\n'); }},
    {"lines_of_2000_letters", [] { return fill("", "c " + std::string(2000, 'x') + "\n"); }},
    {"short_lines", [] { return fill("", "b Left side|Right side\n"); }},
};

// Processor time of this thread: on a shared machine wall time mostly measures the neighbours.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void heavy_credits(benchmark::State& state, const Heavy* heavy) {
    const auto dir = std::filesystem::temp_directory_path() / "tolvik_bench_heavy_credits";
    std::filesystem::create_directories(dir);
    {
        const std::string bytes = heavy->bytes();
        std::ofstream(dir / "Napisy.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    set_data_directory(dir.string());
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    back.Canvas().Font.Name = "Verdana";
    back.Canvas().Font.Size = 18;
    back.Canvas().Font.Bold = true;
    (void)back.Canvas().TextHeight("X");
    double start = 0, appear = 0, worst = 0;
    for (auto _ : state) {
#ifdef __GLIBC__
        // The show makes the effect once, so its file's buffer is memory never touched before:
        // the free memory the last iteration left is given back, so that every iteration pays
        // for touching new memory as the show does, not only the first.
        malloc_trim(0);
#endif
        std::uint32_t tick = 100000;
        const double t0 = cpu_ms();
        TEfektKoniec effect(0);
        back.Fill(0);
        effect.Update(tick);
        effect.Render(back);
        start = std::max(start, cpu_ms() - t0);
        auto frame = [&] {
            tick += 16;
            back.Fill(0);
            const double t = cpu_ms();
            effect.Update(tick);
            effect.Render(back);
            const double took = cpu_ms() - t;
            worst = std::max(worst, took);
            return took;
        };
        // Row 0 comes in once its top rounds to less than 600.
        for (int i = 0; i < 750; ++i) {
            const bool before = effect.FScroll >= 599.5;
            const double took = frame();
            if (before && effect.FScroll < 599.5) appear = std::max(appear, took);
        }
        const double length = static_cast<double>(effect.FLines.Count()) * back.Canvas().TextHeight("X");
        for (int k = 1; k <= 8; ++k) {
            effect.FScroll = 600.0 - length * k / 7;
            for (int i = 0; i < 200; ++i) frame();
        }
    }
    state.counters["start_ms"] = start;
    state.counters["appear_ms"] = appear;
    state.counters["worst_frame_ms"] = worst;
    state.counters["slowest_ms"] = std::max(start, worst);
    set_data_directory("");
}

const bool kRegistered = [] {
    for (const Heavy& h : kHeavy)
        benchmark::RegisterBenchmark((std::string("credits_heavy/") + h.name).c_str(), heavy_credits, &h)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
