// The canvas and surface operations the effects spend their frames in, each beside a
// library peer doing the same work on the same 800 x 600 RGB565 picture.
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include "bitmap.h"
#include "canvas.h"
#include "random.h"
#include "surface.h"

namespace {

// Times grid filling, stretching, rotating and disc drawing, once through the program's own canvas
// or surface and once through SDL, pixman or cairo, with a plain memory copy as the lower bound.
// Each benchmark builds its pictures and inputs before its state loop, so allocation and setup
// stay out of the measured time. The two sides of a pair draw from the same helper or constants
// and report the same item count, so their rates compare directly. The initializer at the end
// registers them under paired names.
constexpr int kW = 800, kH = 600;
constexpr TColor kCellColour = RGB(200, 180, 150);

// The automaton's 266 x 200 cells (2 x 2 at a 3-pixel pitch) and the fire's 114 x 85 blocks (7 x 7).
struct Grid {
    // size is a block's side and pitch the step from one block's start to the next: 2 at 3 leaves
    // one-pixel gaps, 7 at 7 leaves none.
    int size, pitch, cols, rows;
};
// Both grids stay inside the picture: 266 * 3 = 798 and 200 * 3 = 600, 114 * 7 = 798 and 85 * 7 =
// 595.
constexpr Grid kGrid2{2, 3, 266, 200}, kGrid7{7, 7, 114, 85};

void fill_grid_ours(benchmark::State& state, Grid g) {
    Picture p(PixelFormat::Rgb565);
    p.resize(kW, kH);
    TCanvas c(p);
    c.Brush.SetColor(kCellColour);
    for (auto _ : state) {
        // One call per cell, so the cost of a call counts as well as the pixels: 53200 calls a
        // pass for the small grid, 9690 for the large.
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x)
                c.FillRect(g.pitch * x, g.pitch * y, g.pitch * x + g.size, g.pitch * y + g.size);
        // These two barriers make the pixels count as used; without them the compiler might drop
        // drawing whose result nobody reads.
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * g.cols * g.rows);
}

// The rectangles are listed before the clock runs and go down in a single call, so this side pays
// no call per cell.
void fill_grid_sdl(benchmark::State& state, Grid g) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
    std::vector<SDL_Rect> rects;
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x) rects.push_back({g.pitch * x, g.pitch * y, g.size, g.size});
    const Uint32 colour = SDL_MapRGB(s->format, R(kCellColour), G(kCellColour), B(kCellColour));
    for (auto _ : state) {
        SDL_FillRects(s, rects.data(), static_cast<int>(rects.size()), colour);
        benchmark::DoNotOptimize(s->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    state.SetItemsProcessed(state.iterations() * g.cols * g.rows);
}

// The noise effect's picture: 320 x 240 grey noise at 32 bits, enlarged onto the screen.
void noise_into(std::uint8_t* bytes, int pitch, int w, int h) {
    // Reseeding here gives both stretch benchmarks the same noise, whichever runs first or alone.
    seed_random(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(bytes + y * pitch + 4 * x, Random(196), 4);
}

void stretch_ours(benchmark::State& state) {
    TDIB dib;
    dib.SetSize(320, 240, 32);
    // noise_into steps forward from this pointer, so it relies on the rows following row 0 in
    // memory, 1280 bytes apart.
    noise_into(dib.ScanLine(0), 320 * 4, 320, 240);
    Picture p(PixelFormat::Rgb565);
    p.resize(kW, kH);
    TCanvas c(p);
    for (auto _ : state) {
        c.StretchDraw(TRect{0, 0, kW, kH}, dib);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void stretch_sdl(benchmark::State& state) {
    // This format has no alpha, so the blit converts and copies without blending, whatever the
    // noise puts in the fourth byte.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
    // The surface's own pitch is passed because SDL may pad its rows.
    noise_into(static_cast<std::uint8_t*>(src->pixels), src->pitch, 320, 240);
    SDL_Rect full{0, 0, kW, kH};
    for (auto _ : state) {
        SDL_BlitScaled(src, nullptr, dst, &full);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// The line pattern's picture: rosettes of chords on black, 480 x 480.
void draw_rosettes(TCanvas& c) {
    // Colours and divisors pair up by index: yellow has radius 480 / 2 = 240, then green 160, red
    // 96 and white 48. Forty steps of pi / 20 make a full turn, and each chord joins two points a
    // quarter turn apart.
    const TColor colours[] = {RGB(255, 255, 0), RGB(0, 255, 0), RGB(255, 0, 0), RGB(255, 255, 255)};
    const int divisors[] = {2, 3, 5, 10};
    double a = 0;
    for (int i = 0; i < 40; ++i, a += std::numbers::pi / 20)
        for (int k = 0; k < 4; ++k) {
            c.Pen.Color = colours[k];
            c.MoveTo(Round(std::cos(a) * 480 / divisors[k] + 240), Round(240 - std::sin(a) * 480 / divisors[k]));
            c.LineTo(Round(std::cos(a + std::numbers::pi / 2) * 480 / divisors[k] + 240),
                     Round(240 - std::sin(a + std::numbers::pi / 2) * 480 / divisors[k]));
        }
}

// Counted in 256ths of a turn: 8 * 360 / 256 = 11.25. The pixman side converts it to radians by
// the same rule.
constexpr int kTurnAngle = 8; // 11.25 degrees

void rotate_ours(benchmark::State& state) {
    TDirectDrawSurface src, dst;
    src.SetSize(480, 480);
    draw_rosettes(src.Canvas());
    dst.SetSize(kW, kH);
    for (auto _ : state) {
        dst.DrawRotate(400, 300, 480, 480, TRect{0, 0, 480, 480}, src, 0.5, 0.5, false, kTurnAngle);
        benchmark::DoNotOptimize(dst.pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 480 * 480);
}

void rotate_pixman(benchmark::State& state) {
    TDirectDrawSurface pattern;
    pattern.SetSize(480, 480);
    draw_rosettes(pattern.Canvas());
    std::vector<std::uint16_t> src_bits(480 * 480), dst_bits(kW * kH);
    // Copies 480 * 480 two-byte pixels in one run, which needs the pattern's rows to be RGB565 and
    // without padding.
    std::memcpy(src_bits.data(), pattern.pixels().data(), src_bits.size() * 2);
    // pixman only borrows these bits, so the vectors must outlive the images. It also wants
    // strides that are multiples of four bytes, as 960 and 1600 are.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, 480, 480,
                                                   reinterpret_cast<std::uint32_t*>(src_bits.data()), 480 * 2);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH,
                                                   reinterpret_cast<std::uint32_t*>(dst_bits.data()), kW * 2);
    // Destination -> source: u = c*(x-400) + s*(y-300) + 240, v = -s*(x-400) + c*(y-300) + 240.
    const double th = 2 * std::numbers::pi * kTurnAngle / 256, c = std::cos(th), s = std::sin(th);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(s);
    // The offsets send the screen point (400, 300) to the pattern's centre (240, 240). The last
    // matrix row keeps its identity values, so the mapping stays affine.
    t.matrix[0][2] = pixman_double_to_fixed(240 - 400 * c - 300 * s);
    t.matrix[1][0] = pixman_double_to_fixed(-s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(240 + 400 * s - 300 * c);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The turned square's bounding box, as ours walks it.
    const int half = static_cast<int>(std::ceil(240 * (c + s)));
    // Here 240 * (0.981 + 0.195) is about 282.2, so half is 283 and the box runs from (117, 17)
    // for 566 pixels each way. The sum c + s bounds the square only while both are non-negative,
    // up to a quarter turn.
    const int bx = 400 - half, by = 300 - half, bw = 2 * half, bh = 2 * half;
    for (auto _ : state) {
        // The source origin repeats the destination's because the transform expects screen
        // coordinates; with 0, 0 the pattern would be sampled from the wrong place.
        pixman_image_composite(PIXMAN_OP_SRC, src, nullptr, dst, bx, by, 0, 0, bx, by, bw, bh);
        benchmark::DoNotOptimize(dst_bits.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * 480 * 480);
}

// The point cloud's discs: 600 grey circles of 19 pixels across, pen and brush alike.
struct Disc {
    int x, y;
    std::uint8_t grey;
};

std::vector<Disc> discs() {
    // The fixed seed gives both disc benchmarks the same 600 discs.
    seed_random(2);
    std::vector<Disc> d(600);
    for (auto& disc : d) {
        disc.x = 100 + Random(600);
        disc.y = 100 + Random(400);
        disc.grey = static_cast<std::uint8_t>(150 + Random(100));
    }
    return d;
}

void discs_ours(benchmark::State& state) {
    const auto d = discs();
    Picture p(PixelFormat::Rgb565);
    p.resize(kW, kH);
    TCanvas c(p);
    c.Brush.SetStyle(bsSolid);
    for (auto _ : state) {
        for (const Disc& disc : d) {
            const TColor g = RGB(disc.grey, disc.grey, disc.grey);
            c.Pen.Color = g;
            c.Brush.SetColor(g);
            // The box is 19 by 19 from the disc's corner; x and y are not its centre.
            c.Ellipse(disc.x, disc.y, disc.x + 19, disc.y + 19);
        }
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * d.size());
}

void discs_cairo(benchmark::State& state) {
    const auto d = discs();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kW, kH);
    cairo_t* cr = cairo_create(s);
    // Smoothed edges would be extra work that turns the comparison uneven.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        for (const Disc& disc : d) {
            cairo_set_source_rgb(cr, disc.grey / 255.0, disc.grey / 255.0, disc.grey / 255.0);
            // Centre and radius of 9.5 span x to x + 19, the same box as the Ellipse call.
            cairo_arc(cr, disc.x + 9.5, disc.y + 9.5, 9.5, 0, 2 * std::numbers::pi);
            // Filling also clears the path, so the next arc starts afresh instead of being joined
            // to this one.
            cairo_fill(cr);
        }
        // cairo requires a flush before the pixels are accessed directly, and it keeps any pending
        // drawing inside the timed pass.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.SetItemsProcessed(state.iterations() * d.size());
}

// The least a frame can cost: one copy of 800 x 600 RGB565.
void frame_copy(benchmark::State& state) {
    std::vector<std::uint16_t> a(kW * kH, 0x1234), b(kW * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // Reports bytes rather than items: 960000 for each pass.
    state.SetBytesProcessed(state.iterations() * a.size() * 2);
}

// Being a namespace-scope initializer, the lambda registers everything during static
// initialization; the bool exists only to make it run.
const bool registered = [] {
    benchmark::RegisterBenchmark("peer/fill_grid_2x2/ours", fill_grid_ours, kGrid2);
    benchmark::RegisterBenchmark("peer/fill_grid_2x2/sdl", fill_grid_sdl, kGrid2);
    benchmark::RegisterBenchmark("peer/fill_grid_7x7/ours", fill_grid_ours, kGrid7);
    benchmark::RegisterBenchmark("peer/fill_grid_7x7/sdl", fill_grid_sdl, kGrid7);
    benchmark::RegisterBenchmark("peer/stretch/ours", stretch_ours);
    benchmark::RegisterBenchmark("peer/stretch/sdl", stretch_sdl);
    benchmark::RegisterBenchmark("peer/rotate/ours", rotate_ours);
    benchmark::RegisterBenchmark("peer/rotate/pixman", rotate_pixman);
    benchmark::RegisterBenchmark("peer/discs/ours", discs_ours);
    benchmark::RegisterBenchmark("peer/discs/cairo", discs_cairo);
    benchmark::RegisterBenchmark("floor/frame_copy", frame_copy);
    return true;
}();

} // namespace
