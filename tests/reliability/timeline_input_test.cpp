// Hostile "Efekty.dat" files through the window's own loader: the reading rules decide the
// table, the error box comes exactly once per load or not at all, and the show then runs.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "UMain.h"
#include "case_print.h"
#include "clock.h"
#include "display.h"
#include "message_box.h"
#include "paths.h"
#include "random.h"
#include "reliability_support.h"
#include "sound.h"
#include "timeline_loader.h"

namespace {

using namespace reliability;

constexpr std::size_t kTenMegabytes = 10u << 20;

std::string repeat(const std::string& unit, std::size_t total_bytes) {
    std::string out;
    out.reserve(total_bytes + unit.size());
    while (out.size() < total_bytes) out += unit;
    return out;
}

struct Expected {
    std::size_t entries = 0;
    TTimelineEntry last{};
    std::uint32_t music = kDefaultMusicTime, end = kDefaultEndTime;
};

struct BadTimeline {
    const char* name;
    std::string (*bytes)();
    int boxes;
    Expected expected;
};

const BadTimeline kBadTimelines[] = {
    // Stops at the first line holding a letter; that line's entry stays.
    {"RandomBytes", [] { return random_bytes(64 << 10, 1); }, 1, {}},
    {"TenMegabytesOfRandomBytes", [] { return random_bytes(kTenMegabytes, 2); }, 1, {}},
    {"TenMegabytesOfLines", [] { return repeat("1000 5 7\n", kTenMegabytes); }, 0,
     {(kTenMegabytes + 8) / 9, {1000, 5, 7}}},
    // The first 32 digits are one number, far beyond 64 bits.
    {"OneEndlessLineOfDigits", [] { return std::string(kTenMegabytes, '7'); }, 1, {1, {0, 0, 0}}},
    {"OneEndlessLineOfNumbers", [] { return repeat("1 2 3 ", kTenMegabytes); }, 0, {1, {1, 2, 3}}},
    {"OneEndlessLineOfBlanks", [] { return std::string(kTenMegabytes, ' '); }, 0, {1, {0, 0, 0}}},
    {"OnlyNulBytes", [] { return std::string(1u << 20, '\0'); }, 0, {1, {0, 0, 0}}},
    {"NulBytesBetweenNumbers", [] { return repeat(std::string("\0\0 9\0 99 100\0\n", 14), 14000); }, 0,
     {1000, {9, 99, 100}, 9}},
    // The failing line keeps its entry, the cues read before it hold, the rest is never read.
    {"HundredDigitTime",
     [] { return "0 99 0\n10 100 0\n" + std::string(100, '9') + " 100 0\n20 1 0\n"; }, 1, {3, {0, 0, 0}, 0, 10}},
    {"HundredDigitKind", [] { return "5 99 0\n7 " + std::string(100, '1') + " 1\n9 1 0\n"; }, 1, {2, {7, 0, 0}, 5}},
    {"HundredDigitNegativeParam", [] { return "5 1 -" + std::string(100, '3') + "\n"; }, 1, {1, {5, 1, 0}}},
    // Leading zeros are not out of range: each 32-byte piece reads as 0 and the rest is skipped.
    {"HundredZeros", [] { return std::string(100, '0') + "1 2 3\n4 5 6\n"; }, 0, {2, {4, 5, 6}}},
};

// The file is made only when the test runs: most are megabytes.
void PrintTo(const BadTimeline& c, std::ostream* os) {
    const TTimelineEntry& last = c.expected.last;
    CaseFields{os}("boxes", c.boxes)("entries", c.expected.entries)(
        "last", std::vector<long long>{last.Time, last.Kind, last.Param})("music", c.expected.music)(
        "end", c.expected.end);
}

class TimelineInput : public ::testing::TestWithParam<BadTimeline> {
protected:
    void SetUp() override {
        set_data_directory(dir_.path().string());
        reset_effects_unit();
        seed_random(1);
        set_virtual_tick(1000);
        sound_ = make_offline_sound_backend();
        set_sound_backend(sound_.get());
        set_error_box_hook([this](const std::string& caption, const std::string& text) {
            boxes_.push_back(caption + "|" + text);
        });
    }
    void TearDown() override {
        reset_effects_unit();
        form_.reset();
        set_error_box_hook({});
        set_sound_backend(nullptr);
        use_real_clock();
        set_data_directory("");
    }

    ScratchDir dir_;
    std::unique_ptr<OffscreenDisplay> display_ = make_offscreen_display();
    std::unique_ptr<OfflineSoundBackend> sound_;
    std::unique_ptr<TfrmMain> form_;
    std::vector<std::string> boxes_;
};

TEST_P(TimelineInput, LoadsThePartialTableAndReportsOnce) {
    const BadTimeline& c = GetParam();
    const std::string bytes = c.bytes();
    write_file(dir_ / kTimelineFileName, bytes);

    form_ = std::make_unique<TfrmMain>(*display_, [] {});
    display_->Initialize();
    form_->DXDrawInitialize();

    ASSERT_EQ(static_cast<int>(boxes_.size()), c.boxes);
    if (c.boxes) {
        EXPECT_EQ(boxes_[0], std::string("Błąd|") + kTimelineErrorText);
    }
    EXPECT_EQ(form_->TimelineLoadedCleanly, c.boxes == 0);
    ASSERT_EQ(static_cast<std::size_t>(TimelineCount), Timeline.size());
    if (c.expected.entries == 0) {
        // Noise: whatever the reader makes of the bytes, the window holds exactly that.
        EXPECT_EQ(Timeline.size(), parse_timeline(bytes).entries.size());
        EXPECT_GE(Timeline.size(), 1u);
    } else {
        ASSERT_EQ(Timeline.size(), c.expected.entries);
        EXPECT_EQ(Timeline.back().Time, c.expected.last.Time);
        EXPECT_EQ(Timeline.back().Kind, c.expected.last.Kind);
        EXPECT_EQ(Timeline.back().Param, c.expected.last.Param);
        EXPECT_EQ(form_->MusicTime, c.expected.music);
        EXPECT_EQ(form_->EndTime, c.expected.end);
    }

    // The show starts with what was read, whatever effects it names.
    for (std::uint32_t show_time : {0u, 5u, 2000u}) {
        set_virtual_tick(form_->StartTick + show_time);
        form_->timer_event();
    }
    EXPECT_EQ(display_->flips, 3);
    EXPECT_EQ(static_cast<int>(boxes_.size()), c.boxes) << "frames never report the timeline again";
}

INSTANTIATE_TEST_SUITE_P(Files, TimelineInput, ::testing::ValuesIn(kBadTimelines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
