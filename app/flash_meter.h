// The flashing of a sequence of frames, measured against the WCAG 2.x general-flash and red-flash
// thresholds with the regional averaging of ITU-R BT.1702. How a transition is counted is in
// flash_meter.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "picture.h"

namespace flash {

// Thresholds (relative luminance and linear channels 0..1, chromaticity in CIE 1976 u'v')
inline constexpr double kLuminanceChange = 0.10;  // a general transition changes at least this much ...
inline constexpr double kDarkerBelow = 0.80;      // ... with the darker state below this
inline constexpr double kRedRatio = 0.80;         // saturated red: R / (R + G + B) at least this
inline constexpr double kChromaChange = 0.20;     // a red transition moves more than this in u'v'
inline constexpr double kFlare = 0.01;            // neutral light added to every channel before chromaticity
inline constexpr std::uint32_t kWindowMs = 1000;  // transitions are counted in every window this long
inline constexpr int kMostTransitions = 6;        // in one window: three flashes; more fails

// One colour as linear sRGB channels, 0..1
struct LinearRgb {
    double r = 0, g = 0, b = 0;
};
double srgb_to_linear(double encoded);               // 0..1 -> 0..1, the sRGB curve
double relative_luminance(const LinearRgb& c);       // 0 (black) .. 1 (white)
struct Chromaticity {
    double u = 0, v = 0;
};
Chromaticity chromaticity(const LinearRgb& c);       // u'v' of c plus kFlare; black gives the white point
bool saturated_red(const LinearRgb& c);              // R / (R + G + B) >= kRedRatio, with kFlare added

// A quantity in one region, as its frames go by
struct RegionState {
    double x = 0, y = 0;                // the value (y = 0 for luminance)
    bool qualifies = false;             // darker than kDarkerBelow, or saturated red
};
// Counts the transitions of one region's value: see flash_meter.cpp.
class TransitionCounter {
public:
    // change: the least distance a transition spans; inclusive: whether exactly `change` reaches it.
    TransitionCounter(double change, bool inclusive) : change_(change), inclusive_(inclusive) {}
    bool add(const RegionState& state);  // true when this frame completes a transition
private:
    bool reaches(double distance) const { return inclusive_ ? distance >= change_ : distance > change_; }
    double change_;
    bool inclusive_;
    bool started_ = false, counted_ = false;
    RegionState anchor_, far_;
};

enum class Kind { General, Red };

// Regions of the 800 x 600 picture (the 10-degree field, see flash_meter.cpp)
inline constexpr int kCellsAcross = 6, kCellsDown = 6;
inline constexpr int kRegionCells = 2;             // a region is this many cells each way
inline constexpr int kRegionsAcross = kCellsAcross - kRegionCells + 1, kRegionsDown = kCellsDown - kRegionCells + 1;
inline constexpr int kRegions = kRegionsAcross * kRegionsDown;

class FlashMeter {
public:
    FlashMeter();
    // Frames in order of show time (ms, ascending); an Rgb565 picture of 800 x 600.
    void add_frame(std::uint32_t show_ms, const Picture& frame);
    // The region's mean colour in the last frame added (region = across + down * kRegionsAcross)
    LinearRgb region_colour(int region) const;

    // The most transitions of one kind in one region within kWindowMs, over windows beginning
    // at from_ms .. to_ms - 1; the whole sequence without arguments.
    int most_transitions(Kind kind, std::uint32_t from_ms = 0, std::uint32_t to_ms = 0xFFFFFFFFu) const;
    std::size_t frames() const { return frames_; }

private:
    std::array<std::uint64_t, 3 * kCellsAcross * kCellsDown> cells_{};  // linear r, g, b sums, fixed point
    std::array<std::int64_t, kRegions> region_pixels_{};
    std::vector<TransitionCounter> general_, red_;
    std::array<std::vector<std::uint32_t>, kRegions> general_times_, red_times_;
    std::size_t frames_ = 0;
};

}  // namespace flash
