#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "basics.h"
#include "case_print.h"
#include "random.h"
#include "timer.h"

struct RoundCase {
    long double x;
    std::int32_t expected;
};

void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << "x=" << std::setprecision(10) << c.x << " expected=" << c.expected;
}

class RoundTies : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTies, GoesToNearestEven) { EXPECT_EQ(Round(GetParam().x), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Basics, RoundTies,
                         ::testing::Values(RoundCase{0.5L, 0}, RoundCase{1.5L, 2}, RoundCase{2.5L, 2},
                                           RoundCase{10.5L, 10}, RoundCase{11.5L, 12}, RoundCase{-0.5L, 0},
                                           RoundCase{-1.5L, -2}, RoundCase{-2.5L, -2}, RoundCase{2.4999L, 2},
                                           RoundCase{-7.6L, -8}, RoundCase{2147483647.0L, 2147483647}),
                         [](const auto& info) {
                             std::ostringstream s;
                             s << std::setprecision(10) << (info.param.x < 0 ? -info.param.x : info.param.x);
                             std::string name = s.str();
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return (info.param.x < 0 ? "Minus" : "") + name;
                         });

TEST(Round, NanAndOutOfRangeGiveTheIndefiniteInteger) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(Round(std::numeric_limits<long double>::quiet_NaN()), kMin);
    EXPECT_EQ(Round(std::numeric_limits<long double>::infinity()), kMin);
    EXPECT_EQ(Round(3e10L), kMin);
    EXPECT_EQ(Round(-3e10L), kMin);
}

TEST(Colour, PacksRedInTheLowByte) {
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(R(0x563412u), 0x12u);
    EXPECT_EQ(G(0x563412u), 0x34u);
    EXPECT_EQ(B(0x563412u), 0x56u);
}

TEST(DivRem, TruncateTowardZero) {
    EXPECT_EQ(Div(-7, 3), -2);
    EXPECT_EQ(Rem(-7, 3), -1);
    EXPECT_EQ(Rem(7, -3), 1);
}

// Values worked out by hand from seed := seed * 134775813 + 1 and the high half of seed * n.
TEST(Random, FollowsTheLinearCongruentialSequence) {
    seed_random(12345);
    EXPECT_EQ(Random(6), 2);
    EXPECT_EQ(Random(100), 28);
    EXPECT_EQ(Random(196), 15);
    EXPECT_EQ(Random(2000), 1107);
    EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(RandSeed, 2721613530u);
    EXPECT_DOUBLE_EQ(Random(), 1467157059.0 / 4294967296.0);
}

TEST(Random, StaysInRangeAndNeverReachesN) {
    seed_random(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        auto v = Random(3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        double r = Random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(Random, TimeOfDaySeedIsWithinOneDay) { EXPECT_LT(time_of_day_seed(), 86400000u); }

// The seed counts from local midnight: in a zone 5.5 h east of UTC it is 5.5 h ahead of the UTC count.
TEST(Random, TimeOfDaySeedFollowsTheLocalZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        std::int64_t offset_ms;
    };
    for (const Case& c : {Case{"UTC0", 0}, Case{"XST-05:30", 19800000}, Case{"YST+09", -32400000}}) {
        setenv("TZ", c.tz, 1);
        tzset();
        auto utc_ms = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
        const std::int64_t before = utc_ms();
        const std::int64_t seed = time_of_day_seed();
        const std::int64_t after = utc_ms();
        const std::int64_t day = 86400000;
        // Distance from the expected value, going forward round the day, within the call's duration.
        const std::int64_t expected = ((before + c.offset_ms) % day + day) % day;
        EXPECT_LE((seed - expected + day) % day, after - before + 1) << c.tz;
    }
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// One sine and cosine for every build: the x87's, which agree with the C library's to a few units
// in the last place over the arguments the effects use (steps, milliseconds, whole turns); the
// x87 reduces large arguments with a 66-bit pi, so its error grows with the argument.
TEST(Trigonometry, SinAndCosAreTheMathematicalFunctions) {
    EXPECT_EQ(Sin(0.0L), 0.0L);
    EXPECT_EQ(Cos(0.0L), 1.0L);
    for (long double x : {0.5L, 1.0L, -2.0L, 3.0L, 1000.0L / 1340.0L, 9999.0L, -65535.0L, 4294967295.0L / 500.0L,
                          4294967295.0L / 1340.0L}) {
        SCOPED_TRACE(static_cast<double>(x));
        const long double tolerance = 8 * std::numeric_limits<long double>::epsilon() + std::fabs(x) * std::ldexp(1.0L, -62);
        EXPECT_NEAR(Sin(x), std::sin(x), tolerance);
        EXPECT_NEAR(Cos(x), std::cos(x), tolerance);
        EXPECT_NEAR(Sin(x) * Sin(x) + Cos(x) * Cos(x), 1.0L, tolerance);
    }
}

TEST(FrameTimer, RateIsZeroUntilASecondHasPassed) {
    TDXTimer timer;
    timer.reset(1000);
    for (std::uint32_t t = 1000; t < 1990; t += 10) timer.count_event(t);
    EXPECT_EQ(timer.FrameRate(), 0);
}

TEST(FrameTimer, RateIsEventsPerElapsedSecondRounded) {
    TDXTimer timer;
    timer.reset(0);
    for (std::uint32_t t = 16; t <= 1008; t += 16) timer.count_event(t);  // 63 events over 1008 ms
    EXPECT_EQ(timer.FrameRate(), 62);  // 62.5 rounds to even
}

TEST(FrameTimer, SurvivesTheTickWrap) {
    TDXTimer timer;
    timer.reset(0xFFFFFF00u);
    std::uint32_t t = 0xFFFFFF00u;
    for (int i = 0; i < 100; ++i) timer.count_event(t += 10);
    EXPECT_EQ(timer.FrameRate(), 100);
}
