// The headless run the flash check measures: frames at k * 1000 / fps of show time, the end cue's
// frame last, a limit that comes first, and the error box collected instead of shown.
#include "show_frames.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "case_print.h"
#include "UEfekty.h"
#include "clock.h"
#include "paths.h"
#include "random.h"
#include "sound.h"

namespace {

// One run of the headless show: a timeline and its limits go in, the expected frames and outcome
// come out. The times must not be empty, because the test reads the last one.
struct RunCase {
    const char* name;
    const char* timeline;                   // Efekty.dat
    int fps;
    // Inclusive: with 50 the frame at 50 ms is still handed over, with 49 the run stops after 33.
    // 0xFFFFFFFF leaves the ending to the end cue.
    std::uint32_t until_ms;
    std::vector<std::uint32_t> times;       // the frames handed over
    bool ended_by_cue;
    std::size_t boxes;
};
// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of RunCase.
void PrintTo(const RunCase& c, std::ostream* os) {
    CaseFields{os}("timeline", c.timeline)("fps", c.fps)("until_ms", c.until_ms)("times", c.times)("ended_by_cue", c.ended_by_cue)(
        "boxes", c.boxes);
}

// Frame times are whole milliseconds, rounded down: at 60 fps frame 1 is 1000 / 60 = 16 and frame
// 2 is 2000 / 60 = 33. At 25 fps a cue at 100 falls between 80 and 120, so 120 is the last frame.
const std::vector<RunCase> kRuns = {
    {"EndCueAtSixty", "0 1 0\n100 100 0\n", 60, 0xFFFFFFFFu, {0, 16, 33, 50, 66, 83, 100}, true, 0},
    {"EndCueBetweenFrames", "0 1 0\n100 100 0\n", 25, 0xFFFFFFFFu, {0, 40, 80, 120}, true, 0},
    {"LimitFirst", "0 1 0\n100 100 0\n", 60, 50, {0, 16, 33, 50}, false, 0},
    {"LimitBetweenFrames", "0 1 0\n", 60, 49, {0, 16, 33}, false, 0},
    {"OneFrameASecond", "0 1 0\n", 1, 3000, {0, 1000, 2000, 3000}, false, 0},
    {"BadLineBoxedThenRuns", "0 1 0\n40 100 0\nx\n", 50, 0xFFFFFFFFu, {0, 20, 40}, true, 1},
};

class ShowFramesRun : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("show_frames_" + std::to_string(getpid()));
        // The name holds only the process id, so files left under a reused id are cleared first.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_data_directory(dir_.string());
        seed_random(1);
        set_sound_backend(nullptr);         // the device, whatever an earlier test left
    }
    void TearDown() override {
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_P(ShowFramesRun, HandsOverEveryFrameAtItsShowTime) {
    const RunCase& c = GetParam();
    // The temporary stream closes at the end of this statement, so the timeline is on disk before
    // the run reads it.
    std::ofstream(dir_ / "Efekty.dat", std::ios::binary) << c.timeline;
    std::vector<std::uint32_t> times;
    int drawn = 0;
    const SoundBackend* before = &sound_backend();
    const ShowFrames run = run_show_frames(c.fps, c.until_ms, [&](std::uint32_t t, const Picture& frame) {
        times.push_back(t);
        // Checked inside the callback, since the clock and the backend are put back by the time
        // the run returns.
        EXPECT_EQ(GetTickCount(), t) << "the virtual clock reads the frame's show time";
        EXPECT_NE(dynamic_cast<OfflineSoundBackend*>(&sound_backend()), nullptr) << "no sound device is opened";
        // Every seventh pixel each way is enough: the total over all frames only has to be above
        // zero.
        for (int y = 0; y < frame.height(); y += 7)
            for (int x = 0; x < frame.width(); x += 7) drawn += frame.get_pixel(x, y) != 0;
    });
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(run.frames, c.times.size());
    EXPECT_EQ(run.last_ms, c.times.back());
    EXPECT_EQ(run.ended_by_cue, c.ended_by_cue);
    EXPECT_EQ(run.boxes.size(), c.boxes);
    EXPECT_GT(drawn, 0) << "the noise effect drew";
    EXPECT_FALSE(virtual_clock_active()) << "the real clock is back";
    EXPECT_EQ(&sound_backend(), before) << "the sound backend is back";
    EXPECT_EQ(CurrentEffect, nullptr) << "the effects unit is emptied";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowFramesRun, ::testing::ValuesIn(kRuns), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
