/*
 * Runs the main form through its timeline without a screen, a sound card or real time. The UMain
 * fixture puts recording fakes behind the sound, display, effect, clock and message box hooks;
 * start() writes a timeline file and brings the form up, and frame_at() sets the virtual clock and
 * fires one timer event. What the form did is then read from g_log, created_, boxes_, closes_ and
 * the surface's pixels. The hooks and g_log are shared by the whole process, so SetUp sets them
 * anew for each test and TearDown takes the hooks back.
 */
#include "UMain.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "bundled_fonts.h"
#include "case_print.h"
#include "clock.h"
#include "display.h"
#include "fonts.h"
#include "message_box.h"
#include "paths.h"
#include "random.h"
#include "sound.h"
#include "timeline_loader.h"

namespace {

// One log for the sound calls, the cursor and the effects, so orders across them show.
std::vector<std::string> g_log;

// Just below the counter's wrap: show time must come out right across it.
constexpr std::uint32_t kTick0 = 4294967000u;

// Logs the calls that change something and answers 1 to them; is_playing stays out of the log,
// since it is a mere question and would clutter the exact lists the tests compare. A null song is
// logged as such but never counts as playing.
class RecordingSound : public SoundBackend {
public:
    bool song_available = true;
    bool playing = false;

    signed char set_output(int t) override { return log("SetOutput " + std::to_string(t)); }
    signed char set_driver(int d) override { return log("SetDriver " + std::to_string(d)); }
    signed char init(int rate, int channels, unsigned flags) override {
        return log("Init " + std::to_string(rate) + " " + std::to_string(channels) + " " + std::to_string(flags));
    }
    FMUSIC_MODULE* load_song(const char* path) override {
        log(std::string("LoadSong ") + std::filesystem::path(path).filename().string());
        return song_available ? song() : nullptr;
    }
    signed char play_song(FMUSIC_MODULE* m) override {
        if (m) playing = true;
        return log(timed("PlaySong", m));
    }
    signed char is_playing(FMUSIC_MODULE* m) override { return m && playing ? 1 : 0; }
    signed char stop_song(FMUSIC_MODULE* m) override {
        if (m) playing = false;
        return log(timed("StopSong", m));
    }
    signed char free_song(FMUSIC_MODULE* m) override { return log(m ? "FreeSong" : "FreeSong null"); }
    void close() override { log("Close"); }

private:
    // The handle only has to be non-null and stable, so the log's address serves; nothing here
    // looks behind it.
    static FMUSIC_MODULE* song() { return reinterpret_cast<FMUSIC_MODULE*>(&g_log); }
    static std::string timed(const char* what, FMUSIC_MODULE* m) {
        // Unsigned subtraction gives the show time on both sides of the wrap: tick 4 less
        // 4294967000 is 300.
        return std::string(what) + (m ? "" : " null") + " @" + std::to_string(GetTickCount() - kTick0);
    }
    signed char log(const std::string& s) {
        g_log.push_back(s);
        return 1;
    }
};

class LoggingDisplay : public OffscreenDisplay {
public:
    void ShowCursor(bool show) override {
        // The base class is called too, because tests read its cursor_hidden and cursor_shown
        // counts.
        OffscreenDisplay::ShowCursor(show);
        g_log.push_back(show ? "ShowCursor true" : "ShowCursor false");
    }
};

// Stands in for an effect: logs its calls and marks the centre pixel when rendered.
struct FakeEffect : TCustomEfekt {
    explicit FakeEffect(std::int32_t kind) : kind_(kind) {}
    void Update(std::uint32_t tick) override {
        g_log.push_back("Update " + std::to_string(kind_) + " @" + std::to_string(tick - kTick0));
    }
    // The middle of the 800 by 600 picture; centre_marked() looks at this same pixel, so it tells
    // whether an effect was rendered in the last frame.
    void Render(TDirectDrawSurface& surface) override { surface.pixels().set_pixel(400, 300, RGB(255, 255, 255)); }
    std::int32_t kind_;
};

class UMain : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run side by side apart. A parameterised test
        // has a slash in its name, which makes a nested folder, hence create_directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("umain_test_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_data_directory(dir_.string());
        g_log.clear();
        reset_effects_unit();
        seed_random(1);
        set_virtual_tick(kTick0);
        set_sound_backend(&sound_);
        set_error_box_hook([this](const std::string& caption, const std::string& text) {
            boxes_.push_back(caption + "|" + text);
        });
        set_effect_factory([this](std::int32_t kind, std::int32_t param) -> std::unique_ptr<TCustomEfekt> {
            // Both throws come before created_ is filled, so that list holds only effects really
            // made. With throwing_kind_ at 6, kind 6 throws a std::exception and kind -6 a plain
            // int; the default of -12345 matches no kind the timelines use.
            if (kind == throwing_kind_) throw std::runtime_error("no memory for the effect");
            if (kind == -throwing_kind_) throw 42;  // not an exception class
            // Kinds such as 0, 99 and 100 are no effects: they give null and leave no trace in
            // created_.
            if (kind < 1 || kind > 10) return nullptr;
            created_.emplace_back(kind, param);
            return std::make_unique<FakeEffect>(kind);
        });
    }
    void TearDown() override {
        // The form goes while the sound fake, display and virtual clock are still in place, with
        // the effects cleared before it. The factory and box hooks hold a pointer to this fixture,
        // so they must be emptied before it dies.
        if (form_) {
            reset_effects_unit();
            form_.reset();
        }
        set_effect_factory({});
        reset_effects_unit();
        set_error_box_hook({});
        set_sound_backend(nullptr);
        use_real_clock();
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }

    // Creates the window and shows it, with this timeline (none: no file).
    void start(std::optional<std::string> timeline) {
        // The file has to be there before DXDrawInitialize, which reads it. Binary mode keeps the
        // line ends exactly as the test wrote them.
        if (timeline) std::ofstream(dir_ / kTimelineFileName, std::ios::binary) << *timeline;
        form_ = std::make_unique<TfrmMain>(display_, [this] { ++closes_; });
        display_.Initialize();
        form_->DXDrawInitialize();
    }
    // The sum may wrap: show time 500 becomes tick 204. Times are counted from kTick0, which is
    // also the form's StartTick because start() runs before the clock moves.
    void frame_at(std::uint32_t show_time) {
        set_virtual_tick(kTick0 + show_time);
        form_->timer_event();
    }
    std::vector<std::string> log_of(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& s : g_log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    bool centre_marked() { return display_.Surface().pixels().get_pixel(400, 300) != 0; }

    std::filesystem::path dir_;
    RecordingSound sound_;
    LoggingDisplay display_;
    // Declared after sound_ and display_, so it is destroyed before the objects it uses.
    std::unique_ptr<TfrmMain> form_;
    int closes_ = 0;
    int throwing_kind_ = -12345;
    std::vector<std::string> boxes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> created_;
};

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Creates the form alone instead of through start(), so the log holds nothing but the
// constructor's calls and the timer can be seen still off. The end time is the largest signed
// 32-bit number until a timeline sets one.
TEST_F(UMain, FormCreateSetsDefaultsAndInitialisesMusicInOrder) {
    form_ = std::make_unique<TfrmMain>(display_, [this] { ++closes_; });
    EXPECT_EQ(DisplayRef, &display_);
    EXPECT_FALSE(form_->ShowFps);
    EXPECT_EQ(form_->EndTime, 2147483647u);
    EXPECT_EQ(form_->MusicTime, 0u);
    EXPECT_FALSE(form_->MusicStarted);
    EXPECT_FALSE(form_->DXTimer.Enabled);
    EXPECT_EQ(form_->Width, 800);
    EXPECT_EQ(form_->Height, 600);
    EXPECT_NE(form_->Song, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"SetOutput 1", "SetDriver 0", "Init 44100 16 0", "LoadSong Aryx.s3m"}));
}

// Kind 100 gives the end time, here 60000, while kind 2 is an ordinary effect entry.
TEST_F(UMain, DisplayInitializeLoadsTimelineHidesCursorAndStartsTimer) {
    start("0 99 0\n15000 2 1\n60000 100 0\n");
    EXPECT_EQ(TimelineCount, 3);
    EXPECT_EQ(Timeline[1].Time, 15000u);
    EXPECT_EQ(form_->EndTime, 60000u);
    EXPECT_TRUE(form_->EndCueLoaded);
    EXPECT_EQ(form_->StartTick, kTick0);
    EXPECT_TRUE(form_->DXTimer.Enabled);
    EXPECT_EQ(display_.cursor_hidden, 1);
    EXPECT_TRUE(boxes_.empty());
}

// At 600 the entries for 500 and 300 have both passed and the later line wins, so effect 3 is made
// and effect 2 never is.
TEST_F(UMain, EntryInForceIsLastPassedInFileOrder) {
    start("0 1 0\n500 2 0\n300 3 0\n1000 4 0\n");
    for (std::uint32_t t : {0u, 400u, 600u, 700u, 1000u, 5000u}) frame_at(t);
    // At 400 the walk stops at 500, so the earlier-timed entry 300 below it is not yet in force.
    EXPECT_EQ(created_, (Pairs{{1, 0}, {3, 0}, {4, 0}}));
}

// Eleven frames give eleven updates, so effect 3 keeps running while the 99 entry is in force from
// 100. That entry does not count as a change either: at 200 the pair (3, 7) comes back without a
// rebuild, as does the repeated (3, 8) at 400.
TEST_F(UMain, EffectRebuiltOnlyWhenPairChanges) {
    start("0 3 7\n100 99 0\n200 3 7\n300 3 8\n400 3 8\n");
    for (std::uint32_t t = 0; t <= 500; t += 50) frame_at(t);
    EXPECT_EQ(created_, (Pairs{{3, 7}, {3, 8}}));
    EXPECT_EQ(log_of("Update").size(), 11u);
}

// An entry holds from its exact time on: 999 is still black, 1000 is not. Black frames are flipped
// like others.
TEST_F(UMain, BlackUntilFirstEntryComesIntoForce) {
    start("1000 5 0\n");
    frame_at(0);
    frame_at(999);
    EXPECT_TRUE(created_.empty());
    EXPECT_EQ(display_.flips, 2);
    EXPECT_FALSE(centre_marked());
    frame_at(1000);
    EXPECT_EQ(created_, (Pairs{{5, 0}}));
    EXPECT_TRUE(centre_marked());
    EXPECT_EQ(log_of("Update"), (std::vector<std::string>{"Update 5 @1000"}));
}

TEST_F(UMain, TrailingEmptyLineTurnsPictureBlack) {
    start("0 5 0\n\n");
    frame_at(0);
    EXPECT_EQ(TimelineCount, 2);
    EXPECT_FALSE(centre_marked());  // the extra (0, 0, 0) entry is in force from the start
    EXPECT_TRUE(created_.empty());
}

struct MusicCase {
    const char* name;
    std::optional<std::string> timeline;
    std::vector<std::string> cues;          // PlaySong/StopSong with show time
};

// The stops fit a limit of 141000 on show time plus cue time: 131000 + 10000 and 141000 + 0 just
// meet it, while 100000 + 100000 is past it at once, so that song starts and stops in one frame.
// Without a 99 entry the cue time is 0 and music starts on the first frame, even if the first
// effect is due at 5000.
const MusicCase kMusicCases[] = {
    {"CueAt10000PlaysUntil131000", "0 1 0\n10000 99 0\n", {"PlaySong @10000", "StopSong @131000"}},
    {"CueAt100000StartsAndStopsInOneFrame", "0 1 0\n100000 99 0\n", {"PlaySong @100000", "StopSong @100000"}},
    {"NoCueStartsFirstFrameStopsAt141000", "5000 1 0\n", {"PlaySong @0", "StopSong @141000"}},
    {"EmptyTimelineNeverPlays", "", {}},
    {"MissingTimelineNeverPlays", std::nullopt, {}},
};

// GoogleTest finds this by argument type and uses it to print a failing case, which would
// otherwise show as raw bytes.
void PrintTo(const MusicCase& c, std::ostream* os) { CaseFields{os}("timeline", c.timeline)("cues", c.cues); }

class UMainMusic : public UMain, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(UMainMusic, CuesFollowTheSumRule) {
    start(GetParam().timeline);
    for (std::uint32_t t = 0; t <= 150000; t += 500) frame_at(t);
    std::vector<std::string> cues;
    // Both kinds are gathered in one pass, since two log_of() calls would lose the order between
    // starts and stops.
    for (const auto& s : g_log)
        if (s.rfind("PlaySong", 0) == 0 || s.rfind("StopSong", 0) == 0) cues.push_back(s);
    EXPECT_EQ(cues, GetParam().cues);
    EXPECT_EQ(form_->MusicStarted, !GetParam().cues.empty());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UMainMusic, ::testing::ValuesIn(kMusicCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a song the show runs on: the null handle is still passed to play and free, and
// MusicStarted is set. At 141000 no stop is logged, as a null song never reports that it is
// playing.
TEST_F(UMain, MissingSongRunsSilentlyWithNullHandle) {
    sound_.song_available = false;
    start("0 1 0\n");
    frame_at(0);
    frame_at(141000);
    EXPECT_EQ(form_->Song, nullptr);
    EXPECT_TRUE(form_->MusicStarted);
    reset_effects_unit();
    form_->Destroy();
    EXPECT_EQ(log_of("PlaySong"), (std::vector<std::string>{"PlaySong null @0"}));
    EXPECT_TRUE(log_of("StopSong").empty());
    EXPECT_EQ(log_of("FreeSong"), (std::vector<std::string>{"FreeSong null"}));
    EXPECT_EQ(log_of("Close").size(), 1u);
}

// The frame that meets the end entry is drawn and flipped in full before the close, with effect 1
// still on it because kind 100 does not replace the effect.
TEST_F(UMain, EndCueClosesAfterTheFrameIsDrawn) {
    start("0 1 0\n1000 100 0\n");
    frame_at(999);
    EXPECT_EQ(closes_, 0);
    frame_at(1000);
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(form_->CloseRequested());
    EXPECT_EQ(display_.flips, 2);
    EXPECT_TRUE(centre_marked());
    frame_at(1100);  // closing again changes nothing
    EXPECT_EQ(closes_, 1);
}

// 70 is F and 27 is Esc. Key 71 between the two presses of F must do nothing: a third toggle would
// leave the line on.
TEST_F(UMain, KeysEscClosesAndFTogglesFps) {
    start("");
    form_->DXDrawKeyDown(70);
    EXPECT_TRUE(form_->ShowFps);
    form_->DXDrawKeyDown(71);
    form_->DXDrawKeyDown(70);
    EXPECT_FALSE(form_->ShowFps);
    EXPECT_EQ(closes_, 0);
    form_->DXDrawKeyDown(27);
    EXPECT_EQ(closes_, 1);
}

// Looks at the area where the FPS line starts. Its box is black, so only the letters count as lit.
bool region_lit(const Picture& p) {
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 60; ++x)
            if (p.get_pixel(x, y) != 0) return true;
    return false;
}

// No effect runs here, so any lit pixel belongs to the line, and the last check shows that an old
// line does not linger once it is switched off.
TEST_F(UMain, FpsLineDrawnOnlyWhileEnabled) {
    start("");
    frame_at(0);
    EXPECT_FALSE(region_lit(display_.Surface().pixels()));
    form_->DXDrawKeyDown(70);
    frame_at(20);
    EXPECT_TRUE(region_lit(display_.Surface().pixels()));
    const TCanvas& canvas = display_.Surface().Canvas();
    EXPECT_EQ(canvas.Font.Name, "Verdana");
    EXPECT_EQ(canvas.Font.Size, 8);
    EXPECT_EQ(canvas.Font.Color, RGB(255, 255, 255));
    EXPECT_EQ(canvas.Brush.Color(), RGB(0, 0, 0));
    form_->DXDrawKeyDown(70);
    frame_at(40);
    EXPECT_FALSE(region_lit(display_.Surface().pixels()));
}

// The whole screen against the line drawn as described: "FPS: " and the frame rate as a
// decimal number, plain white Verdana 8 pt on a solid black box at (5, 5), even when the
// canvas was left bold (the credits leave it so).
TEST_F(UMain, FpsLineIsPlainTextOfTheFrameRate) {
    start("");
    form_->DXDrawKeyDown(70);
    std::uint32_t t = 0;
    for (; t <= 1500; t += 20) frame_at(t);
    const int rate = form_->DXTimer.FrameRate();
    ASSERT_GE(rate, 10);                    // two digits: a number, not a placeholder

    display_.Surface().Canvas().Font.Bold = true;
    display_.Surface().Canvas().Brush.SetStyle(bsClear);
    frame_at(t);
    // The expected picture is drawn with the earlier rate, so this extra frame at 1520 must not
    // have brought a new one.
    ASSERT_EQ(form_->DXTimer.FrameRate(), rate);

    TDirectDrawSurface model;
    model.SetSize(800, 600);
    TCanvas& c = model.Canvas();
    c.Brush.SetColor(RGB(0, 0, 0));
    c.Font.Name = "Verdana";
    c.Font.Size = 8;
    c.Font.Color = RGB(255, 255, 255);
    c.TextOut(5, 5, "FPS: " + std::to_string(rate));
    const Picture& got = display_.Surface().pixels();
    const Picture& want = model.pixels();
    // std::equal reads as many bytes from the second picture as the first has, so the sizes must
    // agree before it runs.
    ASSERT_EQ(got.size_bytes(), want.size_bytes());
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.size_bytes(), want.data()));
    EXPECT_FALSE(display_.Surface().Canvas().Font.Bold);
}

// While the display cannot draw, effects are still created and the end entry still closes the
// form, but nothing is updated or flipped. Once drawing works again, the show goes on from the
// current time with effect 4, not from where the picture stopped.
TEST_F(UMain, FrameFailingDrawReadyTestStillAdvancesTimeline) {
    start("0 3 1\n100 4 1\n250 100 0\n");
    display_.set_can_draw(false);
    for (std::uint32_t t : {0u, 100u, 250u, 500u, 1000u}) frame_at(t);
    EXPECT_EQ(created_, (Pairs{{3, 1}, {4, 1}}));
    EXPECT_TRUE(log_of("Update").empty());
    EXPECT_EQ(display_.flips, 0);
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(form_->DXTimer.FrameRate(), 5);  // every event counts, drawn or not
    display_.set_can_draw(true);
    frame_at(1200);
    EXPECT_EQ(log_of("Update"), (std::vector<std::string>{"Update 4 @1200"}));
    EXPECT_EQ(display_.flips, 1);
}

// The failed pair is remembered in LastKind and LastParam although no effect exists. That is why
// the frame at 500 does not try again but comes out black, and the next different pair at 1000
// works as usual.
TEST_F(UMain, EffectConstructorFailureSkipsFrameAndShowGoesOn) {
    throwing_kind_ = 6;
    start("0 2 0\n100 6 3\n1000 1 0\n");
    frame_at(0);
    EXPECT_EQ(display_.flips, 1);
    ASSERT_NO_THROW(frame_at(100));
    EXPECT_EQ(display_.flips, 1);           // the rest of the failing frame is skipped
    EXPECT_EQ(CurrentEffect, nullptr);
    EXPECT_EQ(LastKind, 6);
    EXPECT_EQ(LastParam, 3);
    frame_at(500);                          // same request: nothing retried, black frame
    EXPECT_EQ(display_.flips, 2);
    EXPECT_FALSE(centre_marked());
    frame_at(1000);
    EXPECT_EQ(created_, (Pairs{{2, 0}, {1, 0}}));
}

// Kind -6 throws an int, which carries no message, so the report says unknown error.
TEST_F(UMain, EffectConstructorFailureIsReportedWithItsRequest) {
    throwing_kind_ = 6;
    start("0 6 3\n100 -6 4\n");
    testing::internal::CaptureStderr();
    frame_at(0);
    frame_at(100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              program_name() + ": effect 6 (param 3) failed: no memory for the effect\n" + program_name() +
                  ": effect -6 (param 4) failed: unknown error\n");
}

TEST_F(UMain, ShutdownFreesMusicThenShowsCursor) {
    start("0 1 0\n");
    frame_at(0);
    // Dropping the earlier entries leaves only the shutdown calls, whose order is compared
    // exactly.
    g_log.clear();
    reset_effects_unit();
    form_->Destroy();
    EXPECT_EQ(g_log, (std::vector<std::string>{"StopSong @0", "FreeSong", "Close", "ShowCursor true"}));
    EXPECT_EQ(display_.cursor_hidden, 1);
    EXPECT_EQ(display_.cursor_shown, 1);
    EXPECT_FALSE(form_->DXTimer.Enabled);
    EXPECT_FALSE(display_.Initialized());
    form_->Destroy();                       // once only
    EXPECT_EQ(display_.cursor_shown, 1);
}

// The cursor was never hidden, so it must not be shown either. The music was set up on creation
// and is freed all the same.
TEST_F(UMain, ShutdownWithoutDisplayLeavesCursorAlone) {
    form_ = std::make_unique<TfrmMain>(display_, [this] { ++closes_; });
    form_->Destroy();
    EXPECT_EQ(display_.cursor_hidden, 0);
    EXPECT_EQ(display_.cursor_shown, 0);
    EXPECT_EQ(log_of("FreeSong").size(), 1u);
    EXPECT_EQ(log_of("Close").size(), 1u);
}

// The fonts the browser and Windows builds carry are exactly those the show can ask for:
// every name and weight asked has a bundled file of its own (else the browser draws it in
// sans-serif), and every bundled file is reached. Each effect runs after each other one (an
// effect keeps the weight the last one left on the surface), with the FPS line on and off, in
// author mode for the status line.
TEST_F(UMain, ShowAsksForEveryBundledFontAndOnlyThose) {
    std::filesystem::copy_file(std::filesystem::path(TOLVIK_BIN_DIR) / "Napisy.dat", dir_ / "Napisy.dat");
    // The fake effects draw no text and so would ask for no font; they have to go for this test.
    set_effect_factory({});
    std::set<std::pair<std::string, bool>> asked;
    set_font_request_hook([&](std::string_view name, bool bold) { asked.emplace(name, bold); });
    std::string timeline;
    std::vector<std::pair<std::uint32_t, bool>> frames;  // show time, FPS line
    // Two passes of 100 pairs make 400 entries, 100 ms apart, with one frame on each. The time
    // runs on through the second pass, as the timeline needs rising times.
    std::uint32_t t = 0;
    for (bool fps : {false, true})
        for (int first = 1; first <= 10; ++first)
            for (int second = 1; second <= 10; ++second)
                for (int kind : {first, second}) {
                    timeline += std::to_string(t) + " " + std::to_string(kind) + " 0\n";
                    frames.emplace_back(t, fps);
                    t += 100;
                }
    std::ofstream(dir_ / kTimelineFileName, std::ios::binary) << timeline;
    form_ = std::make_unique<TfrmMain>(display_, [this] { ++closes_; });
    // start() is not used because the controls are set between creating the form and initialising
    // it.
    form_->set_controls({.start = 0, .author = true});
    display_.Initialize();
    form_->DXDrawInitialize();
    for (const auto& [time, fps] : frames) {
        form_->ShowFps = fps;
        frame_at(time);
    }
    // The hook refers to the local set, so it is removed before that goes out of scope.
    set_font_request_hook({});

    std::set<std::string> reached, bundled;
    for (const auto& [name, bold] : asked) {
        const char* file = bundled_font_file(name, bold);
        EXPECT_NE(file, nullptr) << name << (bold ? " bold" : "") << " is asked for but not bundled";
        if (file) reached.insert(file);
    }
    for (const BundledFont& row : kBundledFonts)
        for (const char* file : {row.regular, row.bold})
            if (file) bundled.insert(file);
    EXPECT_EQ(reached, bundled) << "a bundled font that nothing asks for only makes the download bigger";
}

struct LoadCase {
    const char* name;
    std::optional<std::string> timeline;
    int boxes;
    int count;
    std::uint32_t music, end;
};

// In the bad file the line at 20 still takes a place in the table, giving a count of 3, but the
// one at 30 does not, and there is one box rather than two. Music and end times read before the
// bad line stay in force.
const LoadCase kLoadCases[] = {
    {"MissingFileOneBoxEmptyTable", std::nullopt, 1, 0, 0, 2147483647},
    {"EmptyFileNoBox", "", 0, 0, 0, 2147483647},
    {"BadLineOneBoxPartialTable", "5 99 0\n10 100 0\n20 x 0\n30 y 0\n", 1, 3, 5, 10},
    {"CleanFileNoBox", "5 99 0\n10 100 0\n", 0, 2, 5, 10},
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    CaseFields{os}("timeline", c.timeline)("boxes", c.boxes)("count", c.count)("music", c.music)("end", c.end);
}

class UMainLoad : public UMain, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(UMainLoad, ReportsOnceAndKeepsWhatWasRead) {
    start(GetParam().timeline);
    ASSERT_EQ(static_cast<int>(boxes_.size()), GetParam().boxes);
    if (!boxes_.empty()) {
        // The hook joins caption and text with a bar, so one comparison covers both.
        EXPECT_EQ(boxes_[0], std::string("Błąd|") + kTimelineErrorText);
    }
    EXPECT_EQ(TimelineCount, GetParam().count);
    EXPECT_EQ(form_->MusicTime, GetParam().music);
    EXPECT_EQ(form_->EndTime, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Cases, UMainLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
