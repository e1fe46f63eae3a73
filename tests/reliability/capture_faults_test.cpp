// Recordings under faults, through the built program: stop signals, a full disk, links planted
// in the output folder, outputs that cannot be written, an encoder that stops reading or is
// orphaned. Every file the capture leaves must be whole, and the exit status must say what happened.
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "reliability_support.h"
#include "sound.h"

namespace {

using namespace reliability;

const Environment kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The signature, an 800 x 600 header, and the IEND chunk as the very last bytes.
::testing::AssertionResult whole_png(const fs::path& path) {
    const std::string png = read_file(path);
    if (png.size() < 57 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return ::testing::AssertionFailure() << path << " is no PNG";
    if (png.compare(16, 8, std::string("\0\0\x03\x20\0\0\x02\x58", 8)) != 0)
        return ::testing::AssertionFailure() << path << " is not 800 x 600";
    if (png.compare(png.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) != 0)
        return ::testing::AssertionFailure() << path << " is cut short (" << png.size() << " bytes)";
    return ::testing::AssertionSuccess();
}

// Both sizes in the header agree with the file; returns the number of sample bytes.
std::optional<std::uint32_t> true_wav(const fs::path& path) {
    const std::string wav = read_file(path);
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0) return std::nullopt;
    if (le32(wav, 4) != wav.size() - 8 || le32(wav, 40) != wav.size() - 44) return std::nullopt;
    return le32(wav, 40);
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::size_t png_count(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& name : entries(dir)) n += name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    return n;
}

// Only what a capture may leave: frames, the music; no temporary file of any name.
::testing::AssertionResult only_results(const fs::path& dir) {
    for (const auto& name : entries(dir))
        if (!std::regex_match(name, std::regex("[0-9]{7}\\.png|music\\.wav")))
            return ::testing::AssertionFailure() << "left behind in " << dir << ": " << name;
    return ::testing::AssertionSuccess();
}

// "stopped by SIGTERM at show time 1200 ms" -> 1200
std::optional<std::uint32_t> stop_time(const std::string& err, const std::string& signal) {
    std::smatch m;
    if (!std::regex_search(err, m, std::regex("stopped by " + signal + " at show time ([0-9]+) ms"))) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(m[1]));
}

std::string name_of_signal(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return std::to_string(signal);
}

// A process that has ended (gone, or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t paren = text.rfind(')');
    return text.empty() || paren == std::string::npos || text.compare(paren + 2, 1, "Z") == 0;
}

// While alive, files this process and its children write stop at `bytes` (a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    bool ok() const { return ok_; }
private:
    rlimit old_{};
    bool ok_ = false;
};

bool ffmpeg_installed() { return ::access("/usr/bin/ffmpeg", X_OK) == 0 && ::access("/usr/bin/ffprobe", X_OK) == 0; }

// The credits with the music from show time 0; no end cue, so the capture runs until --until or a stop.
class CaptureFaults : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_);
        fs::create_directories(tmp_);
        fs::create_directories(bin_);
        write_file(data_ / "Efekty.dat", "0 99 0\n0 10 0\n");
        fs::copy_file(kComposedModule, data_ / "Aryx.s3m");
        write_file(data_ / "Napisy.dat", "c Credits\nc more\nb left|right\n");
    }
    void TearDown() override {
        // An encoder stand-in that outlived its test must not outlive the suite.
        const std::string pid = read_file(pid_file_);
        if (!pid.empty() && std::stoi(pid) > 0) ::kill(std::stoi(pid), SIGKILL);
    }

    std::vector<std::string> capture_args(const fs::path& out, const std::string& until) const {
        return {"--capture", out.string(), "--data", data_.string(), "--until", until, "--fps", "10", "--seed", "1"};
    }
    // An "ffmpeg" first on PATH; the real tools stay reachable behind it.
    void fake_ffmpeg(const std::string& body) {
        write_file(bin_ / "ffmpeg", "#!/bin/sh\n" + body);
        fs::permissions(bin_ / "ffmpeg", fs::perms::owner_all);
    }
    Environment env() const {
        Environment e = kHeadless;
        e["PATH"] = bin_.string() + ":/usr/bin:/bin";
        e["TMPDIR"] = tmp_.string();
        return e;
    }
    pid_t encoder_pid() const {
        const std::string pid = read_file(pid_file_);
        return pid.empty() ? -1 : std::stoi(pid);
    }

    ScratchDir dir_;
    const fs::path data_ = dir_ / "data";
    const fs::path tmp_ = dir_ / "tmp";     // the video's temporary folder goes here
    const fs::path bin_ = dir_ / "bin";
    const fs::path pid_file_ = dir_ / "encoder.pid";
};

// ---------------------------------------------------------------------------------------------
// Stop signals: the recording so far, whole, and exit 128 + the signal

class StopSignalCapture : public CaptureFaults, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalCapture, PicturesAndMusicEndWholeAtTheStop) {
    const int signal = GetParam();
    const fs::path out = dir_ / "out";
    Child child(capture_args(out, "600000"), kHeadless, dir_.path());
    ASSERT_TRUE(child.spawned());
    ASSERT_TRUE(child.wait_until([&] { return png_count(out) >= 3; })) << "never got going";
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    const RunResult r = child.finish();
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exit_code, 128 + signal) << describe(r);

    const auto stopped = stop_time(r.err, name_of_signal(signal));
    ASSERT_TRUE(stopped) << r.err;
    EXPECT_TRUE(only_results(out));
    const std::set<std::string> names = entries(out);
    char last[16];
    std::snprintf(last, sizeof last, "%07u.png", static_cast<unsigned>(*stopped));
    EXPECT_EQ(*std::prev(names.end(), 2), last) << "the last frame is the one named on stderr";
    for (const auto& name : names) {
        if (name != "music.wav") {
            EXPECT_TRUE(whole_png(out / name));
        }
    }
    const auto samples = true_wav(out / "music.wav");
    ASSERT_TRUE(samples) << "music.wav's header does not match its size";
    EXPECT_EQ(*samples, static_cast<std::uint64_t>(*stopped) * 44100 / 1000 * 4) << "the music up to the last frame";
}

TEST_P(StopSignalCapture, VideoIsFinishedAndPlayable) {
    if (!ffmpeg_installed()) GTEST_SKIP() << "ffmpeg is not installed";
    const int signal = GetParam();
    const fs::path video = dir_ / "show.mkv";
    Child child(capture_args(video, "600000"), env(), dir_.path());
    ASSERT_TRUE(child.spawned());
    // Under way once ffmpeg has begun its part; the whole run would take a minute.
    ASSERT_TRUE(child.wait_until([&] {
        for (const auto& name : entries(tmp_))
            if (fs::exists(tmp_ / name / "video.mkv")) return true;
        return false;
    })) << "never got going";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    const RunResult r = child.finish();
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.exit_code, 128 + signal) << describe(r);
    const auto stopped = stop_time(r.err, name_of_signal(signal));
    ASSERT_TRUE(stopped) << r.err;
    EXPECT_EQ(entries(tmp_), std::set<std::string>{}) << "temporary files left";

    const fs::path probe = dir_ / "probe.txt";
    const std::string command = "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 '" +
                                video.string() + "' >" + probe.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << "the video does not play";
    // Every frame up to the stop, and the music (its frames are the audio codec's, not ours).
    EXPECT_TRUE(std::regex_match(read_file(probe),
                                 std::regex("video," + std::to_string(*stopped / 100 + 1) + "\naudio,[1-9][0-9]*\n")))
        << read_file(probe);
}

// A stop that comes while the music is written is seen: the music is finished whole, the stop
// is named, and the status says so, for pictures and video alike. `parts` is where the music's
// temporary file appears once the frames are done.
class StopDuringMusic : public StopSignalCapture {
protected:
    // Runs the capture and sends the signal while a temporary file of the music is there; false
    // when the music was done before the capture could be held still to see it.
    std::optional<RunResult> stop_in_music(const std::vector<std::string>& args, const Environment& e,
                                           const std::function<std::optional<fs::path>()>& music_part) {
        Child child(args, e, dir_.path());
        EXPECT_TRUE(child.spawned());
        std::optional<fs::path> part;
        if (!child.wait_until([&] { return (part = music_part()).has_value(); })) return std::nullopt;
        ::kill(child.pid(), SIGSTOP);
        const bool caught = fs::exists(*part);
        if (caught) ::kill(child.pid(), GetParam());
        ::kill(child.pid(), SIGCONT);
        const RunResult r = child.finish();
        if (!caught) return std::nullopt;
        return r;
    }
    static std::optional<fs::path> part_in(const fs::path& folder) {
        for (const auto& name : entries(folder))
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return folder / name;
        return std::nullopt;
    }
    void expect_stopped(const RunResult& r) {
        EXPECT_EQ(r.exit_code, 128 + GetParam()) << describe(r);
        EXPECT_NE(r.err.find("stopped by " + name_of_signal(GetParam()) + " while writing the music"), std::string::npos)
            << r.err;
    }
};

TEST_P(StopDuringMusic, Pictures) {
    const fs::path out = dir_ / "out";
    // One picture first; then the music of ten minutes, about 100 MB to write.
    std::vector<std::string> args = capture_args(out, "600000");
    args.insert(args.end(), {"--fps", "1", "--shots", "0"});
    std::optional<RunResult> r;
    for (int attempt = 0; attempt < 3 && !r; ++attempt) {
        fs::remove_all(out);
        r = stop_in_music(args, kHeadless, [&]() -> std::optional<fs::path> {
            return fs::exists(out / "0000000.png") ? part_in(out) : std::nullopt;
        });
    }
    ASSERT_TRUE(r) << "the music was always written before the capture was held";
    expect_stopped(*r);
    EXPECT_TRUE(only_results(out));
    const auto samples = true_wav(out / "music.wav");
    ASSERT_TRUE(samples) << "music.wav's header does not match its size";
    EXPECT_EQ(*samples, std::uint64_t{600000} * 44100 / 1000 * 4) << "the music is whole";
}

TEST_P(StopDuringMusic, Video) {
    fake_ffmpeg("for last; do :; done\n/bin/cat >/dev/null\nprintf video > \"${last#file:}\"\n");
    const fs::path video = dir_ / "show.mkv";
    std::vector<std::string> args = capture_args(video, "600000");
    args.insert(args.end(), {"--fps", "1"});
    std::optional<RunResult> r;
    for (int attempt = 0; attempt < 3 && !r; ++attempt) {
        r = stop_in_music(args, env(), [&]() -> std::optional<fs::path> {
            for (const auto& name : entries(tmp_))
                if (auto part = part_in(tmp_ / name)) return part;
            return std::nullopt;
        });
    }
    ASSERT_TRUE(r) << "the music was always written before the capture was held";
    expect_stopped(*r);
    EXPECT_EQ(read_file(video), "video") << "a first stop still finishes the video";
    EXPECT_EQ(entries(tmp_), std::set<std::string>{}) << "temporary files left";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringMusic, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return name_of_signal(info.param); });

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalCapture, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return name_of_signal(info.param); });

// ---------------------------------------------------------------------------------------------
// The encoder: gone with us when we are killed; given up within a second when it stalls

const char* const kStalledEncoder = "echo $$ > \"$ENCODER_PID\"\nexec /bin/sleep 1000\n";

TEST_F(CaptureFaults, EncoderDiesWithUsWhenWeAreKilled) {
    fake_ffmpeg(kStalledEncoder);
    Environment e = env();
    e["ENCODER_PID"] = pid_file_.string();
    Child child(capture_args(dir_ / "show.mkv", "600000"), e, dir_.path());
    ASSERT_TRUE(child.spawned());
    ASSERT_TRUE(child.wait_until([&] { return encoder_pid() > 0; })) << "the encoder never started";
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    child.finish();
    const pid_t encoder = encoder_pid();
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ended(encoder);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the encoder " << encoder << " outlived us";
}

TEST_P(StopSignalCapture, StalledEncoderDoesNotHoldTheStop) {
    fake_ffmpeg(kStalledEncoder);
    Environment e = env();
    e["ENCODER_PID"] = pid_file_.string();
    const fs::path video = dir_ / "show.mkv";
    Child child(capture_args(video, "600000"), e, dir_.path());
    ASSERT_TRUE(child.spawned());
    ASSERT_TRUE(child.wait_until([&] { return encoder_pid() > 0; })) << "the encoder never started";
    // The first frame is 22 times the pipe's buffer: the capture is waiting on the encoder by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child.pid(), GetParam()), 0);
    // The guard only stops a hang; the time taken is reported, not judged, here.
    const RunResult r = child.finish(std::chrono::seconds(20));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    RecordProperty("stop_ms", static_cast<int>(took.count()));
    std::printf("stalled encoder, %s: ended %lld ms after the signal\n", name_of_signal(GetParam()).c_str(),
                static_cast<long long>(took.count()));
    ASSERT_FALSE(r.hung) << "the stop waited for an encoder that takes nothing";
    EXPECT_EQ(r.exit_code, 128 + GetParam()) << describe(r);
    EXPECT_NE(r.err.find("ffmpeg took no frames"), std::string::npos) << r.err;
    EXPECT_TRUE(ended(encoder_pid())) << "the stalled encoder was left running";
    EXPECT_FALSE(fs::exists(video));
    EXPECT_EQ(entries(tmp_), std::set<std::string>{}) << "temporary files left";
}

// The parts folder of a capture killed outright is removed by the next run; a living capture's
// folder, held by its lock, is not.
TEST_F(CaptureFaults, KilledCapturesPartsGoWithTheNextRun) {
    fake_ffmpeg(kStalledEncoder);
    Environment e = env();
    e["ENCODER_PID"] = pid_file_.string();
    {
        Child killed(capture_args(dir_ / "a.mkv", "600000"), e, dir_.path());
        ASSERT_TRUE(killed.wait_until([&] { return encoder_pid() > 0; })) << "the encoder never started";
        ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
        killed.finish();
    }
    const std::set<std::string> left = entries(tmp_);
    ASSERT_EQ(left.size(), 1u) << "a killed capture leaves its folder; nothing to find";

    write_file(pid_file_, "");
    const fs::path beside = dir_ / "beside";  // the two children's messages apart
    fs::create_directories(beside);
    Child living(capture_args(dir_ / "b.mkv", "600000"), e, beside);
    ASSERT_TRUE(living.wait_until([&] { return encoder_pid() > 0; })) << "the encoder never started";
    std::set<std::string> living_folder = entries(tmp_);
    living_folder.erase(*left.begin());
    ASSERT_EQ(living_folder.size(), 1u);

    const RunResult r = run_program(capture_args(dir_ / "out", "0"), dir_.path(), env());
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_EQ(entries(tmp_), living_folder) << "the killed run's folder stays, or the living one's went";
    ASSERT_EQ(::kill(living.pid(), SIGTERM), 0);
    EXPECT_EQ(living.finish(std::chrono::seconds(30)).exit_code, 128 + SIGTERM);
    EXPECT_EQ(entries(tmp_), std::set<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// A folder that holds an earlier capture: refused, unless --replace removes just its frames and music

struct UsedFolder {
    const char* name;
    std::vector<std::string> before;        // files in the folder before; "@NAME" is a link to a file outside
    bool replace;
    int exit_code;
    std::vector<std::string> after;         // besides the new capture's own (when it ran)
};

const UsedFolder kUsedFolders[] = {
    {"EmptyFolder", {}, false, 0, {}},
    {"OtherFilesOnly", {"notes.txt", "123.png", "0000100.png.bak", "shot.png"}, false, 0,
     {"notes.txt", "123.png", "0000100.png.bak", "shot.png"}},
    {"EarlierFrame", {"0000500.png", "notes.txt"}, false, 1, {"0000500.png", "notes.txt"}},
    {"EarlierMusicOnly", {"music.wav"}, false, 1, {"music.wav"}},
    {"EarlierFrameOfALongShow", {"10000000.png"}, false, 1, {"10000000.png"}},
    {"Replaced", {"0000500.png", "music.wav", "0000100.png", "notes.txt", "@0000700.png"}, true, 0, {"notes.txt"}},
};

void PrintTo(const UsedFolder& c, std::ostream* os) { *os << c.name; }

class UsedFolderCapture : public CaptureFaults, public ::testing::WithParamInterface<UsedFolder> {};

TEST_P(UsedFolderCapture, RefusedOrReplaced) {
    const UsedFolder& c = GetParam();
    const fs::path out = dir_ / "out", outside = dir_ / "outside";
    fs::create_directories(out);
    write_file(outside, "precious");
    for (const std::string& name : c.before) {
        if (name[0] == '@') fs::create_symlink(outside, out / name.substr(1));
        else write_file(out / name, "old");
    }
    std::vector<std::string> args = capture_args(out, "100");
    if (c.replace) args.push_back("--replace");
    const RunResult r = run_program(args, dir_.path(), kHeadless);
    EXPECT_EQ(r.exit_code, c.exit_code) << describe(r);
    std::set<std::string> expected(c.after.begin(), c.after.end());
    if (c.exit_code == 0) {
        expected.insert({"0000000.png", "0000100.png", "music.wav"});
        EXPECT_TRUE(whole_png(out / "0000100.png"));
    } else {
        EXPECT_NE(r.err.find(out.string() + " already holds a capture"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
        for (const std::string& name : c.after) EXPECT_EQ(read_file(out / name), "old") << name;
    }
    EXPECT_EQ(entries(out), expected);
    EXPECT_EQ(read_file(outside), "precious");
}

INSTANTIATE_TEST_SUITE_P(Cases, UsedFolderCapture, ::testing::ValuesIn(kUsedFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// Two captures into one folder at once: the second is refused before it touches anything, even
// with --replace; once the first has ended the folder is free again.
TEST_F(CaptureFaults, SecondCaptureAtTheSameTimeIsRefused) {
    const fs::path out = dir_ / "out", beside = dir_ / "beside";
    fs::create_directories(beside);
    Child first(capture_args(out, "600000"), kHeadless, dir_.path());
    ASSERT_TRUE(first.wait_until([&] { return png_count(out) >= 2; })) << "never got going";
    std::vector<std::string> args = capture_args(out, "100");
    args.push_back("--replace");
    RunResult second = run_program(args, beside, kHeadless);
    EXPECT_EQ(second.exit_code, 1) << describe(second);
    EXPECT_NE(second.err.find(out.string() + " is in use by another capture"), std::string::npos) << second.err;
    EXPECT_TRUE(fs::exists(out / "0000000.png")) << "the first capture's frames were removed";
    ASSERT_EQ(::kill(first.pid(), SIGINT), 0);
    EXPECT_EQ(first.finish().exit_code, 128 + SIGINT);

    second = run_program(args, beside, kHeadless);
    EXPECT_EQ(second.exit_code, 0) << describe(second);
    EXPECT_EQ(entries(out), (std::set<std::string>{"0000000.png", "0000100.png", "music.wav"}));
}

// ---------------------------------------------------------------------------------------------
// A full disk: the file that did not fit is named with the reason; nothing cut short is left

struct FullDisk {
    const char* name;
    rlim_t limit;                           // bytes any one file may reach
    const char* until;
    const char* failing;                    // the file named on stderr
};

// 1000 ms of music is 176400 bytes of samples, which fit; its WAV, 44 bytes more, does not.
// The first picture is far larger than 2000 bytes, the later ones far smaller than the limit.
const FullDisk kFullDisks[] = {
    {"PictureDoesNotFit", 2000, "1000", "0000000.png"},
    {"MusicDoesNotFit", 176400 + 20, "1000", "music.wav"},
};

void PrintTo(const FullDisk& c, std::ostream* os) {
    CaseFields{os}("limit", static_cast<unsigned long long>(c.limit))("until", c.until)("failing", c.failing);
}

class FullDiskCapture : public CaptureFaults, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskCapture, FailsNamingTheFileAndLeavesNothingCut) {
    const FullDisk& c = GetParam();
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    RunResult r;
    {
        const FileSizeLimit limit(c.limit);
        ASSERT_TRUE(limit.ok());
        r = run_program(capture_args(out, c.until), dir_.path(), kHeadless);
    }
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find((out / c.failing).string() + ": " + std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out / c.failing)) << "a file that did not fit is not left";
    EXPECT_TRUE(only_results(out));
    for (const auto& name : entries(out)) {
        if (name == "music.wav") EXPECT_TRUE(true_wav(out / name)) << "music.wav's header does not match its size";
        else EXPECT_TRUE(whole_png(out / name));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskCapture, ::testing::ValuesIn(kFullDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// Limits that the options and the timeline decide are refused before the first frame, naming
// the option and the limit, not found after hours of work.
struct TooLong {
    const char* name;
    const char* timeline;
    std::vector<std::string> args;          // after --capture TARGET
    const char* named;                      // what the message blames
};

const TooLong kTooLong[] = {
    {"UntilForFrames", "0 10 0\n", {"--fps", "1", "--until", "24348000"}, "--until at 24348000 ms"},
    {"UntilForVideo", "0 10 0\n", {"--fps", "1", "--until", "24348000"}, "--until at 24348000 ms"},
    {"EndCue", "0 10 0\n30000000 100 0\n", {"--fps", "1"}, "the timeline's end cue at 30000000 ms"},
    {"LaterStartStillTooLong", "0 10 0\n", {"--fps", "1", "--start", "1000", "--until", "24349000"},
     "--until at 24349000 ms"},
};

void PrintTo(const TooLong& c, std::ostream* os) {
    CaseFields{os}("timeline", c.timeline)("args", c.args)("named", c.named);
}

class TooLongCapture : public CaptureFaults, public ::testing::WithParamInterface<TooLong> {};

TEST_P(TooLongCapture, RefusedBeforeTheFirstFrame) {
    const TooLong& c = GetParam();
    write_file(data_ / "Efekty.dat", c.timeline);
    const fs::path out = dir_ / (std::string(c.name) == "UntilForVideo" ? "out.mkv" : "out");
    std::vector<std::string> args = {"--capture", out.string(), "--data", data_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child child(args, env(), dir_.path());
    ASSERT_TRUE(child.spawned());
    const RunResult r = child.finish(std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 2) << describe(r);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("more than a WAV file holds (24347.886 s)"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "frames were written before the refusal";
}

INSTANTIATE_TEST_SUITE_P(Cases, TooLongCapture, ::testing::ValuesIn(kTooLong),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest capture a WAV holds is still taken.
TEST(CaptureLimits, LongestWavIsTheLastThatFits) {
    const auto data_bytes = [](std::uint64_t ms) { return ms * OfflineSoundBackend::kRate / 1000 * 4; };
    EXPECT_LE(data_bytes(OfflineSoundBackend::kLongestWavMs) + 36, 0xFFFFFFFFull);
    EXPECT_GT(data_bytes(OfflineSoundBackend::kLongestWavMs + 1) + 36, 0xFFFFFFFFull);
}

// A name the capture will write that cannot be written is found before the first frame.
TEST_F(CaptureFaults, MusicNameTakenByAFolderIsRefusedFirst) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out / "music.wav");
    const RunResult r = run_program(capture_args(out, "1000"), dir_.path(), env());
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find((out / "music.wav").string() + ": " + std::strerror(EISDIR)), std::string::npos) << r.err;
    EXPECT_EQ(entries(out), std::set<std::string>{"music.wav"}) << "frames were written before the refusal";
}

// The rendered samples wait in TMPDIR like the video's parts; when they cannot, the message
// names the folder and the reason.
TEST_F(CaptureFaults, SamplesFollowTmpdirAndAFailureNamesIt) {
    const fs::path out = dir_ / "out";
    Environment e = env();
    e["TMPDIR"] = (dir_ / "no-such-folder").string();
    RunResult r = run_program(capture_args(out, "1000"), dir_.path(), e);
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find("TMPDIR is " + (dir_ / "no-such-folder").string()), std::string::npos) << r.err;
    {
        const FileSizeLimit limit(100000);  // the first picture fits; a second of samples does not
        ASSERT_TRUE(limit.ok());
        r = run_program(capture_args(out, "1000"), dir_.path(), env());
    }
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find("samples in a temporary file in " + tmp_.string() + ": " + std::strerror(EFBIG)),
              std::string::npos)
        << r.err;
}

// ---------------------------------------------------------------------------------------------
// Links planted in the output folder are replaced, never written through

TEST_F(CaptureFaults, PlantedLinksAreReplacedNotFollowed) {
    const fs::path out = dir_ / "out", outside = dir_ / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    write_file(outside / "precious", "precious");
    fs::create_symlink(outside / "precious", out / "music.wav");
    fs::create_symlink(outside / "precious", out / "0000000.png");
    fs::create_symlink(outside / "new.png", out / "0000100.png");  // dangling: would make a file outside
    // They bear a capture's names: without --replace the folder would be refused untouched.
    std::vector<std::string> args = capture_args(out, "200");
    args.push_back("--replace");
    const RunResult r = run_program(args, dir_.path(), kHeadless);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(read_file(outside / "precious") == "precious") << "written through the link";
    EXPECT_EQ(entries(outside), std::set<std::string>{"precious"});
    for (const char* name : {"music.wav", "0000000.png", "0000100.png", "0000200.png"})
        EXPECT_FALSE(fs::is_symlink(out / name)) << name;
    EXPECT_TRUE(whole_png(out / "0000000.png"));
    EXPECT_TRUE(true_wav(out / "music.wav"));
}

TEST_F(CaptureFaults, PlantedLinkInPlaceOfTheVideoIsReplaced) {
    // Writes whatever it is given as its output, as ffmpeg would.
    fake_ffmpeg("for last; do :; done\n/bin/cat >/dev/null\nprintf video > \"${last#file:}\"\n");
    const fs::path video = dir_ / "clips" / "show.mkv", outside = dir_ / "outside";
    fs::create_directories(video.parent_path());
    fs::create_directories(outside);
    write_file(outside / "precious", "precious");
    fs::create_symlink(outside / "precious", video);
    const RunResult r = run_program(capture_args(video, "200"), dir_.path(), env());
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(read_file(outside / "precious") == "precious") << "written through the link";
    EXPECT_FALSE(fs::is_symlink(video));
    EXPECT_EQ(read_file(video), "video");
}

// ---------------------------------------------------------------------------------------------
// What can be known at the start is reported before any frame, and before ffmpeg starts

struct UnwritableVideo {
    const char* name;
    bool needs_non_root;                    // root writes into any folder whatever its mode
};

const UnwritableVideo kUnwritableVideos[] = {
    {"FolderOfTheSystem", false},
    {"FolderWithoutWriteRight", true},
    {"NameTooLong", false},
};

void PrintTo(const UnwritableVideo& c, std::ostream* os) { CaseFields{os}("needs_non_root", c.needs_non_root); }

class UnwritableVideoCapture : public CaptureFaults, public ::testing::WithParamInterface<UnwritableVideo> {};

TEST_P(UnwritableVideoCapture, ReportedBeforeTheEncode) {
    if (GetParam().needs_non_root && !unreadable_files_possible()) GTEST_SKIP() << "root writes everywhere";
    const std::string name = GetParam().name;
    fs::path video;
    if (name == "FolderOfTheSystem") {
        video = "/proc/show.mkv";
    } else if (name == "FolderWithoutWriteRight") {
        video = dir_ / "locked" / "show.mkv";
        fs::create_directories(video.parent_path());
        fs::permissions(video.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    } else {
        video = dir_ / (std::string(300, 'v') + ".mkv");
    }
    const fs::path started = dir_ / "encoder-started";
    fake_ffmpeg("touch '" + started.string() + "'\n/bin/cat >/dev/null\nexit 1\n");
    const RunResult r = run_program(capture_args(video, "1000"), dir_.path(), env());
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_NE(r.err.find(name == "NameTooLong" ? video.string() : video.parent_path().string()), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(started)) << "ffmpeg was started for a file that cannot be written";
    EXPECT_EQ(entries(tmp_), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableVideoCapture, ::testing::ValuesIn(kUnwritableVideos),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
