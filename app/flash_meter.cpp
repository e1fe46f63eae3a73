#include "flash_meter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "display.h"
#include "pixels.h"

namespace flash {

namespace {

// Linear channels in 13-bit fixed point, three to a 64-bit word 21 bits apart: a cell's row (at
// most 134 pixels of 8191) fits its field, so one table read and one add per pixel.
constexpr int kFixedBits = 13;
constexpr std::uint64_t kFixedOne = (1u << kFixedBits) - 1;
constexpr int kFieldBits = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
static_assert(134 * kFixedOne <= kFieldMask);

const std::vector<std::uint64_t>& packed_linear() {
    static const std::vector<std::uint64_t> table = [] {
        std::vector<std::uint64_t> t(65536);
        const auto fixed = [](std::uint32_t channel) {
            return static_cast<std::uint64_t>(std::lround(srgb_to_linear(channel / 255.0) * kFixedOne));
        };
        for (std::uint32_t p = 0; p < t.size(); ++p) {
            const TColor c = Rgb565::unpack(static_cast<Rgb565::Pixel>(p));
            t[p] = fixed(R(c)) | fixed(G(c)) << kFieldBits | fixed(B(c)) << (2 * kFieldBits);
        }
        return t;
    }();
    return table;
}

// Cell boundaries: a sixth of the picture each way, the last cell ending at the edge.
int cell_edge(int index, int cells, int size) { return index * size / cells; }

struct Xyz {
    double x, y, z;
};
Xyz to_xyz(const LinearRgb& c) {
    return {0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b,  // sRGB primaries, D65 white
            0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b,
            0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b};
}

LinearRgb with_flare(const LinearRgb& c) { return {c.r + kFlare, c.g + kFlare, c.b + kFlare}; }

double distance(const RegionState& a, const RegionState& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

double srgb_to_linear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double relative_luminance(const LinearRgb& c) { return to_xyz(c).y; }

// Black has no chromaticity of its own; a little neutral light, as a room reflects from any
// screen, gives it the white point's, and moves a barely visible red towards white.
Chromaticity chromaticity(const LinearRgb& c) {
    const Xyz xyz = to_xyz(with_flare(c));
    const double d = xyz.x + 15 * xyz.y + 3 * xyz.z;
    return {4 * xyz.x / d, 9 * xyz.y / d};
}

bool saturated_red(const LinearRgb& c) {
    const LinearRgb f = with_flare(c);
    return f.r >= kRedRatio * (f.r + f.g + f.b);
}

// A transition is a swing of the region's value between two turning points. A swing runs from
// its anchor (the last turning point); its far end is the value farthest from the anchor so far.
// The swing turns when the value comes back from the far end, towards the anchor, by at least the
// change, or past the anchor farther than the far end (a first swing still short of the change):
// the far end becomes the next anchor. Small wiggles on the way thus neither end a swing nor
// count, and a rise made of small steps with dips between adds up. A swing counts once, in
// the first frame in which its value is the change away from its anchor (10 % luminance, or more
// than 0.2 in u'v') and the anchor or that value qualifies (the darker image below 0.8; a
// saturated red at either end). Successive swings run in opposing directions, so two
// transitions make one flash.
bool TransitionCounter::add(const RegionState& state) {
    if (!started_) {
        started_ = true;
        anchor_ = far_ = state;
        return false;
    }
    const double back = (state.x - far_.x) * (anchor_.x - far_.x) + (state.y - far_.y) * (anchor_.y - far_.y);
    const bool farther = distance(state, anchor_) > distance(far_, anchor_);
    if (back > 0 && (farther || reaches(distance(state, far_)))) {
        anchor_ = far_;
        far_ = state;
        counted_ = false;
    } else if (farther) {
        far_ = state;
    }
    if (counted_ || !reaches(distance(state, anchor_)) || !(anchor_.qualifies || state.qualifies)) return false;
    counted_ = true;
    return true;
}

// The 10-degree field is a third of the picture each way, 266 x 200 of 800 x 600 as WCAG's
// 341 x 256 of 1024 x 768. Regions are two by two cells of a sixth, one every cell: they overlap
// by half, so a flash the size of a region anywhere has at least (3/4)^2 of its area in one of
// them, and together they cover the whole picture, edges included.
FlashMeter::FlashMeter()
    : general_(kRegions, TransitionCounter(kLuminanceChange, true)), red_(kRegions, TransitionCounter(kChromaChange, false)) {
    constexpr int w = TDXDraw::kWidth, h = TDXDraw::kHeight;
    for (int ry = 0; ry < kRegionsDown; ++ry)
        for (int rx = 0; rx < kRegionsAcross; ++rx)
            region_pixels_[static_cast<std::size_t>(rx + ry * kRegionsAcross)] =
                std::int64_t{cell_edge(rx + kRegionCells, kCellsAcross, w) - cell_edge(rx, kCellsAcross, w)} *
                (cell_edge(ry + kRegionCells, kCellsDown, h) - cell_edge(ry, kCellsDown, h));
}

void FlashMeter::add_frame(std::uint32_t show_ms, const Picture& frame) {
    assert(frame.format() == PixelFormat::Rgb565 && frame.width() == TDXDraw::kWidth &&
           frame.height() == TDXDraw::kHeight);
    const std::vector<std::uint64_t>& table = packed_linear();
    cells_.fill(0);
    for (int y = 0; y < frame.height(); ++y) {
        const Rgb565::Pixel* row = frame.row_as<Rgb565>(y);
        const int cy = y * kCellsDown / frame.height();
        std::uint64_t* cell = &cells_[static_cast<std::size_t>(3 * kCellsAcross * cy)];
        for (int cx = 0; cx < kCellsAcross; ++cx, cell += 3) {
            std::uint64_t packed = 0;
            for (int x = cell_edge(cx, kCellsAcross, frame.width()), end = cell_edge(cx + 1, kCellsAcross, frame.width());
                 x < end; ++x)
                packed += table[row[x]];
            cell[0] += packed & kFieldMask;
            cell[1] += packed >> kFieldBits & kFieldMask;
            cell[2] += packed >> (2 * kFieldBits);
        }
    }
    for (int region = 0; region < kRegions; ++region) {
        const LinearRgb c = region_colour(region);
        const Chromaticity uv = chromaticity(c);
        const double luminance = relative_luminance(c);
        const auto r = static_cast<std::size_t>(region);
        if (general_[r].add({luminance, 0, luminance < kDarkerBelow})) general_times_[r].push_back(show_ms);
        if (red_[r].add({uv.u, uv.v, saturated_red(c)})) red_times_[r].push_back(show_ms);
    }
    ++frames_;
}

LinearRgb FlashMeter::region_colour(int region) const {
    const int rx = region % kRegionsAcross, ry = region / kRegionsAcross;
    std::uint64_t sum[3] = {};
    for (int cy = ry; cy < ry + kRegionCells; ++cy)
        for (int cx = rx; cx < rx + kRegionCells; ++cx)
            for (int channel = 0; channel < 3; ++channel)
                sum[channel] += cells_[static_cast<std::size_t>(3 * (cx + cy * kCellsAcross) + channel)];
    const double scale = static_cast<double>(kFixedOne) * static_cast<double>(region_pixels_[static_cast<std::size_t>(region)]);
    return {static_cast<double>(sum[0]) / scale, static_cast<double>(sum[1]) / scale, static_cast<double>(sum[2]) / scale};
}

// The busiest window of a region can be taken to begin at one of its transitions, or at from_ms
// itself when the first transition after it lies past to_ms.
int FlashMeter::most_transitions(Kind kind, std::uint32_t from_ms, std::uint32_t to_ms) const {
    const auto& times = kind == Kind::General ? general_times_ : red_times_;
    int most = 0;
    for (const std::vector<std::uint32_t>& t : times) {
        const auto count_from = [&](std::uint32_t start) {
            const auto first = std::lower_bound(t.begin(), t.end(), start);
            const auto last = std::lower_bound(first, t.end(), std::uint64_t{start} + kWindowMs,
                                               [](std::uint32_t a, std::uint64_t b) { return a < b; });
            return static_cast<int>(last - first);
        };
        most = std::max(most, count_from(from_ms));
        for (auto it = std::lower_bound(t.begin(), t.end(), from_ms); it != t.end() && *it < to_ms; ++it)
            most = std::max(most, count_from(*it));
    }
    return most;
}

}  // namespace flash
