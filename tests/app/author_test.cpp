// The author's keys and a later start, driven through the off-screen display's events on a virtual clock.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "UMain.h"
#include "clock.h"
#include "display.h"
#include "message_box.h"
#include "paths.h"
#include "random.h"
#include "sound.h"
#include "timeline_loader.h"

namespace {

constexpr std::uint32_t kTick0 = 1000000;
constexpr int kSpace = 32, kLeft = 37, kRight = 39, kR = 82;

// Logs the music calls that the author's keys make.
class MusicLog : public SoundBackend {
public:
    // Holds only play, stop, seek and pause or resume, in call order; setting up, loading and
    // freeing leave no entry, so expected lists need not name them.
    std::vector<std::string> calls;
    // A pause leaves this true, so is_playing still reports a paused song as playing; only
    // stop_song clears it.
    bool playing = false;
    signed char set_output(int) override { return 1; }
    signed char set_driver(int) override { return 1; }
    signed char init(int, int, unsigned) override { return 1; }
    // Succeeds without opening anything, since the test's directory holds no music file.
    FMUSIC_MODULE* load_song(const char*) override { return song(); }
    signed char play_song(FMUSIC_MODULE*) override {
        playing = true;
        calls.push_back("play");
        return 1;
    }
    signed char is_playing(FMUSIC_MODULE*) override { return playing ? 1 : 0; }
    signed char stop_song(FMUSIC_MODULE*) override {
        playing = false;
        calls.push_back("stop");
        return 1;
    }
    signed char free_song(FMUSIC_MODULE*) override { return 1; }
    void close() override {}
    signed char seek_song(FMUSIC_MODULE*, std::uint32_t ms) override {
        calls.push_back("seek " + std::to_string(ms));
        return 1;
    }
    signed char set_paused(FMUSIC_MODULE*, bool paused) override {
        calls.push_back(paused ? "pause" : "resume");
        return 1;
    }
private:
    // The handle is this object's own address under another type: it is never null, but it may
    // only be passed around, not read as a module.
    FMUSIC_MODULE* song() { return reinterpret_cast<FMUSIC_MODULE*>(this); }
};

// Counts its updates and paints its kind into the centre pixel.
struct CountingEffect : TCustomEfekt {
    // The counter is borrowed from the fixture, so the count runs on across rebuilt effects, and
    // an effect must not outlive the fixture.
    explicit CountingEffect(std::int32_t kind, int& updates) : kind_(kind), updates_(updates) {}
    void Update(std::uint32_t) override { ++updates_; }
    // Kinds 1 to 10 give red 20 to 200, so the centre pixel tells a drawn effect from a black
    // screen.
    void Render(TDirectDrawSurface& s) override { s.pixels().set_pixel(400, 300, RGB(kind_ * 20, 0, 0)); }
    std::int32_t kind_;
    int& updates_;
};

class Author : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("author_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_data_directory(dir_.string());
        reset_effects_unit();
        // A fixed seed gives each test the same random numbers on every run.
        seed_random(1);
        // Must come before the form is made: pass_at counts from the same tick, so 1000 ms there
        // is show time 1000 when nothing has paused or jumped.
        set_virtual_tick(kTick0);
        set_sound_backend(&music_);
        set_error_box_hook([this](const std::string&, const std::string& text) { boxes_.push_back(text); });
        set_effect_factory([this](std::int32_t kind, std::int32_t param) -> std::unique_ptr<TCustomEfekt> {
            // Refuses before logging, so entries such as 99 and 100 never show up in created_.
            if (kind < 1 || kind > 10) return nullptr;
            created_.emplace_back(kind, param);
            return std::make_unique<CountingEffect>(kind, updates_);
        });
    }
    void TearDown() override {
        reset_effects_unit();
        form_.reset();
        // The factory captured this fixture; left installed, it would write to a destroyed object
        // when a later test built an effect.
        set_effect_factory({});
        reset_effects_unit();
        set_error_box_hook({});
        // The backend is a member, so the pointer to it has to go before the fixture does, and
        // after the form that used it.
        set_sound_backend(nullptr);
        use_real_clock();
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // form reads it. An earlier timeline is replaced, which the reload tests rely on.
    void write_timeline(const std::string& text) { std::ofstream(dir_ / kTimelineFileName, std::ios::binary) << text; }
    // Controls are the start time in ms and whether the author's keys work. The file and the
    // controls must be in place before DXDrawInitialize. No frame is run here, so the first one is
    // the test's own first pass_at.
    void start(const std::string& timeline, ShowControls controls) {
        write_timeline(timeline);
        form_ = std::make_unique<TfrmMain>(display_, [this] { ++closes_; });
        form_->set_controls(controls);
        display_.Initialize();
        form_->DXDrawInitialize();
    }
    // The host loop's pass at real time ms after the start: events first, then one frame.
    void pass_at(std::uint32_t ms, std::vector<int> keys = {}) {
        // The clock moves before the events are handled, so a key acts at this pass's time: space
        // at 1500 freezes the show at 1500, not at the previous frame.
        set_virtual_tick(kTick0 + ms);
        for (int key : keys) display_.push_event({DisplayEvent::KeyDown, key});
        form_->process_events();
        form_->timer_event();
    }
    using Pair = std::pair<std::int32_t, std::int32_t>;

    std::filesystem::path dir_;
    MusicLog music_;
    OffscreenDisplay display_;
    std::unique_ptr<TfrmMain> form_;
    std::vector<Pair> created_;
    std::vector<std::string> boxes_;
    int updates_ = 0, closes_ = 0;
};

TEST_F(Author, SpaceFreezesShowTimePictureAndMusic) {
    start("0 99 0\n0 5 0\n", {0, true});
    pass_at(1000);
    const TColor picture = display_.Surface().pixels().get_pixel(400, 300);
    pass_at(1500, {kSpace});
    // Read after the pass that paused, so an update made in that pass is not held against the
    // pause.
    const int updates = updates_;
    pass_at(4000);
    pass_at(9000);
    EXPECT_TRUE(form_->paused());
    EXPECT_EQ(form_->show_time(), 1500u);
    EXPECT_EQ(updates_, updates);  // nothing moves, not even effects that step per frame
    EXPECT_EQ(display_.Surface().pixels().get_pixel(400, 300), picture);
    EXPECT_NE(form_->status_line().find("PAUSED"), std::string::npos) << form_->status_line();

    pass_at(10000, {kSpace});
    pass_at(10250);
    EXPECT_FALSE(form_->paused());
    // Frozen at 1500, released at 10000 and read 250 ms later: 1500 + 250.
    EXPECT_EQ(form_->show_time(), 1750u);
    EXPECT_GT(updates_, updates);
    // An author's show seeks even at its first frame, so the music matches the clock exactly.
    EXPECT_EQ(music_.calls, (std::vector<std::string>{"play", "seek 1000", "pause", "resume"}));
}

TEST_F(Author, AJumpWhilePausedDrawsItsNewPictureOnceThenHoldsIt) {
    start("0 5 0\n", {0, true});
    pass_at(1000);
    pass_at(1016, {kSpace});
    const int updates = updates_;
    pass_at(1033, {kRight});
    // Paused at 1016, so the jump lands on 1016 + 5000; the 17 ms of real time since then do not
    // count.
    EXPECT_EQ(form_->show_time(), 6016u);
    EXPECT_EQ(updates_, updates + 1);
    for (std::uint32_t t : {1050u, 1066u, 1083u, 3000u}) pass_at(t);
    EXPECT_EQ(updates_, updates + 1);
}

// Off 60 Hz the steps keep to a grid, which a jump starts again at its target.
TEST_F(Author, AJumpBackOnAFastScreenDrawsAtOnce) {
    display_.set_refresh_rate(144);
    start("0 1 0\n500 2 0\n", {0, true});
    for (std::uint32_t t : {1000u, 1007u}) pass_at(t);
    const int updates = updates_;
    // The 60 Hz grid has steps at 1000 and 1016, so at 1014 none would be due; the one extra
    // update below comes from the jump.
    pass_at(1014, {kLeft});
    EXPECT_EQ(form_->show_time(), 0u);
    EXPECT_EQ(updates_, updates + 1);
    EXPECT_EQ(created_.back(), (Pair{1, 0}));
}

TEST_F(Author, BeforeTheFirstEntryTheStatusLineSaysNoneIsInForce) {
    start("500 1 0\n", {0, true});
    pass_at(1000);
    EXPECT_NE(form_->status_line().find("entry 1 of 1"), std::string::npos) << form_->status_line();
    // 1016 less 5000 stops at 0, which lies before the only entry at 500.
    pass_at(1016, {kLeft});
    EXPECT_NE(form_->status_line().find("no entry in force"), std::string::npos) << form_->status_line();
}

TEST_F(Author, LeftAndRightJumpFiveSecondsRebuildingTheEffectAndSeekingTheMusic) {
    start("0 1 0\n2000 99 0\n3000 2 1\n20000 100 0\n", {0, true});
    pass_at(1000);
    EXPECT_TRUE(music_.calls.empty());
    // The same real time as the pass before, so the jump starts from exactly 1000.
    pass_at(1000, {kRight});
    EXPECT_EQ(form_->show_time(), 6000u);
    // At 6000 the music has played 4000 ms since its cue.
    EXPECT_EQ(music_.calls, (std::vector<std::string>{"play", "seek 4000", "resume"}));
    pass_at(1200, {kLeft});
    // 200 ms after the jump the show stood at 6200, and 6200 - 5000 = 1200. That is before the cue
    // at 2000, hence the stop.
    EXPECT_EQ(form_->show_time(), 1200u);
    EXPECT_EQ(music_.calls.back(), "stop");
    pass_at(1300, {kLeft});  // never before show time 0
    EXPECT_EQ(form_->show_time(), 0u);
    // Both jumps to the left build kind 1: a jump rebuilds the effect even when the entry in force
    // stays the same.
    EXPECT_EQ(created_, (std::vector<Pair>{{1, 0}, {2, 1}, {1, 0}, {1, 0}}));
    EXPECT_EQ(closes_, 0);
}

TEST_F(Author, JumpIntoACueEntryKeepsTheEffectBeforeIt) {
    start("0 3 0\n4000 99 0\n9000 100 0\n", {0, true});
    pass_at(0);
    pass_at(500, {kRight});
    EXPECT_EQ(form_->show_time(), 5500u);
    EXPECT_EQ(created_, (std::vector<Pair>{{3, 0}, {3, 0}}));
    EXPECT_NE(display_.Surface().pixels().get_pixel(400, 300), 0u);
}

TEST_F(Author, RReloadsAChangedTimelineAndRebuildsTheEffect) {
    start("0 1 0\n", {0, true});
    pass_at(500);
    write_timeline("0 4 0\n100 7 2\n");
    pass_at(700, {kR});
    // At 700 the new entry at 100 is in force, so kind 7 is built and kind 4, already passed, is
    // not.
    EXPECT_EQ(created_, (std::vector<Pair>{{1, 0}, {7, 2}}));
    EXPECT_NE(form_->status_line().find("reloaded"), std::string::npos) << form_->status_line();
    EXPECT_EQ(TimelineCount, 2);
}

TEST_F(Author, ReloadOfABadTimelineReportsEveryLineWithoutABox) {
    start("0 1 0\n", {0, true});
    pass_at(500);
    write_timeline("0 4 0\n100 x 0\n200 5 y\n");
    pass_at(700, {kR});
    EXPECT_TRUE(boxes_.empty());
    // The show's own partial table: the bad line's entry is kept with what converted.
    EXPECT_EQ(TimelineCount, 2);
    EXPECT_NE(form_->status_line().find("line 2: Kind \"x\" is not a number (+1 more)"), std::string::npos)
        << form_->status_line();
}

TEST_F(Author, StatusLineShowsTimeAndEntryAndLeavesTheCanvasAsFound) {
    start("0 1 0\n1000 2 1\n5000 100 0\n", {0, true});
    TCanvas& canvas = display_.Surface().Canvas();
    // Unusual settings made before the pass, so that drawing the status line without restoring
    // them would show.
    canvas.Font.Name = "Courier New";
    canvas.Font.Bold = true;
    canvas.Brush.SetStyle(bsClear);
    pass_at(1500);
    // Finding the text at position 0 is a test for a prefix; whatever follows the entry is left
    // open.
    EXPECT_EQ(form_->status_line().rfind("1.500 s   entry 2 of 3: 1000 2 1", 0), 0u) << form_->status_line();
    EXPECT_EQ(canvas.Font.Name, "Courier New");
    EXPECT_TRUE(canvas.Font.Bold);
    EXPECT_EQ(canvas.Brush.Style(), bsClear);
    // Something was written near the bottom-left corner.
    bool drawn = false;
    // The effect paints only the pixel at 400, 300, outside this box, so a lit pixel here comes
    // from the status text.
    for (int y = 580; y < 600; ++y)
        for (int x = 5; x < 60; ++x) drawn = drawn || display_.Surface().pixels().get_pixel(x, y) != 0;
    EXPECT_TRUE(drawn);
}

TEST_F(Author, WithoutAuthorTheKeysDoNothing) {
    start("0 1 0\n3000 2 1\n", {0, false});
    pass_at(1000, {kSpace, kRight, kLeft, kR});
    pass_at(2000);
    EXPECT_FALSE(form_->paused());
    // Had Right worked, the show would be past 3000 and kind 2 would have been built.
    EXPECT_EQ(form_->show_time(), 2000u);
    EXPECT_EQ(created_, (std::vector<Pair>{{1, 0}}));
    EXPECT_EQ(music_.calls, std::vector<std::string>{"play"});
    EXPECT_EQ(form_->status_line(), "");
}

TEST_F(Author, LaterStartRunsTheEntryInForceAndSeeksTheMusic) {
    start("0 1 0\n6000 4 0\n6500 99 0\n20000 100 0\n", {7000, false});
    pass_at(0);
    EXPECT_EQ(form_->show_time(), 7000u);
    // The last entry passed is a cue: the effect before it runs, built once.
    EXPECT_EQ(created_, (std::vector<Pair>{{4, 0}}));
    // 7000 - 6500: the music joins as if it had played since its cue.
    EXPECT_EQ(music_.calls, (std::vector<std::string>{"play", "seek 500"}));
    pass_at(100);
    EXPECT_EQ(created_.size(), 1u);
}

}  // namespace
