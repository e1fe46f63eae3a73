// The flash meter on small made-up sequences, chosen at the edges of the thresholds' definitions.
#include "flash_meter.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "display.h"
#include "pixels.h"

namespace {

using flash::FlashMeter;
using flash::Kind;

// Feeds drawn frames to the flash meter and checks how many light-dark or red transitions it finds
// in its busiest second. Tables pair each drawing or list of values with its expected count, and
// also name the tests. Whole sequences go through the meter; the swing counter, the colour
// formulas, the region means and the time windows are then checked separately, so a failure in a
// sequence can be traced to one of them.
constexpr int kW = TDXDraw::kWidth, kH = TDXDraw::kHeight;

// Does no clipping: the rectangle has to lie inside the picture, which must already be in RGB565
// and have its size.
void fill(Picture& p, int x, int y, int w, int h, TColor c) {
    const Rgb565::Pixel raw = Rgb565::pack(c);
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) p.row_as<Rgb565>(row)[col] = raw;
}

// Goes through RGB565 and back first, so the result is the colour the picture can hold, not the
// one asked for.
flash::LinearRgb linear(TColor c) {
    const TColor shown = Rgb565::unpack(Rgb565::pack(c));
    return {flash::srgb_to_linear(R(shown) / 255.0), flash::srgb_to_linear(G(shown) / 255.0),
            flash::srgb_to_linear(B(shown) / 255.0)};
}

// The RGB565 grey whose relative luminance is nearest the target.
TColor grey_with_luminance(double target) {
    // Starts from black and moves only to a strictly nearer grey, so among greys that pack to the
    // same pixel the darkest wins. The result is near the target, not on it, so the sequences keep
    // some distance from the thresholds.
    TColor best = 0;
    for (std::uint32_t v = 0; v < 256; ++v)
        if (std::abs(flash::relative_luminance(linear(RGB(v, v, v))) - target) <
            std::abs(flash::relative_luminance(linear(best)) - target))
            best = RGB(v, v, v);
    return best;
}

using Draw = std::function<void(int frame, Picture& picture)>;

// A rectangle on black switching between two colours `switches` times a second at 60 frames a second.
Draw alternate(TColor first, TColor second, int switches, int x = 0, int y = 0, int w = kW, int h = kH) {
    // Integer division spreads switches that do not divide 60 evenly: at 8 a second the colour
    // changes at frames 8, 15, 23, 30 and so on. Pixels outside the rectangle are left as they
    // were. Arguments are captured by value because the drawing outlives this call.
    return [=](int k, Picture& p) { fill(p, x, y, w, h, (k * switches / 60) % 2 ? second : first); };
}

// A full-screen grey following a list of luminances, over and over.
Draw luminance_path(std::vector<double> path) {
    std::vector<TColor> greys;
    for (double l : path) greys.push_back(grey_with_luminance(l));
    // One entry a frame, wrapping round. The staircase's 15 entries repeat four times a second
    // with one rise and one fall each, giving 8 transitions; the wobbling path's 20 entries repeat
    // three times, giving 6.
    return [greys](int k, Picture& p) { fill(p, 0, 0, kW, kH, greys[static_cast<std::size_t>(k) % greys.size()]); };
}

Draw noise() {
    return [](int k, Picture& p) {
        // Seeded from the frame number, so the noise differs between frames but is the same on
        // every run. The generator shifts and xors its own state and would stay at 0 if it started
        // there; these seeds are not 0.
        std::uint32_t s = 2463534242u + static_cast<std::uint32_t>(k);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                s ^= s << 13, s ^= s >> 17, s ^= s << 5;
                // The upper 16 bits serve as a raw pixel, so any RGB565 colour can occur.
                p.row_as<Rgb565>(y)[x] = static_cast<Rgb565::Pixel>(s >> 16);
            }
    };
}

// Has to stay above kSequences, which uses these colours while it is being initialised at
// namespace scope.
const TColor kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);

struct SequenceCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* what;
    Draw draw;
    int general;                            // the most transitions in a second, any region
    int red;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { CaseFields{os}("what", c.what)("general", c.general)("red", c.red); }

// Two seconds at 60 frames a second: frame k at k * 1000 / 60 ms.
const std::vector<SequenceCase> kSequences = {
    {"WhiteBlackFourTimesASecondFails", "full screen, 8 switches a second", alternate(kBlack, kWhite, 8), 8, 0},
    {"WhiteBlackThreeTimesASecondPasses", "full screen, 6 switches a second: three flashes", alternate(kBlack, kWhite, 6), 6, 0},
    {"NoiseIsNoFlash", "new random pixels every frame: the regions' mean stays put", noise(), 0, 0},
    {"SaturatedRedBlackIsBoth", "full red on black", alternate(kBlack, kRed, 8), 8, 8},
    {"MidRedBlackIsRedOnly", "red 160 on black: a red flash, 8 % luminance", alternate(kBlack, RGB(160, 0, 0), 8), 0, 8},
    {"DimRedBlackIsNeither", "red 48 on black: too dim to be saturated red", alternate(kBlack, RGB(48, 0, 0), 8), 0, 0},
    {"RedGreyOfEqualLuminanceIsRedOnly", "red against a grey as bright", alternate(grey_with_luminance(0.2126), kRed, 8), 0, 8},
    {"RedOrangeIsGeneralOnly", "both saturated red, less than 0.2 apart in u'v'", alternate(kRed, RGB(255, 128, 0), 8), 8, 0},
    {"GreenBlackIsGeneralOnly", "a large change of colour, but no saturated red", alternate(kBlack, RGB(0, 255, 0), 8), 8, 0},
    {"DarkerAtLeastPointEightIsNoFlash", "grey 235 (0.84) against white", alternate(RGB(235, 235, 235), kWhite, 8), 0, 0},
    {"DarkerBelowPointEightFlashes", "grey 220 (0.73) against white", alternate(RGB(220, 220, 220), kWhite, 8), 8, 0},
    {"ChangeBelowTenPercentIsNoFlash", "black against luminance 0.08", alternate(kBlack, grey_with_luminance(0.08), 8), 0, 0},
    {"SmallSquareIsAveragedAway", "white 40 x 40 on black: 3 % of a region", alternate(kBlack, kWhite, 8, 380, 280, 40, 40), 0, 0},
    {"TopLeftCellIsMeasured", "white 133 x 100 in the corner, inside the first region only",
     alternate(kBlack, kWhite, 8, 0, 0, 133, 100), 8, 0},
    {"BottomRightCellIsMeasured", "red 134 x 100 in the corner, inside the last region only",
     alternate(kBlack, kRed, 8, 666, 500, 134, 100), 0, 8},
    {"QuarterRegionAcrossFourRegionsOfATilingCounts", "white 133 x 100 centred where four tiling regions meet",
     alternate(kBlack, kWhite, 8, 200, 150, 133, 100), 8, 0},
    {"WigglesNeitherCountNorSplit", "black and white three times a second, each side wobbling by 0.04",
     luminance_path({0.0, 0.04, 0.0, 0.04, 0.0, 0.04, 0.0, 0.04, 0.0, 0.04, 1.0, 0.96, 1.0, 0.96, 1.0, 0.96, 1.0, 0.96, 1.0, 0.96}), 6, 0},
    {"StaircaseOfSmallStepsAddsUp", "rises of 0.08 with dips of 0.03: swings of 0.23, four a second",
     luminance_path({0.0, 0.08, 0.05, 0.13, 0.10, 0.18, 0.15, 0.23, 0.15, 0.18, 0.10, 0.13, 0.05, 0.08, 0.0}), 8, 0},
};

class FlashSequence : public ::testing::TestWithParam<SequenceCase> {};

// Two seconds of a drawing at 60 frames a second, measured.
std::unique_ptr<FlashMeter> measured(const Draw& draw) {
    auto meter = std::make_unique<FlashMeter>();
    // One picture serves all the frames, so a drawing that covers only a rectangle finds the rest
    // as the last frame left it.
    Picture frame(PixelFormat::Rgb565);
    frame.resize(kW, kH);
    // One second would be too short. At 8 switches a second the window from 0 holds seven, at
    // frames 8 to 53, since frame 60 falls at 1000 ms, just outside. The window that begins at
    // frame 8 holds all eight.
    for (int k = 0; k < 120; ++k) {
        draw(k, frame);
        meter->add_frame(static_cast<std::uint32_t>(k * 1000 / 60), frame);
    }
    return meter;
}

TEST_P(FlashSequence, CountsTheMostTransitionsInASecond) {
    const SequenceCase& c = GetParam();
    const auto meter = measured(c.draw);
    // Both kinds are checked for every sequence, so a red-only case also shows that no general
    // flash was counted.
    EXPECT_EQ(meter->most_transitions(Kind::General), c.general);
    EXPECT_EQ(meter->most_transitions(Kind::Red), c.red);
}

// The thresholds allow three flashes a second and no more: six transitions pass, a seventh fails.
TEST(FlashLimit, ThreeFlashesASecondAreWithinItAndAnyMoreAreNot) {
    // Each switch of the full screen is one transition, so the pairs of 6 and 7 switches fix the
    // limit from both sides, for general and for red flashes.
    EXPECT_LE(measured(alternate(kBlack, kWhite, 6))->most_transitions(Kind::General), flash::kMostTransitions);
    EXPECT_GT(measured(alternate(kBlack, kWhite, 7))->most_transitions(Kind::General), flash::kMostTransitions);
    EXPECT_LE(measured(alternate(kBlack, kRed, 6))->most_transitions(Kind::Red), flash::kMostTransitions);
    EXPECT_GT(measured(alternate(kBlack, kRed, 7))->most_transitions(Kind::Red), flash::kMostTransitions);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The counter on its own, a value per frame; qualifies = darker than 0.8, as for luminance.
struct SwingCase {
    const char* name;
    // One luminance per frame, with the list index as the frame number.
    std::vector<double> values;
    std::vector<int> counted;               // the frames that complete a transition
};
void PrintTo(const SwingCase& c, std::ostream* os) { CaseFields{os}("values", c.values)("counted", c.counted); }

// Swings are measured from the last turning point. For 0.5, 0.55, 0.46, 0.44 that is 0.55: 0.46 is
// 0.09 below it and 0.44 is 0.11 below, so frame 3 counts. Measured from 0.5, none would. In the
// last case 0.88 is already 0.12 below 1.0, but neither end is under 0.8 until 0.79 at frame 4.
const std::vector<SwingCase> kSwings = {
    {"EveryFullSwing", {0, 1, 0, 1}, {1, 2, 3}},
    {"ExactlyTheChangeReaches", {0, 0.05, 0.1}, {2}},
    {"ShortOfTheChangeNever", {0, 0.05, 0, 0.05, 0.0999}, {}},
    {"OncePerSwingHoweverFar", {0, 0.2, 0.4, 0.6, 0.4}, {1, 4}},
    {"SmallDipNeitherTurnsNorCounts", {0, 0.3, 0.25, 0.3, 0}, {1, 4}},
    {"TurnsAtTheFarEndNotTheStart", {0.5, 0.55, 0.46, 0.44}, {3}},
    {"BackPastTheAnchorIsANewSwing", {0.3, 0.1, 0.55}, {1, 2}},
    {"ShortFirstSwingTurnsPastTheAnchor", {0.5, 0.53, 0.46, 0.42}, {3}},
    {"BothAboveDarkerLimitNever", {0.82, 0.97, 0.82, 0.97}, {}},
    {"DarkerAnchorSuffices", {0.75, 0.95, 0.75}, {1, 2}},
    {"FallCountsWhenItGoesBelowTheLimit", {0.85, 1.0, 0.88, 0.82, 0.79}, {4}},
};

class FlashSwings : public ::testing::TestWithParam<SwingCase> {};

TEST_P(FlashSwings, CountsEachSwingOnceWhenItQualifies) {
    const SwingCase& c = GetParam();
    // With luminance a change of exactly the threshold counts, as 0, 0.05, 0.1 shows at frame 2;
    // the red tests pass false, and there exactly 0.2 does not count.
    flash::TransitionCounter counter(flash::kLuminanceChange, true);
    std::vector<int> counted;
    // Luminance has one dimension, so the second coordinate stays 0. The counter keeps its swing
    // between calls, so the values must go in frame order.
    for (std::size_t i = 0; i < c.values.size(); ++i)
        if (counter.add({c.values[i], 0, c.values[i] < flash::kDarkerBelow})) counted.push_back(static_cast<int>(i));
    EXPECT_EQ(counted, c.counted);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashSwings, ::testing::ValuesIn(kSwings),
                         [](const auto& info) { return std::string(info.param.name); });

// Red: more than 0.2 in u'v', in any direction; a sideways move goes on with the same swing.
TEST(FlashSwingsRed, MoreThanTheChangeInTwoDimensions) {
    flash::TransitionCounter counter(flash::kChromaChange, false);
    // The first sample has nothing to be compared with, so it only sets the anchor. One counter
    // takes all the samples, and each expectation depends on those before it.
    EXPECT_FALSE(counter.add({0, 0, true}));
    EXPECT_FALSE(counter.add({0.2, 0, false})) << "exactly 0.2 away is not more than 0.2";
    // The new colour is not saturated red, but the anchor was, and one such end is enough.
    EXPECT_TRUE(counter.add({0.2001, 0, false}));
    EXPECT_FALSE(counter.add({0.2001, 0.3, false})) << "sideways, farther from the anchor: the same swing";
    EXPECT_FALSE(counter.add({0, 0.3, false})) << "turned, but neither end saturated";
    EXPECT_TRUE(counter.add({0, 0, true})) << "back to the saturated red";
}

TEST(FlashSwingsRed, TurnsAlongEitherAxisButNotSideways) {
    flash::TransitionCounter along_v(flash::kChromaChange, false);
    EXPECT_FALSE(along_v.add({0.3, 0, true}));
    EXPECT_TRUE(along_v.add({0.3, 0.3, false}));
    EXPECT_TRUE(along_v.add({0.3, 0.05, true})) << "back by 0.25 in v alone";

    // A fresh counter, because the first one still holds the swing it ended on.
    flash::TransitionCounter sideways(flash::kChromaChange, false);
    EXPECT_FALSE(sideways.add({0, 0, true}));
    EXPECT_TRUE(sideways.add({0.25, 0, false}));
    EXPECT_FALSE(sideways.add({0.25, 0.25, true})) << "at right angles and farther from the anchor: still the first swing";
}

// Reference colours: sRGB primaries and white in u'v', and their luminance.
TEST(FlashColour, LuminanceChromaticityAndSaturatedRed) {
    EXPECT_DOUBLE_EQ(flash::srgb_to_linear(0), 0);
    EXPECT_DOUBLE_EQ(flash::srgb_to_linear(1), 1);
    // 0.04045 is where sRGB passes from a straight line to a power curve. The values on either
    // side of it are both about 0.00313, so there is no jump.
    EXPECT_NEAR(flash::srgb_to_linear(0.04045), 0.04045 / 12.92, 1e-12);
    EXPECT_NEAR(flash::srgb_to_linear(0.5), 0.2140, 1e-4);
    EXPECT_NEAR(flash::srgb_to_linear(0.04046), 0.003132, 1e-6) << "the curve joins the line";

    EXPECT_NEAR(flash::relative_luminance({1, 1, 1}), 1, 1e-12);
    // The arguments are linear light, not sRGB values, and the three weights add up to 1, the
    // luminance of white.
    EXPECT_NEAR(flash::relative_luminance({1, 0, 0}), 0.2126, 1e-12);
    EXPECT_NEAR(flash::relative_luminance({0, 1, 0}), 0.7152, 1e-12);
    EXPECT_NEAR(flash::relative_luminance({0, 0, 1}), 0.0722, 1e-12);

    // Black has no chromaticity of its own: the u'v' formula would divide zero by zero. The flare
    // added to each channel gives it the white point instead.
    const flash::Chromaticity white = flash::chromaticity({1, 1, 1}), black = flash::chromaticity({0, 0, 0});
    EXPECT_NEAR(white.u, 0.1978, 1e-3);
    EXPECT_NEAR(white.v, 0.4683, 1e-3);
    EXPECT_NEAR(black.u, white.u, 1e-9) << "black takes the white point";
    EXPECT_NEAR(black.v, white.v, 1e-9);
    const flash::Chromaticity red = flash::chromaticity({1, 0, 0}), blue = flash::chromaticity({0, 0, 1});
    // The flare moves a full primary less than 0.015 towards white, a dim one most of the way.
    EXPECT_NEAR(red.u, 0.4507, 0.015);
    EXPECT_NEAR(red.v, 0.5229, 0.015);
    EXPECT_NEAR(blue.u, 0.1754, 0.015);
    EXPECT_NEAR(blue.v, 0.1579, 0.015);
    // Red at a hundredth of full strength is about as weak as the flare, so it must lie less than
    // half as far from white as full red, yet still apart from it.
    const flash::Chromaticity dim = flash::chromaticity({0.01, 0, 0});
    const double dim_from_white = std::hypot(dim.u - white.u, dim.v - white.v);
    EXPECT_LT(dim_from_white, 0.5 * std::hypot(red.u - white.u, red.v - white.v));
    EXPECT_GT(dim_from_white, 0.02);

    EXPECT_TRUE(flash::saturated_red({1, 0, 0}));
    // The limit falls between these two: 0.82 / 1.02 is 0.804 and 0.79 / 0.99 is 0.798. Without
    // the flare they would be 0.818 and 0.813, and the second would be taken for saturated red
    // too.
    EXPECT_TRUE(flash::saturated_red({0.81, 0.09, 0.09})) << "0.82 / 1.02 with the flare";
    EXPECT_FALSE(flash::saturated_red({0.78, 0.09, 0.09})) << "0.79 / 0.99";
    EXPECT_FALSE(flash::saturated_red({0, 0, 0}));
    EXPECT_FALSE(flash::saturated_red({0, 1, 0}));
}

TEST(FlashMeterRegions, MeanColourOfEachOverlappingRegion) {
    FlashMeter meter;
    Picture frame(PixelFormat::Rgb565);
    frame.resize(kW, kH);
    fill(frame, 0, 0, 133, 100, kWhite);      // the top-left cell, a quarter of the first region
    fill(frame, 666, 500, 134, 100, kRed);    // the bottom-right cell, to the picture's edges
    meter.add_frame(0, frame);
    const auto near = [](const flash::LinearRgb& c, double r, double g, double b) {
        return std::abs(c.r - r) < 2e-4 && std::abs(c.g - g) < 2e-4 && std::abs(c.b - b) < 2e-4;
    };
    // A quarter of white is 13300 / 53200 = 0.25 in linear light; the red cell gives 13400 /
    // 53400, a little more, because the last region is one column wider.
    const double first = 133.0 * 100 / (266 * 200), last = 134.0 * 100 / (267 * 200);
    EXPECT_TRUE(near(meter.region_colour(0), first, first, first)) << "133 of 266 columns, 100 of 200 rows";
    // The neighbours to the right and below overlap the first region but must stay black, so they
    // may not reach into its top-left cell.
    EXPECT_TRUE(near(meter.region_colour(1), 0, 0, 0));
    EXPECT_TRUE(near(meter.region_colour(flash::kRegionsAcross), 0, 0, 0));
    EXPECT_TRUE(near(meter.region_colour(flash::kRegions - 1), last, 0, 0)) << "134 of 267 columns";
    EXPECT_TRUE(near(meter.region_colour(flash::kRegions - 2), 0, 0, 0));
    EXPECT_EQ(meter.frames(), 1u);
}

// Windows are 1000 ms wide and half open; the span says where a window may begin.
TEST(FlashMeterWindows, HalfOpenSecondBeginningInTheSpan) {
    // Starts with a black frame at 0, then turns the whole screen white or black at each listed
    // time, so each time is one general transition.
    const auto meter_with = [](std::vector<std::uint32_t> switches) {
        auto meter = std::make_unique<FlashMeter>();
        Picture frame(PixelFormat::Rgb565);
        frame.resize(kW, kH);
        meter->add_frame(0, frame);
        bool white = false;
        for (std::uint32_t t : switches) {
            white = !white;
            fill(frame, 0, 0, kW, kH, white ? kWhite : kBlack);
            meter->add_frame(t, frame);
        }
        return meter;
    };
    // The window from 100 ends just before 1100, so it holds six switches; with the last one at
    // 1099 it holds seven.
    EXPECT_EQ(meter_with({100, 250, 400, 550, 700, 850, 1100})->most_transitions(Kind::General), 6);
    EXPECT_EQ(meter_with({100, 250, 400, 550, 700, 850, 1099})->most_transitions(Kind::General), 7);

    const auto later = meter_with({1000, 1100, 1200, 1300});
    EXPECT_EQ(later->most_transitions(Kind::General, 0, 1), 0) << "[0, 1000) holds none";
    EXPECT_EQ(later->most_transitions(Kind::General, 600, 900), 4) << "a window beginning at 600 reaches them all";
    // A window from 1150 has already missed 1000 and 1100, which leaves 1200 and 1300.
    EXPECT_EQ(later->most_transitions(Kind::General, 1150, 1250), 2);
    EXPECT_EQ(later->most_transitions(Kind::General, 1150, 1151), 2);
    // With no end given, the windows may begin anywhere from 1400 on, after the last switch.
    EXPECT_EQ(later->most_transitions(Kind::General, 1400), 0);
    EXPECT_EQ(later->most_transitions(Kind::Red), 0);

    const auto apart = meter_with({1000, 1100, 2050, 2080});
    EXPECT_EQ(apart->most_transitions(Kind::General, 1000, 1100), 2) << "a window beginning at 1100 is the next span's";
    // One more millisecond of span lets in the window from 1100 to 2100, which holds 1100, 2050
    // and 2080.
    EXPECT_EQ(apart->most_transitions(Kind::General, 1000, 1101), 3);
}

}  // namespace
