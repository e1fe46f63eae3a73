#include "frame_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"

namespace {

// A screen at hz, as the frame loop reads its refreshes: whole-ms ticks, rounded down. With jitter,
// each is read up to that late, from just before the 60 Hz grid's boundaries: the worst phase.
std::uint32_t refresh_tick(int i, double hz, double jitter = 0) {
    if (jitter == 0) return static_cast<std::uint32_t>(std::floor(i * 1000.0 / hz));
    const double late = static_cast<double>((static_cast<unsigned>(i) * 2654435761u) >> 8 & 0xFFFF) / 65536.0 * jitter;
    return static_cast<std::uint32_t>(std::floor(std::max(0.0, i * 1000.0 / hz - jitter / 2 + late)));
}

// Steps per whole second of show time, and every step's time, for seconds of refreshes.
struct StepLog {
    std::map<std::uint32_t, int> per_second;
    std::vector<std::uint32_t> times;
    std::vector<int> per_refresh;
    int ahead = 0;              // steps taken before their time
};
StepLog run(FrameSteps& steps, double hz, int seconds, double jitter) {
    StepLog r;
    for (int i = 0; refresh_tick(i, hz) < static_cast<std::uint32_t>(seconds) * 1000; ++i) {
        const std::uint32_t now = refresh_tick(i, hz, jitter);
        const auto& due = steps.due(now, now);
        r.per_refresh.push_back(static_cast<int>(due.size()));
        for (std::uint32_t t : due) {
            ++r.per_second[t / 1000];
            r.times.push_back(t);
            r.ahead += t > now;
        }
    }
    return r;
}

struct ScreenCase {
    const char* name;
    double hz;                  // the screen's real rate
    int reported;               // what its system says; 0 = nothing, measured
    double jitter;              // ms the loop wakes late, at most
    int per_step;               // refreshes that make one step; 0 = on the grid
};
void PrintTo(const ScreenCase& c, std::ostream* os) {
    CaseFields{os}("hz", c.hz)("reported", c.reported)("jitter", c.jitter)("per_step", c.per_step);
}

class ScreenSteps : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenSteps, SixtyASecondOfShowTime) {
    const ScreenCase& c = GetParam();
    FrameSteps steps;
    steps.reset(0, c.reported, false);
    const StepLog r = run(steps, c.hz, 6, c.jitter);
    for (const auto& [second, count] : r.per_second) EXPECT_NEAR(count, 60, 1) << "second " << second;
    EXPECT_EQ(r.per_second.size(), 6u);
    EXPECT_EQ(r.ahead, 0);
    EXPECT_EQ(steps.refreshes_per_step(), c.per_step);
    for (std::size_t i = 1; i < r.times.size(); ++i) ASSERT_LT(r.times[i - 1], r.times[i]) << "step " << i;
    if (c.per_step > 0) {
        // Once the rate is known, a step every per_step refreshes, however late each is read.
        std::size_t first = c.reported ? 0 : RefreshMeter::kIntervals + 1;
        while (r.per_refresh.at(first) == 0) ++first;
        for (std::size_t i = first; i < r.per_refresh.size(); ++i)
            ASSERT_EQ(r.per_refresh[i], (i - first) % static_cast<std::size_t>(c.per_step) == 0 ? 1 : 0) << "refresh " << i;
    } else {
        // On the grid: step k at k * 1000 / 60 ms, rounded down, none left out, none taken twice.
        for (std::size_t k = 0; k < r.times.size(); ++k) ASSERT_EQ(r.times[k], k * 1000 / 60) << "step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ScreenSteps,
                         ::testing::Values(ScreenCase{"Reported60", 60, 60, 0, 1},
                                           ScreenCase{"Measured60", 60, 0, 0, 1},
                                           ScreenCase{"Measured60Jittered", 60, 0, 0.9, 1},
                                           ScreenCase{"Measured59_94", 60000.0 / 1001, 0, 0, 1},
                                           ScreenCase{"Reported59", 60000.0 / 1001, 59, 0, 1},
                                           ScreenCase{"Measured75", 75, 0, 0, 0},
                                           ScreenCase{"Reported120", 120, 120, 0, 2},
                                           ScreenCase{"Measured120Jittered", 120, 0, 0.9, 2},
                                           ScreenCase{"Measured119_88", 120000.0 / 1001, 0, 0, 2},
                                           ScreenCase{"Measured144", 144, 0, 0, 0},
                                           ScreenCase{"Reported144", 144, 144, 0, 0},
                                           ScreenCase{"Measured240", 240, 0, 0, 4},
                                           ScreenCase{"Measured30", 30, 0, 0, 0},
                                           ScreenCase{"Reported50", 50, 50, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LockCase {
    int mhz, per_step;
};
void PrintTo(const LockCase& c, std::ostream* os) { CaseFields{os}("mhz", c.mhz)("per_step", c.per_step); }
class LockedRates : public ::testing::TestWithParam<LockCase> {};
TEST_P(LockedRates, WithinOneHertzOfEachWholeMultipleOfSixty) {
    EXPECT_EQ(FrameSteps::refreshes_per_step_at(GetParam().mhz), GetParam().per_step);
}
INSTANTIATE_TEST_SUITE_P(Rates, LockedRates,
                         ::testing::Values(LockCase{0, 0}, LockCase{30000, 0}, LockCase{58999, 0}, LockCase{59000, 1},
                                           LockCase{59940, 1}, LockCase{61000, 1}, LockCase{61001, 0},
                                           LockCase{75000, 0}, LockCase{117999, 0}, LockCase{118000, 2},
                                           LockCase{122000, 2}, LockCase{122001, 0}, LockCase{144000, 0},
                                           LockCase{177000, 3}, LockCase{183000, 3}, LockCase{240000, 4},
                                           LockCase{300000, 0}),
                         [](const auto& info) { return "At" + std::to_string(info.param.mhz); });

TEST(FrameSteps, AStallMakesUpAFewStepsAndThenKeepsTime) {
    FrameSteps steps;
    steps.reset(0, 144, false);
    for (int i = 0; i < 144; ++i) steps.due(refresh_tick(i, 144), refresh_tick(i, 144));
    // Three seconds away (an inactive window, a stall): the next refresh does not race.
    const auto& after = steps.due(4000, 4000);
    ASSERT_EQ(after.size(), static_cast<std::size_t>(FrameSteps::kMostMadeUp));
    EXPECT_EQ(after.back(), 4000u);
    EXPECT_EQ(after.front(), 3966u);
    int next_second = 0;
    for (int i = 1; refresh_tick(i, 144) <= 1000; ++i) next_second += static_cast<int>(steps.due(4000 + refresh_tick(i, 144), 4000 + refresh_tick(i, 144)).size());
    EXPECT_NEAR(next_second, 60, 1);
}

TEST(FrameSteps, FourStepsDueDropTheOldest) {
    FrameSteps steps;
    steps.reset(0, 144, false);
    steps.due(0, 0);
    EXPECT_EQ(steps.due(66, 6), (std::vector<std::uint32_t>{33, 50, 66}));
}

TEST(FrameSteps, ARecordingTakesEveryStepAtAnyRate) {
    FrameSteps steps;
    steps.reset(5000, 60, true);  // a recording ignores what the screen would be
    EXPECT_EQ(steps.refreshes_per_step(), 0);
    EXPECT_EQ(steps.due(5000, 0), (std::vector<std::uint32_t>{5000}));
    EXPECT_TRUE(steps.due(5010, 0).empty());
    EXPECT_EQ(steps.due(5040, 0), (std::vector<std::uint32_t>{5016, 5033}));
    // At 59 fps, near enough to 60 to be a screen's refresh, the grid still holds.
    steps.reset(0, 0, true);
    std::vector<std::uint32_t> times;
    for (int i = 0; i < 118; ++i)
        for (std::uint32_t t : steps.due(refresh_tick(i, 59), refresh_tick(i, 59))) times.push_back(t);
    for (std::size_t k = 0; k < times.size(); ++k) ASSERT_EQ(times[k], k * 1000 / 60) << "step " << k;
    steps.reset(5000, 60, true);
    steps.due(5040, 0);
    // A frame a second: all sixty, none dropped as a stall would be.
    const auto& second = steps.due(6040, 0);
    ASSERT_EQ(second.size(), 60u);
    EXPECT_EQ(second.front(), 5050u);
    EXPECT_EQ(second.back(), 6033u);
}

TEST(FrameSteps, AStepIsDueAtItsTimeRoundedDownNotBefore) {
    FrameSteps steps;
    steps.reset(0, 0, true);
    EXPECT_EQ(steps.due(49, 0), (std::vector<std::uint32_t>{0, 16, 33}));
    EXPECT_EQ(steps.due(50, 0), (std::vector<std::uint32_t>{50}));
    EXPECT_EQ(steps.due(99, 0), (std::vector<std::uint32_t>{66, 83}));
    EXPECT_EQ(steps.due(100, 0), (std::vector<std::uint32_t>{100}));
    steps.reset(0, 0, true);
    EXPECT_EQ(steps.due(15, 0), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(steps.due(16, 0), (std::vector<std::uint32_t>{16}));
}

// The rate the system reports holds until the refreshes say otherwise, and the change neither
// races nor stalls the effects.
TEST(FrameSteps, RefreshesThatBelieTheReportedRatePrevail) {
    FrameSteps steps;
    steps.reset(0, 60, false);
    int i = 0, second = 0;
    std::uint32_t last_step = 0;
    for (; refresh_tick(i, 144) < 1000; ++i) {
        const auto& due = steps.due(refresh_tick(i, 144), refresh_tick(i, 144));
        ASSERT_LE(due.size(), 1u) << "refresh " << i;
        second += static_cast<int>(due.size());
        // No step of the grid is lost in the change.
        for (std::uint32_t t : due) ASSERT_LE(t - last_step, 17u) << "refresh " << i;
        if (!due.empty()) last_step = due.back();
    }
    EXPECT_EQ(steps.refreshes_per_step(), 0);
    // Only the meter's first window steps at the reported rate.
    EXPECT_LE(second, RefreshMeter::kIntervals + 1 + 60) << "144 Hz kept as a 60 Hz screen too long";
    second = 0;
    for (; refresh_tick(i, 144) < 2000; ++i) second += static_cast<int>(steps.due(refresh_tick(i, 144), refresh_tick(i, 144)).size());
    EXPECT_NEAR(second, 60, 1);

    steps.reset(0, 144, false);
    for (i = 0; refresh_tick(i, 60) < 1000; ++i) steps.due(refresh_tick(i, 60), refresh_tick(i, 60));
    EXPECT_EQ(steps.refreshes_per_step(), 1);
}

TEST(FrameSteps, WhatTheSystemReportsHoldsFromTheFirstRefresh) {
    FrameSteps steps;
    steps.reset(0, 59, false);
    EXPECT_EQ(steps.refreshes_per_step(), 1);
    steps.reset(0, 61, false);
    EXPECT_EQ(steps.refreshes_per_step(), 1);
    steps.reset(0, 120, false);
    EXPECT_EQ(steps.refreshes_per_step(), 2);
    steps.reset(0, 0, false);
    EXPECT_EQ(steps.refreshes_per_step(), 0);
}

TEST(FrameSteps, AResetForgetsTheRefreshesBeforeIt) {
    FrameSteps steps;
    steps.reset(0, 0, false);
    int i = 0;
    for (; i < 60; ++i) steps.due(refresh_tick(i, 60), refresh_tick(i, 60));
    ASSERT_EQ(steps.refreshes_per_step(), 1);
    steps.reset(0, 144, false);
    steps.due(0, refresh_tick(i, 60));
    EXPECT_EQ(steps.refreshes_per_step(), 0);
}

// From the grid into a lock: the first locked step keeps its distance from the grid's last.
TEST(FrameSteps, ARateThatSettlesOnAMultipleKeepsItsPicturesEven) {
    FrameSteps steps;
    steps.reset(0, 0, false);
    std::uint32_t tick = 0;
    for (int i = 0; i < 75; ++i) {
        tick = refresh_tick(i, 75);
        steps.due(tick, tick);
    }
    ASSERT_EQ(steps.refreshes_per_step(), 0);
    std::vector<int> pattern;
    for (int i = 1; i <= 120; ++i) {
        const std::uint32_t now = tick + refresh_tick(i, 120);
        pattern.push_back(static_cast<int>(steps.due(now, now).size()));
    }
    ASSERT_EQ(steps.refreshes_per_step(), 2);
    for (std::size_t i = 1; i < pattern.size(); ++i)
        ASSERT_FALSE(pattern[i] && pattern[i - 1]) << "refreshes " << i - 1 << " and " << i << " both stepped";
}

TEST(FrameSteps, AJumpStartsTheGridAgainAtItsTarget) {
    FrameSteps locked;
    locked.reset(0, 120, false);
    EXPECT_EQ(locked.due(0, 0).size(), 1u);
    locked.restart(5000);
    EXPECT_EQ(locked.due(5000, 8), (std::vector<std::uint32_t>{5000})) << "a locked screen draws the jump at once";
    FrameSteps steps;
    steps.reset(0, 0, false);
    steps.due(0, 0);
    steps.due(20, 20);
    steps.restart(7003);
    EXPECT_EQ(steps.due(7003, 40), (std::vector<std::uint32_t>{7003}));
    EXPECT_EQ(steps.due(7020, 60), (std::vector<std::uint32_t>{7019}));
    // Back before the grid's start there is nothing to step until the next restart.
    EXPECT_TRUE(steps.due(100, 80).empty());
}

TEST(RefreshMeter, TellsARateOnlyFromAnEvenRun) {
    RefreshMeter meter;
    for (int i = 0; i < RefreshMeter::kIntervals; ++i) meter.add(refresh_tick(i, 75));
    EXPECT_EQ(meter.rate_mhz(), 0) << "one interval short";
    meter.add(refresh_tick(RefreshMeter::kIntervals, 75));
    EXPECT_NEAR(meter.rate_mhz(), 75000, 300);
    meter.clear();
    for (int i = 0; i <= RefreshMeter::kIntervals; ++i) meter.add(static_cast<std::uint32_t>(i * 16));
    EXPECT_EQ(meter.rate_mhz(), 62500);
    // A stall among the intervals says nothing about the screen until it has left them.
    std::uint32_t tick = refresh_tick(RefreshMeter::kIntervals, 75) + 500;
    meter.add(tick);
    for (int i = 1; i < RefreshMeter::kIntervals; ++i) {
        meter.add(tick += 13);
        ASSERT_EQ(meter.rate_mhz(), 0) << "refresh " << i;
    }
    meter.add(tick += 14);
    EXPECT_NEAR(meter.rate_mhz(), 1000000 / 13, 1000);
}

struct EvennessCase {
    const char* name;
    std::uint32_t shortest, longest;
    int at;                     // which interval is the odd one, 0 the oldest
    bool told;
};
void PrintTo(const EvennessCase& c, std::ostream* os) {
    CaseFields{os}("shortest", c.shortest)("longest", c.longest)("at", c.at)("told", c.told);
}
class MeterEvenness : public ::testing::TestWithParam<EvennessCase> {};
// Up to half as long again, and 2 ms of reading, is one screen's refresh; beyond, a stall or a miss.
TEST_P(MeterEvenness, OneOddIntervalAmongTheRest) {
    RefreshMeter meter;
    std::uint32_t tick = 0;
    meter.add(tick);
    for (int i = 0; i < RefreshMeter::kIntervals; ++i) meter.add(tick += i == GetParam().at ? GetParam().longest : GetParam().shortest);
    EXPECT_EQ(meter.rate_mhz() > 0, GetParam().told);
}
INSTANTIATE_TEST_SUITE_P(Runs, MeterEvenness,
                         ::testing::Values(EvennessCase{"Jitter60Hz", 15, 18, 5, true},
                                           EvennessCase{"Widest", 10, 17, 5, true},
                                           EvennessCase{"JustTooWide", 10, 18, 5, false},
                                           EvennessCase{"MissedRefresh", 16, 33, 5, false},
                                           EvennessCase{"MissedRefreshOldest", 16, 33, 0, false},
                                           EvennessCase{"MissedRefreshNewest", 16, 33, RefreshMeter::kIntervals - 1, false},
                                           EvennessCase{"Jitter144Hz", 6, 7, 5, true},
                                           EvennessCase{"AllInOneMillisecond", 0, 0, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
