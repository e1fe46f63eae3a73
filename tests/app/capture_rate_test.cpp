// A recording at any frame rate shows what a 60 Hz screen shows at each of its frames.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "capture.h"
#include "case_print.h"
#include "message_box.h"
#include "options.h"
#include "paths.h"
#include "random.h"
#include "timeline_loader.h"

namespace {

namespace fs = std::filesystem;

// Records one effect with run_capture at 60 fps and again at 30, 25 and 50, then compares the
// image files byte for byte. Each case has its own temporary data directory and timeline, and each
// recording begins from the same reset and seed, so the frame rate is what varies. Frames are
// found by file name, which carries the show time in ms. A file that cannot be opened reads as an
// empty string, which the test rejects before comparing.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Must match the names the recording writes: 640 gives 0000640.png. Sixteen bytes hold even a
// ten-digit time with its ending and terminator.
std::string frame_name(std::uint32_t show_time) {
    char name[16];
    std::snprintf(name, sizeof name, "%07u.png", static_cast<unsigned>(show_time));
    return name;
}

struct EffectCase {
    std::int32_t kind, param;
};
void PrintTo(const EffectCase& c, std::ostream* os) { CaseFields{os}("kind", c.kind)("param", c.param); }

class CaptureRate : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("capture_rate_test_" + std::to_string(getpid()) + "_" +
                                            std::to_string(GetParam().kind) + "_" + std::to_string(GetParam().param));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        // The data directory is redirected to this copy below, so a file looked up there has to be
        // put there first.
        fs::copy_file(fs::path(TOLVIK_BIN_DIR) / "Napisy.dat", dir_ / "data" / "Napisy.dat");
        // The effect runs from 0, and the second entry sits at 640, the last time the test
        // compares.
        std::ofstream(dir_ / "data" / kTimelineFileName)
            << "0 " << GetParam().kind << ' ' << GetParam().param << "\n640 100 0\n";
        set_data_directory((dir_ / "data").string());
    }
    void TearDown() override {
        set_data_directory("");
        fs::remove_all(dir_);
    }
    fs::path capture(int fps) {
        const fs::path out = dir_ / std::to_string(fps);
        CaptureSettings settings;
        settings.directory = out.string();
        settings.fps = fps;
        // One test makes four recordings in one process, so the reset and seed are repeated for
        // each; otherwise a recording would go on from the random numbers of the one before.
        reset_effects_unit();
        seed_random(7);
        testing::internal::CaptureStderr();
        const int status = run_capture(settings);
        const std::string err = testing::internal::GetCapturedStderr();
        // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The captured error output appears only on failure.
        EXPECT_EQ(status, 0) << err;
        return out;
    }
    fs::path dir_;
};

TEST_P(CaptureRate, EachFrameIsThe60HzScreensPictureAtItsTime) {
    const fs::path at60 = capture(60);
    for (int fps : {30, 25, 50}) {
        const fs::path other = capture(fps);
        int frames = 0;
        for (std::uint32_t k = 0;; ++k) {
            const std::uint32_t t = k * 1000 / static_cast<std::uint32_t>(fps);
            if (t > 640) break;
            // The last 60 Hz step at or before t.
            const std::uint32_t step = ((t + 1) * 60 - 1) / 1000 * 1000 / 60;
            // At 25 fps, k = 1 gives t = 40; (41 * 60 - 1) / 1000 = 2, and step 2 is at 2 * 1000 /
            // 60 = 33, so 0000040.png is compared with 0000033.png from the 60 fps run.
            const std::string frame = contents(other / frame_name(t));
            // Without this, two missing files would compare as equal.
            ASSERT_FALSE(frame.empty()) << fps << " fps, " << frame_name(t);
            ASSERT_EQ(frame, contents(at60 / frame_name(step))) << fps << " fps at " << t << " ms, step at " << step;
            ++frames;
        }
        // At 25 fps there are 17 frames, from 0 to 640 every 40 ms.
        EXPECT_GT(frames, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, CaptureRate,
                         ::testing::Values(EffectCase{1, 0}, EffectCase{2, 1}, EffectCase{2, 2}, EffectCase{3, 0},
                                           EffectCase{4, 0}, EffectCase{5, 0}, EffectCase{6, 0}, EffectCase{6, 1},
                                           EffectCase{6, 2}, EffectCase{7, 0}, EffectCase{8, 0}, EffectCase{9, 0},
                                           EffectCase{9, 1}, EffectCase{9, 2}, EffectCase{9, 3}, EffectCase{10, 0}),
                         [](const auto& info) {
                             return "Effect" + std::to_string(info.param.kind) + "_" + std::to_string(info.param.param);
                         });

}  // namespace
