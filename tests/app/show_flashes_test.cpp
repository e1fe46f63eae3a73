// The default show's flashing, stepped 60 times a second, for three seeds: no second of it may hold
// more than three general or three red flashes in any region (see app/flash_meter.cpp). Prints the
// worst second of each timeline entry, the figures docs/flashing.md gives.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flash_meter.h"
#include "paths.h"
#include "random.h"
#include "show_frames.h"
#include "timeline_loader.h"

namespace {

using flash::Kind;

class DefaultShowFlashes : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void TearDown() override { set_data_directory(""); }
};

TEST_P(DefaultShowFlashes, AtMostThreeOfEitherKindInAnySecond) {
    const std::string data = TOLVIK_BIN_DIR;
    const TimelineParse timeline = read_timeline_file(data + "/" + kTimelineFileName);
    ASSERT_TRUE(timeline.ok());
    ASSERT_TRUE(timeline.end_time.has_value()) << "the default show ends by its end cue";

    set_data_directory(data);
    seed_random(GetParam());
    flash::FlashMeter meter;
    const ShowFrames run = run_show_frames(60, 0xFFFFFFFFu, [&](std::uint32_t t, const Picture& frame) { meter.add_frame(t, frame); });
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_TRUE(run.ended_by_cue);
    EXPECT_GE(run.last_ms, *timeline.end_time);
    EXPECT_EQ(meter.frames(), run.frames);

    // Each effect entry spans from its time to the next one's, the last to the end cue.
    std::vector<TTimelineEntry> effects;
    for (const TTimelineEntry& e : timeline.entries)
        if (e.Kind >= 1 && e.Kind <= 10) effects.push_back(e);
    std::printf("Flashes a second, seed %u: the worst 1 s window beginning in each entry\n", GetParam());
    std::printf("  %9s  %-6s  %7s  %5s\n", "from (ms)", "effect", "general", "red");
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const std::uint32_t to = i + 1 < effects.size() ? effects[i + 1].Time : run.last_ms + 1;
        const std::string effect = std::to_string(effects[i].Kind) + "/" + std::to_string(effects[i].Param);
        std::printf("  %9u  %-6s  %7.1f  %5.1f\n", effects[i].Time, effect.c_str(),
                    meter.most_transitions(Kind::General, effects[i].Time, to) / 2.0,
                    meter.most_transitions(Kind::Red, effects[i].Time, to) / 2.0);
    }
    const int general = meter.most_transitions(Kind::General), red = meter.most_transitions(Kind::Red);
    std::printf("  whole show: %.1f general, %.1f red, over %u frames\n", general / 2.0, red / 2.0, run.frames);
    EXPECT_LE(general, flash::kMostTransitions) << "general transitions in one second of one region";
    EXPECT_LE(red, flash::kMostTransitions) << "red transitions in one second of one region";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DefaultShowFlashes, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
