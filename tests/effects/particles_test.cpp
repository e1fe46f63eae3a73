/*
 * Checks TEfektParticles, a fixed array of particles whose mode selects how they start, how they
 * move and whether new ones are emitted. Construction and emission draw from the seeded generator,
 * so tests repeat the draws in the same order and compare RandSeed to detect a missing or extra
 * one. Update applies the mode's rule to the old position, moves each particle by the elapsed
 * time, then in modes 2 and 3 writes ten new ones into a ring at FNext. Render draws 3 x 3 squares
 * in index order. ParticlesModel repeats the update independently and is compared with the effect
 * after each frame.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_particles.h"
#include "random.h"

namespace {

// Exact comparison is right here: -1 is assigned as a marker, and it is representable in a double.
bool is_dead(const TParticle& p) {
    return p.X == -1.0 && p.Y == -1.0 && p.VX == -1.0 && p.VY == -1.0 && p.Color == 0;
}

int lit_pixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) n += p.get_pixel(x, y) != 0;
    return n;
}

}  // namespace

TEST(EfektParticles, FieldModesDrawXThenYThenVxPerParticle) {
    for (std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        seed_random(4242);
        TEfektParticles effect(mode);
        const std::uint32_t after = RandSeed;
        seed_random(4242);
        for (int i = 0; i < TEfektParticles::kCount; ++i) {
            const TParticle& p = effect.FParticles[i];
            // Whole-number division spreads the grey levels over the array: index 5 gives 1275 /
            // 1499 = 0, index 6 gives 1, and index 1499 gives 255.
            const std::uint32_t c = 255 * i / 1499;
            ASSERT_EQ(p.Color, RGB(c, c, c)) << i;
            ASSERT_EQ(p.X, Random() * 800.0) << i;
            ASSERT_EQ(p.Y, Random() * 600.0) << i;
            // Mode 0 makes three draws per particle and mode 1 only two, so a draw added to one
            // branch would shift all later particles.
            if (mode == 0) {
                ASSERT_EQ(p.VX, Random() * 1.5 - 1.0) << i;
                ASSERT_EQ(p.VY, static_cast<double>(static_cast<long double>(c) / 96.0L)) << i;
            } else {
                // The cast comes before the minus sign, because negating the unsigned c would wrap
                // to a huge positive number. Brighter particles move faster: level 255 gives
                // -5.3125.
                ASSERT_EQ(p.VX, static_cast<double>(-static_cast<long double>(c) / 48.0L)) << i;
                ASSERT_EQ(p.VY, 0.0) << i;
            }
        }
        EXPECT_EQ(after, RandSeed);
        EXPECT_EQ(effect.FParticles[5].Color, 0u);
        EXPECT_EQ(effect.FParticles[6].Color, RGB(1, 1, 1));
        EXPECT_EQ(effect.FParticles[1499].Color, RGB(255, 255, 255));
    }
}

class EfektParticlesDeadStart : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(EfektParticlesDeadStart, AllDeadWithoutDraws) {
    seed_random(17);
    TEfektParticles effect(GetParam());
    // The state is still the seed itself, so construction drew nothing.
    EXPECT_EQ(RandSeed, 17u);
    EXPECT_EQ(effect.FMode, GetParam());
    EXPECT_EQ(effect.FNext, 0);
    for (const TParticle& p : effect.FParticles) ASSERT_TRUE(is_dead(p));
}

// -1 is left out because it asks for a random mode, which takes a draw and changes FMode.
INSTANTIATE_TEST_SUITE_P(Modes, EfektParticlesDeadStart, ::testing::Values(2, 3, 4, -2, 1000),
                         [](const auto& info) { return number_name("Mode", info.param); });

TEST(EfektParticles, MinusOnePicksModeWithOneDrawFirst) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        seed_random(seed);
        const std::int32_t mode = Random(4);
        const std::uint32_t after_pick = RandSeed;
        seed_random(seed);
        TEfektParticles effect(-1);
        EXPECT_EQ(effect.FMode, mode);
        if (mode <= 1) {
            // Continues from the state after the mode was picked, where the constructor took its
            // first position. Modes 2 and 3 draw nothing more during construction, so there is no
            // value to compare for them.
            RandSeed = after_pick;
            EXPECT_EQ(effect.FParticles[0].X, Random() * 800.0);
        }
    }
}

TEST(EfektParticles, FountainEmitsTenIntoTheRingPerUpdate) {
    seed_random(99);
    TEfektParticles effect(2);
    effect.Update(1000);                    // dt 0: nothing moves, ten are born
    EXPECT_EQ(effect.FNext, 10);
    // Seeding again with the same number works because mode 2 makes no draw in its constructor;
    // the first draw belongs to the first emitted particle.
    seed_random(99);
    for (int i = 0; i < 10; ++i) {
        const TParticle& p = effect.FParticles[i];
        EXPECT_EQ(p.X, 400.0);
        EXPECT_EQ(p.Y, 599.0);
        EXPECT_EQ(p.VX, Random() * 4.0 - 2.0);
        // Negative is upwards on the screen: the speed lies between 5 and 10 in that direction.
        EXPECT_EQ(p.VY, -(Random() + 1.0) * 5.0);
        EXPECT_EQ(p.Color, RGB(0, Random(255), 255));
    }
    EXPECT_TRUE(is_dead(effect.FParticles[10]));
    // 149 more updates of ten particles bring the total to 1500, which puts the ring index back at
    // slot 0.
    for (int k = 1; k < 150; ++k) effect.Update(1000);
    EXPECT_EQ(effect.FNext, 0);             // 1500 slots filled, the ring starts over
    effect.Update(1000);
    EXPECT_EQ(effect.FNext, 10);
}

TEST(EfektParticles, BurstDrawsVelocityThenBlueGreenRed) {
    seed_random(5);
    TEfektParticles effect(3);
    effect.Update(77);
    seed_random(5);
    for (int i = 0; i < 10; ++i) {
        const TParticle& p = effect.FParticles[i];
        EXPECT_EQ(p.X, 400.0);
        EXPECT_EQ(p.Y, 200.0);
        EXPECT_EQ(p.VX, Random() * 6.0 - 3.0);
        EXPECT_EQ(p.VY, Random() * 8.0 - 4.0);
        // Separate declarators fix the order blue, green, red, which function arguments would not.
        // Random(63) gives 0 to 62, so the sum can reach 258 and wrap: a draw of 61 gives 257 mod
        // 256 = 1, a nearly dark channel.
        const std::uint32_t b = Random(63), g = Random(63), r = Random(63);
        EXPECT_EQ(p.Color, RGB((r + 196) % 256, (g + 196) % 256, (b + 196) % 256));
    }
}

// In a namespace of this file: cautomat2_test.cpp has a RuleCase of its own.
namespace {

// One particle before and after a single Update of dt milliseconds, with initialisers in the order
// X, Y, VX, VY, Color.
struct RuleCase {
    const char* name;
    std::int32_t mode;
    TParticle before;
    std::uint32_t dt;
    TParticle after;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    const auto particle = [](const TParticle& p) { return std::vector<double>{p.X, p.Y, p.VX, p.VY}; };
    CaseFields{os}("mode", c.mode)("before", particle(c.before)).hex("colour", c.before.Color)("dt", c.dt)(
        "after", particle(c.after)).hex("colour", c.after.Color);
}

}  // namespace

class EfektParticlesRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EfektParticlesRule, RuleOnLastPositionThenMotion) {
    const RuleCase& c = GetParam();
    seed_random(1);
    TEfektParticles effect(c.mode);
    // The first update sets the time base, so the second one sees exactly dt.
    effect.Update(500);
    // Placed after the first update, so that only the second one acts on it. The two updates emit
    // into slots 0 to 19 at most, so slot 1400 is never overwritten by a new particle.
    effect.FParticles[1400] = c.before;
    effect.Update(500 + c.dt);
    const TParticle& p = effect.FParticles[1400];
    EXPECT_EQ(p.X, c.after.X);
    EXPECT_EQ(p.Y, c.after.Y);
    EXPECT_EQ(p.VX, c.after.VX);
    EXPECT_EQ(p.VY, c.after.VY);
    EXPECT_EQ(p.Color, c.after.Color);
}

// Motion is dt * velocity / 10, applied after the rule. FieldLeftEdge: X = -0.5 becomes 799, then
// 20 * -0.5 / 10 = -1 gives 798. FountainGravity: VY = -5 + 100 / 100 = -4, then Y = 300 - 40 =
// 260. FountainFloor: all four values are reset to -1, then 20 ms subtract 2, giving -3. In burst
// mode the fade follows the reset, so black channels step from 0 to 255 and the particle ends
// white.
INSTANTIATE_TEST_SUITE_P(
    Cases, EfektParticlesRule,
    ::testing::Values(
        RuleCase{"FieldLeftEdgeWrapsBeforeMotion", 0, {-0.5, 100, -0.5, 1, 7}, 20, {798, 102, -0.5, 1, 7}},
        RuleCase{"FieldRightEdgeWrapsToZero", 0, {800, 100, 0.5, 0, 7}, 20, {1, 100, 0.5, 0, 7}},
        RuleCase{"FieldFloorWrapsToTop", 0, {10, 600, 0, 2, 7}, 10, {10, 2, 0, 2, 7}},
        RuleCase{"FieldJustInsideStays", 0, {0, 599.5, -0.5, 0, 7}, 0, {0, 599.5, -0.5, 0, 7}},
        RuleCase{"StreamLeftEdgeWraps", 1, {-0.1, 50, -5, 0, 7}, 10, {794, 50, -5, 0, 7}},
        RuleCase{"StreamFloorIgnored", 1, {10, 650, 0, 0, 7}, 10, {10, 650, 0, 0, 7}},
        RuleCase{"StreamLeftEdgeItselfStays", 1, {0, 50, 0, 0, 7}, 0, {0, 50, 0, 0, 7}},
        RuleCase{"FountainGravityBeforeMotion", 2, {400, 300, 0, -5, 9}, 100, {400, 260, 0, -4, 9}},
        RuleCase{"FountainFloorResetsThenMoves", 2, {400, 600, 1, 1, 9}, 20, {-3, -3, -1, -1, 0}},
        RuleCase{"BurstGravityBeforeMotion", 3, {400, 200, 0, -5, RGB(9, 9, 9)}, 100, {400, 160, 0, -4, RGB(8, 8, 8)}},
        RuleCase{"BurstFadesEveryChannel", 3, {400, 200, 0, 0, RGB(0, 1, 200)}, 0, {400, 200, 0, 0, RGB(255, 0, 199)}},
        RuleCase{"BurstResetParticleEndsWhite", 3, {400, 600, 0, 0, RGB(50, 50, 50)}, 0,
                 {-1, -1, -1, -1, RGB(255, 255, 255)}},
        RuleCase{"UnknownModeOnlyMoves", 7, {-1, -1, -1, -1, 0}, 10, {-2, -2, -1, -1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EfektParticles, TickCounterWrapGivesSmallStep) {
    seed_random(1);
    TEfektParticles effect(1);
    effect.Update(0xFFFFFFFBu);
    effect.FParticles[700] = {100, 100, -2, 0, 0};
    // The unsigned difference 5 - 0xFFFFFFFB is 10, and 10 * -2 / 10 moves the particle from 100
    // to 98.
    effect.Update(5);                       // 10 ms later
    EXPECT_EQ(effect.FParticles[700].X, 98.0);
}

class EfektParticlesRender : public ::testing::Test {
protected:
    void SetUp() override { surface.SetSize(800, 600); }
    TColor at(int x, int y) const { return surface.pixels().get_pixel(x, y); }
    TDirectDrawSurface surface;
};

TEST_F(EfektParticlesRender, SquaresAtRoundedPositionsSkippingMinusOne) {
    TEfektParticles effect(4);              // all dead: only the particles set here show
    const TColor white = RGB(255, 255, 255);
    effect.FParticles[0] = {10.5, 20.0, 0, 0, white};    // 10.5 rounds to 10
    effect.FParticles[1] = {101.5, 21.5, 0, 0, white};   // 101.5 rounds to 102, 21.5 to 22
    effect.FParticles[2] = {-1.0, 300.0, 0, 0, white};   // X exactly -1: skipped
    effect.FParticles[3] = {-0.9, 400.0, 0, 0, white};   // drawn from column -1
    surface.Canvas().Brush.SetStyle(bsClear);            // colour setting makes it solid again
    effect.Render(surface);

    for (int x = 9; x <= 13; ++x) EXPECT_EQ(at(x, 21), (x >= 10 && x <= 12) ? white : 0u) << x;
    for (int y = 19; y <= 23; ++y) EXPECT_EQ(at(11, y), (y >= 20 && y <= 22) ? white : 0u) << y;
    EXPECT_EQ(at(101, 23), 0u);
    EXPECT_EQ(at(102, 22), white);
    EXPECT_EQ(at(104, 24), white);
    EXPECT_EQ(at(105, 24), 0u);
    EXPECT_EQ(at(0, 301), 0u);
    EXPECT_EQ(at(0, 401), white);
    EXPECT_EQ(at(1, 401), white);
    EXPECT_EQ(at(2, 401), 0u);
    // Two full squares of nine pixels, and one that loses its column -1 at the screen edge and
    // keeps 2 x 3. The total would also reveal a square drawn for the skipped particle.
    EXPECT_EQ(lit_pixels(surface.pixels()), 9 + 9 + 6);
}

class EfektParticlesModes : public ::testing::TestWithParam<std::int32_t> {};

// In an unknown mode the dead particles still move, so their X leaves -1 and they are no longer
// skipped. They stay invisible because they drift away from the top left corner and their colour
// is black.
TEST_P(EfektParticlesModes, KnownModesShowAndOthersShowNothing) {
    TDirectDrawSurface surface;
    surface.SetSize(800, 600);
    seed_random(12);
    TEfektParticles effect(GetParam());
    std::uint32_t tick = 1000;
    for (int frame = 0; frame < 30; ++frame, tick += 16) {
        surface.Fill(0);
        effect.Update(tick);
        effect.Render(surface);
    }
    const bool known = GetParam() >= 0 && GetParam() <= 3;
    if (known)
        EXPECT_GT(lit_pixels(surface.pixels()), 100);
    else
        EXPECT_EQ(lit_pixels(surface.pixels()), 0);
}

INSTANTIATE_TEST_SUITE_P(Params, EfektParticlesModes, ::testing::Values(0, 1, 2, 3, 4, -2, 99),
                         [](const auto& info) { return number_name("Mode", info.param); });

// A fountain piles its particles up near the spout in many colours: the whole screen
// against squares filled in index order shows which one was drawn last.
TEST_F(EfektParticlesRender, WholeScreenIsSquaresInIndexOrder) {
    seed_random(21);
    TEfektParticles effect(2);
    // Twenty updates, 20 ms apart, emit 200 particles and leave many of them overlapping close to
    // the spout.
    for (std::uint32_t tick = 1000; tick < 1400; tick += 20) effect.Update(tick);

    TDirectDrawSurface model, reversed;
    for (TDirectDrawSurface* s : {&model, &reversed}) s->SetSize(800, 600);
    auto square = [](TCanvas& c, const TParticle& p) {
        // nearbyint rounds ties to the even number by default, the same rule the square test above
        // checks with 10.5 and 101.5.
        const int left = static_cast<int>(std::nearbyint(p.X)), top = static_cast<int>(std::nearbyint(p.Y));
        c.Brush.SetColor(p.Color);
        c.FillRect(left, top, left + 3, top + 3);
    };
    int drawn = 0;
    for (const TParticle& p : effect.FParticles) {
        if (p.X == -1.0) continue;
        square(model.Canvas(), p);
        ++drawn;
    }
    // The same squares drawn from the last index to the first. If this picture equalled the model,
    // a wrong drawing order could pass unnoticed, so the test insists that they differ.
    for (int i = TEfektParticles::kCount - 1; i >= 0; --i)
        if (effect.FParticles[i].X != -1.0) square(reversed.Canvas(), effect.FParticles[i]);
    ASSERT_GT(drawn, 100);
    const Picture& want = model.pixels();
    ASSERT_FALSE(std::equal(want.data(), want.data() + want.size_bytes(), reversed.pixels().data()))
        << "no overlap of different colours: the order would not show";

    surface.Fill(0);
    // A clear brush would fill nothing, so Render has to make it solid through the particle's
    // colour.
    surface.Canvas().Brush.SetStyle(bsClear);
    effect.Render(surface);
    const Picture& got = surface.pixels();
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.size_bytes(), want.data()));
}

namespace {

// The particles as described, step by step: each particle's rule on last frame's position,
// then its motion, then ten emitted into the ring, which are not moved until the next update.
struct ParticlesModel {
    // Starts as a copy of the constructed effect's particles, so the model covers updates and not
    // construction.
    std::array<TParticle, TEfektParticles::kCount> p;
    int mode = 0, next = 0;
    std::uint32_t last = 0;

    void update(std::uint32_t tick) {
        // Zero means that no update has happened yet; the first tick then becomes the base and dt
        // is 0.
        if (last == 0) last = tick;
        // Subtracted as unsigned 32-bit numbers before widening, so a wrapped tick counter still
        // gives the small true distance.
        const long double dt = static_cast<std::uint32_t>(tick - last);
        for (TParticle& q : p) {
            if (mode == 0) {
                // Edges are tested on the position left by the previous frame. A particle that
                // crosses an edge in the motion below therefore stays outside until the next
                // update.
                if (q.Y >= 600) q.Y = 0;
                if (q.X < 0) q.X = 799;
                if (q.X >= 800) q.X = 0;
            } else if (mode == 1) {
                if (q.X < 0) q.X = 799;
            } else if (mode == 2 || mode == 3) {
                // Results are rounded back to double after each step, because the fields are
                // doubles and the comparison with the effect is exact. At 16 ms gravity adds 0.16.
                q.VY = static_cast<double>(q.VY + dt / 100);
                // Comes after gravity, so the reset VY is exactly -1, and before the fade, which
                // then turns the black colour white in mode 3.
                if (q.Y >= 600) q = {-1, -1, -1, -1, 0};
                // Adding 255 modulo 256 takes one off without going below zero in unsigned
                // arithmetic: 200 becomes 199 and 0 becomes 255.
                if (mode == 3) q.Color = RGB((R(q.Color) + 255) % 256, (G(q.Color) + 255) % 256, (B(q.Color) + 255) % 256);
            }
            q.X = static_cast<double>(q.X + dt * q.VX / 10);
            q.Y = static_cast<double>(q.Y + dt * q.VY / 10);
        }
        // Emission follows the motion loop, so new particles appear exactly at the spout and first
        // move in the next update.
        for (int k = 0; k < 10 && (mode == 2 || mode == 3); ++k) {
            TParticle& q = p[next];
            if (mode == 2) {
                // vx has to be drawn before vy, and both before the colour below; the separate
                // statements guarantee this.
                const double vx = Random() * 4 - 2, vy = -(Random() + 1) * 5;
                q = {400, 599, vx, vy, RGB(0, Random(255), 255)};
            } else {
                const double vx = Random() * 6 - 3, vy = Random() * 8 - 4;
                const std::uint32_t b = Random(63), g = Random(63), r = Random(63);
                q = {400, 200, vx, vy, RGB((r + 196) % 256, (g + 196) % 256, (b + 196) % 256)};
            }
            // Overwrites the oldest slot whether or not its particle is still in flight.
            next = (next + 1) % TEfektParticles::kCount;
        }
        last = tick;
    }
};

}  // namespace

class EfektParticlesRun : public ::testing::TestWithParam<std::int32_t> {};

// Every particle of every mode against the model over 200 updates of uneven length: long
// enough for the field to wrap at every edge, the fountain to fall back to the floor and
// the ring to go round.
TEST_P(EfektParticlesRun, EveryParticleFollowsTheModelFrameByFrame) {
    seed_random(314);
    TEfektParticles effect(GetParam());
    ParticlesModel model;
    std::copy(std::begin(effect.FParticles), std::end(effect.FParticles), model.p.begin());
    model.mode = GetParam();
    // Uneven steps make a result that assumes a constant frame time fail. Four of them add up to
    // 86 ms, so 200 frames cover a little over four seconds, while 200 * 10 emitted particles
    // exceed the 1500 slots.
    const std::uint32_t steps[] = {16, 17, 20, 33};
    // Must not be 0, which the model takes as a sign that no update has been made.
    std::uint32_t tick = 5000;
    for (int frame = 0; frame < 200; ++frame) {
        // Effect and model both start the frame from this state. The model runs second and must
        // end in the state the effect reached, so the next frame continues from a common point.
        const std::uint32_t seed = RandSeed;
        effect.Update(tick);
        const std::uint32_t after = RandSeed;
        RandSeed = seed;
        model.update(tick);
        ASSERT_EQ(RandSeed, after) << "frame " << frame;
        ASSERT_EQ(effect.FNext, model.next) << "frame " << frame;
        for (int i = 0; i < TEfektParticles::kCount; ++i) {
            const TParticle &a = effect.FParticles[i], &b = model.p[i];
            ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.VX == b.VX && a.VY == b.VY && a.Color == b.Color)
                << "frame " << frame << ", particle " << i << ": " << a.X << ", " << a.Y << " against " << b.X
                << ", " << b.Y;
        }
        tick += steps[frame % 4];
    }
}

// Mode 5 has no rule and emits nothing, so it checks plain motion. -1 cannot be used here, because
// the model takes the parameter itself as the mode.
INSTANTIATE_TEST_SUITE_P(Modes, EfektParticlesRun, ::testing::Values(0, 1, 2, 3, 5),
                         [](const auto& info) { return number_name("Mode", info.param); });
