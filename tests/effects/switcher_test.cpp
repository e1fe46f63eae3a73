/*
 * Checks how SetEffect turns a cue, a kind with a parameter, into the running effect, and then the
 * table that builds effects and the caption lookup. The Switcher fixture installs a factory that
 * counts its calls, and CountedEffect counts live objects, so a test can tell an effect that was
 * kept from one rebuilt, and see that a replaced one is gone. The held pair, the current effect,
 * the factory, the display and the random seed are all global, so tests put the state they depend
 * on in place first.
 */
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "display.h"
#include "efekt_3d.h"
#include "efekt_cautomat1.h"
#include "efekt_cautomat2.h"
#include "efekt_koniec.h"
#include "efekt_matrix.h"
#include "efekt_modyfikacje.h"
#include "efekt_napisy.h"
#include "efekt_ogien.h"
#include "efekt_particles.h"
#include "efekt_szum.h"
#include "paths.h"
#include "random.h"

namespace {

// The pair the switcher holds before anything asked it, taken while the program starts, before
// any test: the show's first cue meets it so, not as a reset leaves it.
const std::pair<std::int32_t, std::int32_t> kHeldAtStart{LastKind, LastParam};

// Goes up in the CountedEffect constructor and down in its destructor, so 0 means none is left.
int g_alive = 0;

// Update only records the tick, so a nonzero FLastTick marks an object that has already run.
struct CountedEffect : TCustomEfekt {
    CountedEffect(std::int32_t k, std::int32_t p) : kind(k), param(p) { ++g_alive; }
    ~CountedEffect() override { --g_alive; }
    void Update(std::uint32_t tick) override { FLastTick = tick; }
    void Render(TDirectDrawSurface&) override {}
    std::int32_t kind, param;
};

class Switcher : public ::testing::Test {
protected:
    void SetUp() override {
        reset_effects_unit();
        g_alive = 0;
        set_effect_factory([this](std::int32_t kind, std::int32_t param) -> std::unique_ptr<TCustomEfekt> {
            // Counted before the outcome is chosen, so a call that throws or returns null shows up
            // in constructions too.
            ++constructions;
            if (kind == 6 && param == 66) throw std::runtime_error("cannot build");
            if (kind < 1 || kind > 10) return nullptr;
            return std::make_unique<CountedEffect>(kind, param);
        });
    }
    void TearDown() override {
        // The factory lambda captures this fixture, so it has to go before the fixture is
        // destroyed.
        set_effect_factory({});
        reset_effects_unit();
    }
    // Null both when no effect runs and when the running one is not a CountedEffect; check it
    // before use.
    CountedEffect* current() { return dynamic_cast<CountedEffect*>(CurrentEffect.get()); }
    int constructions = 0;
};

TEST_F(Switcher, InitialRequestZeroZeroDoesNothing) {
    SetEffect(0, 0);
    // Not even a lookup is allowed: a factory call that returned null would already make this 1.
    EXPECT_EQ(constructions, 0);
    EXPECT_EQ(CurrentEffect, nullptr);
}

TEST_F(Switcher, SamePairTwiceKeepsTheRunningEffect) {
    SetEffect(3, 7);
    // The tick marks the object: a rebuilt effect would read 0 even if it landed at the same
    // address.
    CurrentEffect->Update(1234);
    TCustomEfekt* first = CurrentEffect.get();
    SetEffect(3, 7);
    EXPECT_EQ(CurrentEffect.get(), first);
    EXPECT_EQ(CurrentEffect->FLastTick, 1234u);
    EXPECT_EQ(constructions, 1);
}

TEST_F(Switcher, ChangedParamRebuildsFromScratch) {
    SetEffect(3, 7);
    CurrentEffect->Update(1234);
    SetEffect(3, 8);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->param, 8);
    EXPECT_EQ(CurrentEffect->FLastTick, 0u);
    // Two were built, so one alive shows that the effect for (3, 7) was destroyed.
    EXPECT_EQ(g_alive, 1);
}

TEST_F(Switcher, CueBetweenEqualPairsChangesNothing) {
    SetEffect(3, 7);
    TCustomEfekt* first = CurrentEffect.get();
    // Neither 99 nor 100 may replace the held pair. If either did, the last (3, 7) would look new
    // and build a second effect.
    SetEffect(99, 0);
    EXPECT_EQ(LastKind, 3);
    EXPECT_EQ(LastParam, 7);
    SetEffect(100, 5);
    SetEffect(3, 7);
    EXPECT_EQ(CurrentEffect.get(), first);
    EXPECT_EQ(constructions, 1);
}

TEST_F(Switcher, KindOutsideEffectsReleasesTheEffect) {
    // 0 and 11 lie just outside the effect kinds, 98 and 101 just outside the two cues that change
    // nothing.
    for (std::int32_t kind : {11, -1, 0, 98, 101}) {
        SetEffect(5, kind);  // a fresh effect each round
        ASSERT_EQ(g_alive, 1);
        SetEffect(kind, 0);
        EXPECT_EQ(CurrentEffect, nullptr) << kind;
        EXPECT_EQ(g_alive, 0) << kind;
        EXPECT_EQ(LastKind, kind);
    }
}

TEST_F(Switcher, ConstructorFailureLeavesNoEffectAndHoldsRequest) {
    SetEffect(2, 1);
    EXPECT_THROW(SetEffect(6, 66), std::runtime_error);
    EXPECT_EQ(CurrentEffect, nullptr);
    EXPECT_EQ(g_alive, 0);  // the old effect went first
    EXPECT_EQ(LastKind, 6);
    EXPECT_EQ(LastParam, 66);
    SetEffect(6, 66);       // not retried while the same pair is requested
    // One call for (2, 1) and one for the failed (6, 66); a retry would make it 3 and throw again.
    EXPECT_EQ(constructions, 2);
}

TEST(SwitcherStart, HoldsNoPairSoAFirstCueOfOneBuildsTheNoise) {
    EXPECT_EQ(kHeldAtStart, std::make_pair(0, 0));
}

TEST_F(Switcher, ResetForgetsTheHeldPair) {
    // Each pair differs from (0, 0) in one member only, so a reset that missed that member would
    // make the second request a repeat and leave the count at 1. Kind 0 gets null from the
    // factory, but the call still counts.
    for (auto [kind, param] : {std::pair{1, 0}, std::pair{0, 5}}) {
        SCOPED_TRACE(testing::Message() << kind << ", " << param);
        constructions = 0;
        SetEffect(kind, param);
        reset_effects_unit();
        SetEffect(kind, param);
        EXPECT_EQ(constructions, 2);
    }
}

// Without a factory of its own, the switcher builds from the real table with the cue's kind
// and parameter.
TEST(SwitcherTable, SetEffectBuildsTheCuedKindWithItsParameter) {
    reset_effects_unit();
    set_effect_factory({});
    SetEffect(5, 3);
    EXPECT_NE(dynamic_cast<TEfektOgien*>(CurrentEffect.get()), nullptr);
    SetEffect(9, 1);
    const auto* particles = dynamic_cast<TEfektParticles*>(CurrentEffect.get());
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->FMode, 1);
    reset_effects_unit();
}

// The real table: kind k makes the k-th effect class, nothing else makes one.
TEST(SwitcherTable, KindsOneToTenMakeTheirEffects) {
    auto display = make_offscreen_display();
    display->Initialize();
    DisplayRef = display.get();
    set_data_directory(TOLVIK_BIN_DIR);
    seed_random(7);
    const std::array<const std::type_info*, 10> types = {
        &typeid(TEfektSzum),      &typeid(TEfektModyfikacje), &typeid(TEfektNapisy),     &typeid(TEfektMatrix),
        &typeid(TEfektOgien),     &typeid(TEfekt3D),          &typeid(TEfektCAutomat1), &typeid(TEfektCAutomat2),
        &typeid(TEfektParticles), &typeid(TEfektKoniec)};
    for (std::int32_t kind = 1; kind <= 10; ++kind) {
        auto effect = create_effect(kind, 1);
        ASSERT_NE(effect, nullptr) << kind;
        // typeid of the dereferenced pointer is the exact dynamic type; a dynamic_cast would also
        // accept a derived class.
        EXPECT_EQ(typeid(*effect), *types[kind - 1]) << kind;
        EXPECT_EQ(effect->FLastTick, 0u) << kind;
    }
    for (std::int32_t kind : {0, -1, 11, 99, 100, 2147483647}) EXPECT_EQ(create_effect(kind, 0), nullptr) << kind;
    set_data_directory("");
    // DisplayRef points at the local display, so it must be cleared before that is destroyed.
    DisplayRef = nullptr;
}

TEST(CaptionText, IndexOutsideTableLeavesText) {
    // 6 is the first index past the captions and -2 the first below -1, which asks for a random
    // one. The last value is the smallest int32, written as a subtraction because 2147483648 does
    // not fit an int.
    for (std::int32_t index : {6, -2, 100, -2147483647 - 1}) {
        std::string empty, kept = "kept";
        std::uint32_t seed = RandSeed;
        CaptionText(index, empty);
        CaptionText(index, kept);
        EXPECT_EQ(empty, "") << index;
        EXPECT_EQ(kept, "kept") << index;
        EXPECT_EQ(RandSeed, seed) << index;
    }
}

TEST(CaptionText, IndexAssignsCaption) {
    std::string text = "x";
    CaptionText(0, text);
    EXPECT_EQ(text, "Brakka");
    CaptionText(4, text);
    EXPECT_EQ(text, "Halvorn");
    CaptionText(5, text);
    EXPECT_FALSE(text.empty());
}

TEST(CaptionText, RandomIndexConsumesExactlyOneDraw) {
    seed_random(12345);
    std::array<int, 6> seen{};
    for (int i = 0; i < 6000; ++i) {
        const std::uint32_t before = RandSeed;
        std::string text;
        CaptionText(-1, text);
        const std::uint32_t after = RandSeed;
        // Rewinding the seed and drawing once replays what CaptionText did: the same index and the
        // same final seed prove one draw from six. The generator ends where the call left it, so
        // the sequence continues.
        RandSeed = before;
        const std::int32_t expected = Random(6);
        ASSERT_EQ(RandSeed, after);
        ASSERT_EQ(text, kCaptions[expected]);
        ++seen[static_cast<std::size_t>(expected)];
    }
    for (int n : seen) {
        // 6000 draws over six captions average 1000 each; the bounds allow 15 percent either way.
        EXPECT_GT(n, 850);
        EXPECT_LT(n, 1150);
    }
}

}  // namespace
