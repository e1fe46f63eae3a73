// The built program under faults: data files that are not files, a data folder that is not
// there, no display, no audio device, a stop signal mid-show, effects that throw. Each ends
// with the documented outcome and a clean exit, never a hang.
#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UEfekty.h"
#include "capture.h"
#include "case_print.h"
#include "paths.h"
#include "random.h"
#include "reliability_support.h"
#include "timeline_loader.h"

namespace {

using namespace reliability;

const Environment kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

std::set<std::string> png_names(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") names.insert(e.path().filename().string());
    return names;
}

// The samples of a WAV file written by the capture are all zero.
bool silent_wav(const fs::path& path) {
    const std::string wav = read_file(path);
    if (wav.size() < 44) return false;
    return wav.find_first_not_of('\0', 44) == std::string::npos;
}

// A data folder with the three files; the show plays the credits from the start, music with them.
class ProgramFaults : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_);
        write_file(data_ / "Efekty.dat", "0 99 0\n0 10 0\n5000 100 0\n");
        fs::copy_file(kComposedModule, data_ / "Aryx.s3m");
        write_file(data_ / "Napisy.dat", "c Credits\nc more\nb left|right\n");
    }
    // A short capture: 13 frames, 0 to 1200 ms of show time. It takes seconds even under the
    // sanitizers; the guard only stops a hang.
    RunResult capture(const fs::path& out) {
        Child child({"--capture", out.string(), "--data", data_.string(), "--until", "1200", "--fps", "10", "--seed",
                     "1"},
                    kHeadless, dir_.path());
        EXPECT_TRUE(child.spawned());
        return child.finish(std::chrono::seconds(60));
    }

    ScratchDir dir_;
    const fs::path data_ = dir_ / "data";
};

// ---------------------------------------------------------------------------------------------
// Data files of the wrong kind

struct WrongFile {
    const char* file;
    FileKind kind;
};

void PrintTo(const WrongFile& c, std::ostream* os) { CaseFields{os}("file", c.file).plain("kind", name_of(c.kind)); }

class WrongDataFile : public ProgramFaults, public ::testing::WithParamInterface<WrongFile> {};

TEST_P(WrongDataFile, ShowRunsWithTheDocumentedLoss) {
    const WrongFile& w = GetParam();
    if (w.kind == FileKind::Unreadable && !unreadable_files_possible())
        GTEST_SKIP() << "root reads files whatever their mode";
    fs::remove(data_ / w.file);
    make_file_of_kind(data_ / w.file, w.kind);

    const fs::path out = dir_ / "out";
    const RunResult r = capture(out);
    ASSERT_FALSE(r.hung) << "the program hung on " << w.file;
    // The recording is made either way; a timeline that could not be read makes it exit 1.
    ASSERT_EQ(r.exit_code, std::string(w.file) == "Efekty.dat" ? 1 : 0) << describe(r);
    // Refused, not read: a device must not be read into memory without end.
    EXPECT_LT(r.peak_rss_mb, 1024) << describe(r);

    const std::string file = w.file;
    // Only the timeline has a message, and it comes once.
    EXPECT_EQ(count_of(r.err, kTimelineErrorText), file == "Efekty.dat" ? 1u : 0u) << r.err;
    // No timeline: nothing starts the music or the credits.
    EXPECT_EQ(silent_wav(out / "music.wav"), file != "Napisy.dat") << "music";
    const auto frames = png_names(out);
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(read_file(out / *frames.begin()) != read_file(out / *frames.rbegin()), file == "Aryx.s3m")
        << "credits on screen by 1200 ms";
}

std::vector<WrongFile> wrong_files() {
    std::vector<WrongFile> cases;
    for (const char* file : {"Efekty.dat", "Aryx.s3m", "Napisy.dat"})
        for (FileKind kind : {FileKind::Directory, FileKind::Fifo, FileKind::Device, FileKind::Unreadable})
            cases.push_back({file, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, WrongDataFile, ::testing::ValuesIn(wrong_files()), [](const auto& info) {
    std::string name = std::string(info.param.file) + name_of(info.param.kind);
    name.erase(name.find('.'), 1);
    return name;
});

// ---------------------------------------------------------------------------------------------
// No data folder at all

TEST_F(ProgramFaults, CheckOfMissingFolderFailsWithTheMessage) {
    const RunResult r = run_program({"--check", "--data", "/nonexistent/tolvik"}, dir_.path(), kHeadless);
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_EQ(count_of(r.err, kTimelineErrorText), 1u) << r.err;
    EXPECT_NE(r.err.find("/nonexistent/tolvik/Efekty.dat"), std::string::npos) << r.err;
}

TEST_F(ProgramFaults, CaptureOfMissingFolderRunsSilentAndBlack) {
    const fs::path out = dir_ / "out";
    const RunResult r = run_program({"--capture", out.string(), "--data", "/nonexistent/tolvik", "--until", "500",
                                     "--fps", "10"},
                                    dir_.path(), kHeadless);
    ASSERT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_EQ(count_of(r.err, kTimelineErrorText), 1u) << r.err;
    EXPECT_TRUE(silent_wav(out / "music.wav"));
    const auto frames = png_names(out);
    ASSERT_EQ(frames.size(), 6u);
    for (const auto& name : frames) EXPECT_EQ(read_file(out / name), read_file(out / *frames.begin())) << name;
}

// ---------------------------------------------------------------------------------------------
// The desktop: no display, no audio device, stop signals

TEST_F(ProgramFaults, NoDisplayIsAClearErrorNotACrash) {
    for (const bool windowed : {false, true}) {
        std::vector<std::string> args = {"--data", data_.string()};
        if (windowed) args.push_back("--window");
        const RunResult r = run_program(args, dir_.path(),
                                        {{"SDL_VIDEODRIVER", "tolvik-no-such-driver"}, {"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(r.exit_code, 1) << (windowed ? "window: " : "full screen: ") << describe(r);
        EXPECT_NE(r.err.find("cannot open the display"), std::string::npos) << r.err;
    }
}

// Where nothing can be seen the show would play to nobody for minutes: it refuses at once,
// pointing to the capture. The suite's own allowance for hidden drivers is taken away here.
TEST_F(ProgramFaults, DriverThatShowsNothingIsRefusedSuggestingCapture) {
    write_file(data_ / "Efekty.dat", "0 5 0\n");  // no end cue: only the refusal ends it
    const Environment cases[] = {
        {{"SDL_VIDEODRIVER", "dummy"}},
        {{"SDL_VIDEODRIVER", "offscreen"}},
        {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
    };
    for (Environment env : cases) {
        env["TOLVIK_ALLOW_HIDDEN_DISPLAY"] = "";
        env["SDL_AUDIODRIVER"] = "dummy";
        const std::string name = env["SDL_VIDEODRIVER"].empty() ? "no display" : env["SDL_VIDEODRIVER"];
        Child show({"--data", data_.string()}, env, dir_.path());
        ASSERT_TRUE(show.spawned());
        const RunResult r = show.finish(std::chrono::seconds(60));
        EXPECT_EQ(r.exit_code, 1) << name << ": " << describe(r);
        EXPECT_EQ(r.err.rfind("tolvik_demo: cannot open the display: ", 0), 0u) << name << ": " << r.err;
        EXPECT_NE(r.err.find("--capture"), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << name << ": " << r.err;
    }
}

TEST_F(ProgramFaults, NoAudioDeviceShowStillEndsAtItsCue) {
    write_file(data_ / "Efekty.dat", "0 99 0\n0 1 0\n300 100 0\n");
    const std::string silent = "tolvik_demo: no audio device: playing silently\n";
    // ALSA on a card that is not there speaks for itself in several lines unless kept quiet.
    const struct {
        Environment audio;
        std::string err;
    } cases[] = {
        {{{"SDL_AUDIODRIVER", "dummy"}}, ""},
        {{{"SDL_AUDIODRIVER", "tolvik-no-such-driver"}}, silent},
        {{{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "hw:97"}}, silent},
    };
    for (const auto& c : cases) {
        Environment env = c.audio;
        env["SDL_VIDEODRIVER"] = "dummy";
        const std::string name = env["SDL_AUDIODRIVER"];
        const RunResult r = run_program({"--window", "--data", data_.string()}, dir_.path(), env);
        EXPECT_EQ(r.exit_code, 0) << name << ": " << describe(r);
        EXPECT_EQ(r.err, c.err) << name;
    }
}

// The capture renders its own music, so the audio device cannot change a byte of it.
TEST_F(ProgramFaults, CaptureIsTheSameWithOrWithoutAudioDevice) {
    std::vector<std::string> outputs;
    for (const char* audio : {"dummy", "tolvik-no-such-driver"}) {
        const fs::path out = dir_ / audio;
        const RunResult r = run_program({"--capture", out.string(), "--data", data_.string(), "--until", "1000",
                                         "--fps", "5", "--seed", "7"},
                                        dir_.path(), {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", audio}});
        ASSERT_EQ(r.exit_code, 0) << audio << ": " << describe(r);
        std::string all;
        for (const auto& e : std::set<fs::path>(fs::directory_iterator(out), {}))
            all += e.filename().string() + ":" + read_file(e) + "\n";
        outputs.push_back(all);
    }
    EXPECT_FALSE(silent_wav(dir_ / "dummy" / "music.wav"));
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// Started without standard streams, the program's messages go nowhere, never into a file it
// writes: a closed stderr once became the samples file, shifting the music by the message.
TEST_F(ProgramFaults, ClosedStandardStreamsNeverReceiveAFile) {
    write_file(data_ / "Efekty.dat", "0 99 0\n0 10 0\nx 0 0\n");
    const auto run = [&](const char* name, const std::vector<int>& closed) {
        const fs::path out = dir_ / name;
        Child child({"--capture", out.string(), "--data", data_.string(), "--until", "1000", "--fps", "5", "--seed",
                     "7"},
                    kHeadless, dir_.path(), kChildMemoryCapMb, closed);
        EXPECT_TRUE(child.spawned());
        const RunResult r = child.finish(std::chrono::seconds(60));
        EXPECT_EQ(r.exit_code, 1) << name << ": " << describe(r);  // the bad line is still a failure
        return read_file(out / "music.wav");
    };
    const std::string expected = run("open", {});
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(run("closed", {0, 1, 2}) == expected);
    EXPECT_TRUE(run("closed-stderr", {2}) == expected);
}

// Whether the process has its own handler for a signal yet (/proc/PID/status, SigCgt).
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

class StopSignal : public ProgramFaults, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsTheShowLikeEsc) {
    write_file(data_ / "Efekty.dat", "0 99 0\n0 5 0\n");  // fire, and no end cue
    Child show({"--window", "--data", data_.string()}, kHeadless, dir_.path());
    ASSERT_TRUE(show.spawned());
    ASSERT_TRUE(show.wait_until([&] { return catches(show.pid(), GetParam()); })) << "never got going";
    // Let it run a while into the show: the flag is seen between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(show.pid(), GetParam()), 0);
    const RunResult r = show.finish();
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

// A virtual X server on a free display number, for what only a real window system shows.
class VirtualScreen {
public:
    VirtualScreen() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    const std::string& display() const { return display_; }  // empty when Xvfb did not start

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The processes a thread of `pid` started (the error box runs as one on X11).
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (long child; list >> child;) children.push_back(static_cast<pid_t>(child));
    return children;
}

class StopSignalWithBox : public ProgramFaults, public ::testing::WithParamInterface<int> {};

// The box is modal and the main loop waits for it: the signal must end it all the same.
TEST_P(StopSignalWithBox, EndsTheShowWhileTheErrorBoxIsOpen) {
    ASSERT_EQ(std::system("command -v Xvfb >/dev/null 2>&1"), 0) << "Xvfb is missing: scripts/install_deps.sh test installs it";
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    write_file(data_ / "Efekty.dat", "0 5 0\n1x 2 0\n");  // a bad number: the box, then fire
    Child show({"--window", "--data", data_.string()},
               // SDL's software renderer and window surface: Mesa's GL, which SDL loads and unloads,
               // keeps a block that the sanitized build's leak check can name no library for.
               {{"DISPLAY", screen.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                {"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
                {"TOLVIK_ALLOW_HIDDEN_DISPLAY", ""}},
               dir_.path());
    ASSERT_TRUE(show.spawned());
    pid_t box = 0;
    ASSERT_TRUE(show.wait_until([&] {
        const auto children = children_of(show.pid());
        if (children.empty() || !catches(show.pid(), GetParam())) return false;
        box = children.front();
        return true;
    })) << "the box never opened";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it map its window
    ASSERT_EQ(::kill(show.pid(), GetParam()), 0);
    const RunResult r = show.finish(std::chrono::seconds(60));
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_EQ(count_of(r.err, "no message box"), 0u) << r.err;
    EXPECT_NE(::kill(box, 0), 0) << "the box outlived the show";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalWithBox, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

// ---------------------------------------------------------------------------------------------
// The video encoder missing or dying: a message and exit 1, never a death by SIGPIPE or a hang

struct BrokenEncoder {
    const char* name;
    const char* script;                     // the "ffmpeg" on PATH; null: none at all
};

const BrokenEncoder kBrokenEncoders[] = {
    {"Missing", nullptr},
    {"FailsAtOnce", "#!/bin/sh\nexit 1\n"},
    {"StopsReadingAfterAFrame", "#!/bin/sh\nexec /usr/bin/head -c 1440000 >/dev/null\n"},
    {"KilledBySignal", "#!/bin/sh\nkill -9 $$\n"},
};

void PrintTo(const BrokenEncoder& c, std::ostream* os) {
    if (c.script) CaseFields{os}("script", c.script);
    else CaseFields{os}.plain("script", "none");
}

class VideoEncoderFault : public ProgramFaults, public ::testing::WithParamInterface<BrokenEncoder> {};

TEST_P(VideoEncoderFault, CaptureFailsCleanly) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    if (GetParam().script) {
        write_file(bin / "ffmpeg", GetParam().script);
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    }
    const fs::path video = dir_ / "show.mp4";
    Environment env = kHeadless;
    env["PATH"] = bin.string();
    const RunResult r = run_program({"--capture", video.string(), "--data", data_.string(), "--until", "1000",
                                     "--fps", "10"},
                                    dir_.path(), env);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Encoders, VideoEncoderFault, ::testing::ValuesIn(kBrokenEncoders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Effects that throw, through the capture loop in this process

struct Throwing : TCustomEfekt {
    void Update(std::uint32_t) override {}
    void Render(TDirectDrawSurface&) override { throw std::runtime_error("render failed"); }
};

class ThrowingEffects : public ProgramFaults {
protected:
    void SetUp() override {
        ProgramFaults::SetUp();
        set_data_directory(data_.string());
        reset_effects_unit();
        seed_random(1);
        // Kind 3 cannot be built; kind 4 builds but fails every frame; the rest are real.
        set_effect_factory([](std::int32_t kind, std::int32_t param) -> std::unique_ptr<TCustomEfekt> {
            if (kind == 3) throw std::runtime_error("cannot build effect 3");
            if (kind == 4) return std::make_unique<Throwing>();
            return create_effect(kind, param);
        });
    }
    void TearDown() override {
        set_effect_factory({});
        reset_effects_unit();
        set_data_directory("");
    }
};

TEST_F(ThrowingEffects, ShowGoesOnToItsEnd) {
    write_file(data_ / "Efekty.dat", "0 1 0\n100 3 0\n300 4 0\n500 5 0\n700 100 0\n");
    CaptureSettings settings;
    settings.directory = (dir_ / "out").string();
    settings.fps = 50;
    testing::internal::CaptureStderr();
    const int status = run_capture(settings);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;

    // The failing construction is reported once and skips its frame; later frames of the same
    // request are black. The failing effect costs every frame it runs, reported once.
    EXPECT_EQ(count_of(err, "cannot build effect 3"), 1u) << err;
    EXPECT_EQ(count_of(err, "render failed"), 1u) << err;
    const auto frames = png_names(dir_ / "out");
    EXPECT_TRUE(frames.count("0000080.png"));
    EXPECT_FALSE(frames.count("0000100.png"));
    EXPECT_TRUE(frames.count("0000120.png"));
    EXPECT_TRUE(frames.count("0000280.png"));
    EXPECT_FALSE(frames.count("0000300.png"));
    EXPECT_FALSE(frames.count("0000480.png"));
    EXPECT_TRUE(frames.count("0000500.png"));
    EXPECT_TRUE(frames.count("0000700.png")) << "the end cue's frame is drawn";
    EXPECT_EQ(read_file(dir_ / "out" / "0000120.png"), read_file(dir_ / "out" / "0000280.png")) << "black";
    EXPECT_NE(read_file(dir_ / "out" / "0000500.png"), read_file(dir_ / "out" / "0000280.png")) << "fire";
}

}  // namespace
