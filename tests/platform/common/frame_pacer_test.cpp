#include "frame_pacer.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMs = 1'000'000;

// A loop whose present returns at once: each frame takes `work` ns, then sleeps as told.
// Gives the time of the frame-th present.
std::int64_t run_unsynced(FramePacer& pacer, int frames, std::int64_t work, std::int64_t oversleep = 0) {
    std::int64_t now = 1000 * kMs;
    for (int i = 0; i < frames; ++i) {
        now += work;
        if (auto until = pacer.after_present(now)) now = *until + oversleep;
    }
    return now;
}

TEST(FramePacer, UnsyncedPresentsArePacedToTheRefreshWithoutDrift) {
    struct Case {
        int hz;
        std::int64_t period;
    };
    for (const Case c : {Case{60, 16'666'666}, Case{0, 16'666'666}, Case{144, 6'944'444}}) {
        FramePacer pacer(c.hz);
        EXPECT_EQ(pacer.period_ns(), c.period) << c.hz;
        // Every sleep wakes 0.3 ms late, as real sleeps do; the grid does not move with them.
        const std::int64_t first = 1000 * kMs + kMs / 2;
        const std::int64_t after = run_unsynced(pacer, 6001, kMs / 2, 300'000);
        // 6000 frames after the first: 6000 periods, plus the last wake-up's lateness.
        EXPECT_EQ(after, first + 6000 * c.period + 300'000) << c.hz;
    }
}

TEST(FramePacer, PresentsThatWaitForTheRefreshNeverSleep) {
    FramePacer pacer(60);
    // Returns at each vertical blank of a display running a little fast, with wake-up jitter.
    std::int64_t vblank = 5000 * kMs;
    const std::int64_t jitter[] = {0, 400'000, -300'000, 900'000, -1'000'000};
    for (int i = 0; i < 10'000; ++i) {
        vblank += 16'650'000;
        EXPECT_FALSE(pacer.after_present(vblank + jitter[i % 5])) << "frame " << i;
    }
}

TEST(FramePacer, LateFramesAndPausesStartAFreshScheduleWithoutCatchingUp) {
    FramePacer pacer(60);
    std::int64_t now = 0;
    EXPECT_FALSE(pacer.after_present(now));
    now += kMs;
    ASSERT_TRUE(pacer.after_present(now));  // early: sleeps to the next refresh
    now = 3000 * kMs;                        // then three seconds without frames
    EXPECT_FALSE(pacer.after_present(now));
    // No burst of frames to make up for the gap: the next early one waits a whole period.
    const auto until = pacer.after_present(now + kMs);
    ASSERT_TRUE(until);
    EXPECT_EQ(*until, now + pacer.period_ns());
}

// A present counts as waiting for the refresh when it returns no more than an eighth of a
// period before the expected one: from there on it never sleeps, any earlier it sleeps to it.
TEST(FramePacer, AnEighthOfAPeriodEarlyStillCountsAsOnTime) {
    struct Case {
        int hz;
        std::int64_t early;                 // ns before the expected refresh
        bool sleeps;
    };
    const Case cases[] = {
        {60, 0, false},
        {60, 16'666'666 / 8, false},
        {60, 16'666'666 / 8 + 1, true},
        {144, 6'944'444 / 8, false},
        {144, 6'944'444 / 8 + 1, true},
    };
    for (const Case& c : cases) {
        FramePacer pacer(c.hz);
        const std::int64_t start = 1000 * kMs;
        ASSERT_FALSE(pacer.after_present(start));
        const std::int64_t expected = start + pacer.period_ns();
        const auto until = pacer.after_present(expected - c.early);
        EXPECT_EQ(until.has_value(), c.sleeps) << c.hz << " Hz, " << c.early << " ns early";
        if (until) {
            EXPECT_EQ(*until, expected) << c.hz << " Hz";
        }
    }
}

}  // namespace
