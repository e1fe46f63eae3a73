// The frame loop on screens of every refresh rate, driven on the virtual clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "UMain.h"
#include "case_print.h"
#include "clock.h"
#include "display.h"
#include "frame_steps.h"
#include "paths.h"
#include "random.h"
#include "sound.h"
#include "timeline_loader.h"

namespace {

constexpr std::uint32_t kTick0 = 4294960000u;  // the counter wraps during the run

// Counts its steps and draws the count, so that a picture drawn again differs from one shown again.
// Fails halfway through the step numbered failing_step, its picture begun.
struct StepCounter : TCustomEfekt {
    StepCounter(std::vector<std::uint32_t>& ticks, const std::size_t& failing_step) : ticks_(ticks), failing_(failing_step) {}
    void Update(std::uint32_t tick) override { ticks_.push_back(tick - kTick0); }
    void Render(TDirectDrawSurface& s) override {
        s.pixels().set_pixel(static_cast<int>(ticks_.size() % 800), 300, RGB(255, 255, 255));
        if (ticks_.size() == failing_) throw std::runtime_error("step failed");
    }
    std::vector<std::uint32_t>& ticks_;
    const std::size_t& failing_;
};

bool same(const Picture& a, const Picture& b) {
    return a.size_bytes() == b.size_bytes() && std::equal(a.data(), a.data() + a.size_bytes(), b.data());
}

class ScreenRate : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("screen_rate_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / kTimelineFileName) << "0 1 0\n";
        set_data_directory(dir_.string());
        reset_effects_unit();
        seed_random(1);
        set_virtual_tick(kTick0);
        set_sound_backend(sound_.get());
        set_effect_factory([this](std::int32_t, std::int32_t) -> std::unique_ptr<TCustomEfekt> {
            return std::make_unique<StepCounter>(steps_, failing_step_);
        });
    }
    void TearDown() override {
        reset_effects_unit();
        form_.reset();
        set_effect_factory({});
        set_sound_backend(nullptr);
        use_real_clock();
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }
    void start(int reported_hz) {
        display_.set_refresh_rate(reported_hz);
        form_ = std::make_unique<TfrmMain>(display_, [] {});
        display_.Initialize();
        form_->DXDrawInitialize();
    }
    void refresh_at(std::uint32_t ms) {
        set_virtual_tick(kTick0 + ms);
        form_->timer_event();
    }

    std::filesystem::path dir_;
    std::unique_ptr<OfflineSoundBackend> sound_ = make_offline_sound_backend();
    std::vector<Picture> shown_;
    bool keep_shown_ = false;
    OffscreenDisplay display_{[this](const Picture& p) {
        if (keep_shown_) shown_.push_back(p);
    }};
    std::unique_ptr<TfrmMain> form_;
    std::vector<std::uint32_t> steps_;  // the show time of every Update
    std::size_t failing_step_ = 0;      // none
};

struct RateCase {
    const char* name;
    double hz;
    int reported;  // 0: the system does not say, the loop measures
};
void PrintTo(const RateCase& c, std::ostream* os) { CaseFields{os}("hz", c.hz)("reported", c.reported); }

class EveryRate : public ScreenRate, public ::testing::WithParamInterface<RateCase> {};

TEST_P(EveryRate, SixtyStepsASecondAndEveryRefreshShown) {
    start(GetParam().reported);
    int refreshes = 0;
    std::map<std::size_t, int> shown_for;  // refreshes each step's picture stays on the screen
    for (int i = 0;; ++i) {
        const auto ms = static_cast<std::uint32_t>(std::floor(i * 1000.0 / GetParam().hz));
        if (ms >= 5000) break;
        refresh_at(ms);
        ++refreshes;
        ++shown_for[steps_.size()];
    }
    std::map<std::uint32_t, int> per_second;
    for (std::uint32_t t : steps_) ++per_second[t / 1000];
    ASSERT_EQ(per_second.size(), 5u);
    for (const auto& [second, count] : per_second) EXPECT_NEAR(count, 60, 1) << "second " << second;
    EXPECT_EQ(display_.flips, refreshes);
    // As evenly as the rate allows: 144 / 60 = 2.4 gives two or three refreshes, never one or four.
    const int least = static_cast<int>(std::floor(GetParam().hz / 60)), most = static_cast<int>(std::ceil(GetParam().hz / 60));
    shown_for.erase(steps_.size());  // the last picture is still showing
    for (const auto& [step, count] : shown_for) {
        if (step <= RefreshMeter::kIntervals + 1) continue;  // the rate is not known yet
        ASSERT_TRUE(count >= least && count <= most) << "step " << step << ": " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryRate,
                         ::testing::Values(RateCase{"At60", 60, 60}, RateCase{"At60Measured", 60, 0},
                                           RateCase{"At75", 75, 75}, RateCase{"At75Measured", 75, 0},
                                           RateCase{"At120", 120, 120}, RateCase{"At120Measured", 120, 0},
                                           RateCase{"At144", 144, 144}, RateCase{"At144Measured", 144, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenRate, A60HzScreenStepsAtEachRefreshsOwnTime) {
    start(60);
    for (std::uint32_t ms : {0u, 17u, 33u, 52u, 66u, 84u}) refresh_at(ms);
    EXPECT_EQ(steps_, (std::vector<std::uint32_t>{0, 17, 33, 52, 66, 84}));
}

TEST_F(ScreenRate, NoBurstAfterTheWindowWasAway) {
    start(144);
    for (int i = 0; i < 144; ++i) refresh_at(static_cast<std::uint32_t>(i * 1000 / 144));
    const std::size_t before = steps_.size();
    // No frames run while away; show time goes on.
    refresh_at(3000);
    EXPECT_EQ(steps_.size() - before, static_cast<std::size_t>(FrameSteps::kMostMadeUp));
    EXPECT_EQ(steps_.back(), 3000u);
}

TEST_F(ScreenRate, ARefreshBetweenStepsShowsTheLastPictureWithItsLinesDrawnAfresh) {
    keep_shown_ = true;
    start(120);
    form_->ShowFps = true;
    refresh_at(0);  // a step, with the line
    // F between steps: the line goes at once, and nothing of it stays on the picture.
    form_->DXDrawKeyDown(70);
    refresh_at(8);
    ASSERT_EQ(steps_.size(), 1u);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_FALSE(same(shown_[1], shown_[0]));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(shown_[1].get_pixel(x, y), 0u) << x << "," << y;
    EXPECT_NE(shown_[1].get_pixel(1, 300), 0u) << "the step's own picture";
    form_->DXDrawKeyDown(70);
    refresh_at(16);  // the next step draws anew
    refresh_at(25);  // and is shown again, line and all
    EXPECT_EQ(steps_.size(), 2u);
    EXPECT_NE(shown_[2].get_pixel(2, 300), 0u);
    EXPECT_TRUE(same(shown_[3], shown_[2]));
}

TEST_F(ScreenRate, WithTheFpsLineOnEachStepShowsItsOwnPicture) {
    keep_shown_ = true;
    start(120);
    form_->ShowFps = true;
    for (std::uint32_t ms : {0u, 8u, 16u}) refresh_at(ms);
    ASSERT_EQ(steps_.size(), 2u);
    EXPECT_NE(shown_.back().get_pixel(2, 300), 0u);
    EXPECT_FALSE(same(shown_[2], shown_[1]));
}

TEST_F(ScreenRate, AFailedStepShowsNothingOfItsHalfDrawnPicture) {
    keep_shown_ = true;
    failing_step_ = 2;
    start(120);
    refresh_at(0);
    refresh_at(8);
    ASSERT_EQ(display_.flips, 2);
    EXPECT_THROW(refresh_at(16), std::runtime_error);
    EXPECT_NO_THROW(refresh_at(25));  // between steps: the half picture is not shown again either
    EXPECT_EQ(display_.flips, 2);
    refresh_at(33);
    EXPECT_EQ(display_.flips, 3);
    EXPECT_NE(shown_.back().get_pixel(3, 300), 0u);
    EXPECT_EQ(shown_.back().get_pixel(2, 300), 0u);
}

// At 30 Hz two steps fall in each refresh; one that fails costs only its own picture.
TEST_F(ScreenRate, AFailedStepAmongSeveralCostsOnlyItsOwnPicture) {
    keep_shown_ = true;
    failing_step_ = 2;
    start(30);
    refresh_at(0);
    EXPECT_THROW(refresh_at(33), std::runtime_error) << "the failure is still reported";
    ASSERT_EQ(steps_.size(), 3u);
    ASSERT_EQ(display_.flips, 2);
    EXPECT_NE(shown_.back().get_pixel(3, 300), 0u);
    EXPECT_EQ(shown_.back().get_pixel(2, 300), 0u);
}

}  // namespace
