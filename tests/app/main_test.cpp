// The built program, run as scripts run it: options, exit codes, --check and --capture files.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "case_print.h"
#include "options.h"

namespace fs = std::filesystem;

namespace {

// What one finished run left behind. exit_code stays -1 unless the child ended by exiting, so a
// run that could not be started matches none of the codes 0, 1 and 2 the tests expect.
struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

// Binary mode and stream-buffer iterators keep every byte, including CRs and NULs. A file that
// cannot be opened reads as an empty string, so a test comparing two files needs to know that they
// exist.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own directory: the timeline and music go into data/, captured output and the
// redirected streams go beside it, and the whole of dir_ is removed at the end.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name together keep tests that run at the same time in separate
        // processes out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("program_test_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run with the same process id may have left, since TearDown
        // would not have run then.
        fs::remove_all(dir_);
        // The name of a parameterised test contains a slash, as in
        // ExitTwoWithOneLine/UnknownOption, so dir_ can be several levels deep and all of them
        // have to be made.
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write_timeline(const std::string& text) {
        // Binary mode lets the tests choose their own line endings. The temporary stream closes at
        // the end of the statement, so the text is on disk before the program starts.
        std::ofstream(dir_ / "data" / "Efekty.dat", std::ios::binary) << text;
    }
    // Arguments are simple words here; the shell only splits them.
    RunResult run(const std::string& args, const std::string& env = "") {
        // env is pasted in front of the command as a shell assignment, so it must end in a space,
        // as in "PATH=/nonexistent ". It then applies to this one command and leaves the test
        // process alone.
        return run_program(std::string(TOLVIK_BIN_DIR) + "/tolvik_demo", args, env);
    }
    RunResult run_program(const std::string& program, const std::string& args, const std::string& env = "") {
        // Both streams go to files to be read back separately, and stdin is /dev/null so the
        // program cannot wait for input. Nothing is quoted here: an argument with spaces or shell
        // characters must arrive already in quotes.
        std::string command = env + program + " " + args + " >" +
                              (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string() + " </dev/null";
        int status = std::system(command.c_str());
        RunResult r;
        // system() returns a wait status, not an exit code. A shell that reports a program killed
        // by a signal exits with 128 plus the signal number, so a crash does not pass for 0, 1 or
        // 2 either.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(dir_ / "out.txt");
        r.err = read_file(dir_ / "err.txt");
        return r;
    }
    std::string data_arg() const { return "--data " + (dir_ / "data").string(); }
    // Directory order is unspecified, so the names go into a set that can be compared whole. A
    // missing directory makes the iterator throw, which fails the test.
    std::set<std::string> pngs(const fs::path& dir) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".png") names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(Program, VersionAndHelp) {
    RunResult v = run("--version");
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.out, "tolvik_demo " TOLVIK_VERSION "\n");
    RunResult h = run("--help");
    EXPECT_EQ(h.exit_code, 0);
    // Only the presence of each option in the help is checked, so its wording and layout can
    // change freely.
    for (const char* option : {"--window", "--data", "--seed", "--check", "--capture", "--fps", "--tick0", "--until",
                               "--shots", "--replace", "--help", "--version"})
        EXPECT_NE(h.out.find(option), std::string::npos) << option;
}

// Installed, the program is started through a link under another name: it answers to that one.
TEST_F(Program, MessagesAndHelpUseTheNameItWasStartedUnder) {
    const fs::path link = dir_ / "my-show";
    fs::create_symlink(fs::path(TOLVIK_BIN_DIR) / "tolvik_demo", link);
    RunResult v = run_program(link.string(), "--version");
    EXPECT_EQ(v.out, "my-show " TOLVIK_VERSION "\n");
    RunResult h = run_program(link.string(), "--help");
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // same idiom is used for the error messages below.
    EXPECT_EQ(h.out.rfind("Usage: my-show [options]\n", 0), 0u) << h.out;
    EXPECT_EQ(h.out.find("tolvik_demo"), std::string::npos) << h.out;
    RunResult bad = run_program(link.string(), "--bogus");
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.err.rfind("my-show: unknown option '--bogus'", 0), 0u) << bad.err;
    // A video driver that does not exist gets the program past its options and makes it fail
    // later, so this message comes from a different stage than the one for --bogus.
    RunResult display = run_program(link.string(), data_arg(), "SDL_VIDEODRIVER=no_such_driver ");
    EXPECT_EQ(display.err.rfind("my-show: ", 0), 0u) << display.err;
}

// name becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores. args is a piece of shell command line.
struct BadArgs {
    const char* name;
    const char* args;
};

// Each row must be refused as a usage error, exit code 2, not as a failed run, exit code 1.
// Several sit right at a limit: 4294967296 is 2^32, one more than 32 bits hold; --until 4999 is
// one below --start 5000; in --shots 500,1001 the 500 is fine and only 1001 lies past --until
// 1000.
const BadArgs kBadArgs[] = {
    {"UnknownOption", "--bogus"},
    {"StrayArgument", "show"},
    {"SeedNotANumber", "--seed x1"},
    {"SeedTooLarge", "--seed 4294967296"},
    {"SeedNegative", "--seed -1"},
    {"SeedMissingValue", "--seed"},
    {"FpsWithoutCapture", "--fps 30"},
    {"ReplaceWithoutCapture", "--replace"},
    {"ReplaceTakesNoValue", "--capture /nonexistent --replace=yes"},
    {"FpsZero", "--capture /nonexistent --fps 0"},
    {"ShotsEmptyItem", "--capture /nonexistent --shots 1,,2"},
    {"CheckWithCapture", "--check --capture /nonexistent"},
    {"FlagWithValue", "--window=1"},
    {"DisplayNotANumber", "--display first"},
    {"DisplayTooLarge", "--display 64"},
    {"ScaleUnknown", "--scale bicubic"},
    {"ScaleMissingValue", "--scale"},
    {"StartNegative", "--start -5000"},
    {"StartTooLarge", "--start 4294967296"},
    {"AuthorTakesNoValue", "--author=yes"},
    {"AuthorWithCapture", "--author --capture /nonexistent"},
    {"AuthorWithCheck", "--check --author"},
    {"StartWithCheck", "--check --start 1000"},
    {"ScaleWithCapture", "--capture /nonexistent --scale nearest"},
    {"UntilBeforeStart", "--capture /nonexistent --start 5000 --until 4999"},
    {"ShotAfterUntil", "--capture /nonexistent --until 1000 --shots 500,1001"},
    {"ShotsWithVideo", "--capture /nonexistent/show.mp4 --shots 100"},
    {"CaptureToUnsupportedFormat", "--capture /nonexistent/clip.avi"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadArgs; a failing case then shows its arguments instead of raw bytes.
void PrintTo(const BadArgs& c, std::ostream* os) { CaseFields{os}("args", c.args); }

class ProgramBadArgs : public Program, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(ProgramBadArgs, ExitTwoWithOneLine) {
    RunResult r = run(GetParam().args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // The first newline must also be the last character, which means exactly one complete line.
    // The assertion before it is needed: on an empty string find gives npos and size() - 1 wraps
    // to the same value, so the comparison would pass.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadArgs, ::testing::ValuesIn(kBadArgs),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the parser directly, without starting the program. Both spellings of a value are covered,
// --fps=25 and --until 900, and 4294967295 is the largest tick that fits in 32 bits.
TEST(ProgramOptions, CaptureSubOptionsParsed) {
    Options o = parse_options({"--capture", "out", "--fps=25", "--tick0", "4294967295", "--until", "900", "--shots",
                               "500,0,500", "--seed", "9", "--window"});
    ASSERT_TRUE(o.capture);
    EXPECT_EQ(o.capture->directory, "out");
    EXPECT_EQ(o.capture->fps, 25);
    EXPECT_EQ(o.capture->tick0, 4294967295u);
    EXPECT_EQ(o.capture->until, 900u);
    // The shots come back sorted and without duplicates: 500,0,500 becomes 0, 500.
    EXPECT_EQ(o.capture->shots, (std::vector<std::uint32_t>{0, 500}));
    EXPECT_EQ(o.seed, 9u);
    EXPECT_TRUE(o.screen.windowed);
    EXPECT_FALSE(o.capture->replace);
    // --replace is accepted ahead of the --capture it depends on, so that dependency can be judged
    // only once all arguments are read.
    EXPECT_TRUE(parse_options({"--replace", "--capture", "out"}).capture->replace);
    EXPECT_FALSE(parse_options({}).capture);
}

TEST_F(Program, ShowEndsAtEndCueThroughOrderlyShutdown) {
    // A timeline line is a time in milliseconds, a kind and a parameter. Kind 100 at 200 ms ends
    // the show; without that entry it would run until Esc and this test would not return.
    write_timeline("0 5 0\n200 100 0\n");
    RunResult r = run("--window " + data_arg() + " --seed 1");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Program, ShowWithoutDisplayExitsOne) {
    write_timeline("0 5 0\n200 100 0\n");
    // Here the options are valid and the failure comes from the environment, hence exit code 1
    // where a usage error gives 2.
    RunResult r = run(data_arg(), "SDL_VIDEODRIVER=no_such_driver ");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("tolvik_demo: cannot open the display: ", 0), 0u) << r.err;
}

TEST_F(Program, CheckCleanTimeline) {
    // Four accepted irregularities in one file: a CRLF ending, -1 wrapping to 4294967295, $10 read
    // as hexadecimal 16, and a last line with no newline. The times need not ascend either, and
    // the listing keeps the file's order.
    write_timeline("0 99 0\r\n15000 2 1\n-1 1 $10\n30000 100 0");
    RunResult r = run("--check " + data_arg());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0 99 0\n15000 2 1\n4294967295 1 16\n30000 100 0\nmusic 0\nend 30000\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Program, CheckFailingTimeline) {
    write_timeline("100 99 0\n200 2 1\n300 2z 1\n400 3 0\n");
    RunResult r = run("--check " + data_arg());
    EXPECT_EQ(r.exit_code, 1);
    // The bad line is still listed, with kind 0, and the table stops there, so 400 3 0 is absent.
    // With no end cue read, the end is 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(r.out, "100 99 0\n200 2 1\n300 0 1\nmusic 100\nend 2147483647\n");
    EXPECT_EQ(r.err, "Jakiś błąd podczas wczytywania Efekty.dat :(\nEfekty.dat line 3: Kind \"2z\" is not a number\n"
                     "Efekty.dat: warning: the show reads no end cue (kind 100): it runs until Esc, and a capture needs --until\n");
}

// What reads cleanly but is almost always a mistake is named, and the file still passes.
TEST_F(Program, CheckWarnsOfLikelyMistakesAndStillPasses) {
    write_timeline("0 1 0\r9 9 9\n400 3\n0\n");
    RunResult r = run("--check " + data_arg());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Two entries come out of this input. The text after the lone CR is missing from the list, 400
    // 3 is completed with parameter 0, and the 0 on the third line gives no entry of its own.
    EXPECT_EQ(r.out, "0 1 0\n400 3 0\nmusic 0\nend 2147483647\n");
    // The count allows exactly the three warnings looked for below and nothing more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    EXPECT_NE(r.err.find("line 1 ends in a CR alone"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2 has fewer than three numbers"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no end cue"), std::string::npos) << r.err;
}

TEST_F(Program, CheckMissingTimeline) {
    RunResult r = run("--check " + data_arg());
    EXPECT_EQ(r.exit_code, 1);
    // With no file the table is empty, and the music and end times are printed at their defaults.
    EXPECT_EQ(r.out, "music 0\nend 2147483647\n");
}

// Reads a little-endian 32-bit number: bytes 44 AC 00 00 give 0xAC44, or 44100. Each byte passes
// through unsigned char first, because a negative char would otherwise set all the higher bits.
// The caller makes sure that at + 3 is inside the string.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// A 44-byte RIFF header, then the samples of show time 0 up to the last frame.
void expect_wav(const std::string& wav, std::uint32_t last_frame_ms) {
    // A failed ASSERT returns from this helper only; the calling test carries on, already marked
    // as failed. The check has to come first, as the reads below rely on 44 bytes.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    // A stereo 16-bit sample frame takes 4 bytes. For 100 ms that is 100 * 44100 / 1000 = 4410
    // frames, or 17640 bytes. Dividing before multiplying by 4 keeps whole frames, and the 64-bit
    // product avoids the overflow that 32 bits would reach after about 97 seconds.
    EXPECT_EQ(le32(wav, 40), static_cast<std::uint64_t>(last_frame_ms) * 44100 / 1000 * 4);
    EXPECT_EQ(wav.size(), 44u + le32(wav, 40));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(static_cast<unsigned char>(wav[22]), 2);  // channels
    EXPECT_EQ(le32(wav, 24), 44100u);                    // sample rate
    EXPECT_EQ(static_cast<unsigned char>(wav[34]), 16);  // bits per sample
}

TEST_F(Program, CaptureUntilWritesEveryFrameAndWav) {
    write_timeline("0 1 0\n");
    fs::path out = dir_ / "frames" / "nested";
    // Ten frames a second puts frames 100 ms apart, and the --until time itself is included, so
    // there are two. Files are named by show time in milliseconds, padded to seven digits. The
    // output directory and its parent do not exist yet.
    RunResult r = run("--capture " + out.string() + " " + data_arg() + " --until 100 --fps 10 --seed 3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(pngs(out), (std::set<std::string>{"0000000.png", "0000100.png"}));
    std::string png = read_file(out / "0000100.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height are big-endian at offset 16 of a PNG: 0x0320 and 0x0258. The explicit
    // length 8 is needed because the literal begins with a NUL, where the string would otherwise
    // end.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));  // 800 x 600
    expect_wav(read_file(out / "music.wav"), 100);
}

TEST_F(Program, CaptureEndsAtEndCueWithThatFrameDrawn) {
    // The cue at 250 ms falls between the frames at 200 and 300. The frame at 300 is the first to
    // meet it and is still written, and the sound runs up to that frame, not to the cue.
    write_timeline("0 5 0\n250 100 0\n");
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg() + " --fps 10 --seed 1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(pngs(dir_ / "cap"),
              (std::set<std::string>{"0000000.png", "0000100.png", "0000200.png", "0000300.png"}));
    expect_wav(read_file(dir_ / "cap" / "music.wav"), 300);
}

TEST_F(Program, CaptureMusicStartsAtItsCue) {
    write_timeline("0 1 0\n200 99 0\n400 100 0\n");
    fs::copy_file(fs::path(TOLVIK_BIN_DIR) / "Aryx.s3m", dir_ / "data" / "Aryx.s3m");
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg() + " --fps 10 --seed 1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string wav = read_file(dir_ / "cap" / "music.wav");
    expect_wav(wav, 400);
    // Byte offset of the music cue: 200 ms is 200 * 441 / 10 = 8820 sample frames, times 4 bytes
    // plus the header gives 35324. All samples before it must be zero, and at least one after it
    // must not be.
    const std::size_t cue = 44 + 200 * 441 / 10 * 4;
    ASSERT_GT(wav.size(), cue);
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.begin() + static_cast<std::ptrdiff_t>(cue), [](char c) { return c == 0; }));
    EXPECT_FALSE(std::all_of(wav.begin() + static_cast<std::ptrdiff_t>(cue), wav.end(), [](char c) { return c == 0; }));
}

TEST_F(Program, CaptureShotsWriteFirstFrameAtOrAfterEach) {
    write_timeline("0 1 0\n");
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg() +
                      " --fps 10 --until 500 --shots 150,0,160,420");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Frames exist at multiples of 100 ms, so 150 and 160 both land on 200, 0 on 0 and 420 on 500:
    // four requests, three pictures.
    EXPECT_EQ(pngs(dir_ / "cap"), (std::set<std::string>{"0000000.png", "0000200.png", "0000500.png"}));
    EXPECT_TRUE(fs::exists(dir_ / "cap" / "music.wav"));
}

TEST_F(Program, CaptureWithoutEndCueNeedsUntil) {
    write_timeline("0 1 0\n");
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg());
    // The options parse well on their own; the error depends on the timeline having no end cue,
    // yet it counts as a usage error.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--until"), std::string::npos);
}

// The recording is made as the show would run, and the exit status says the timeline failed.
TEST_F(Program, CaptureLoaderErrorGoesToStderr) {
    write_timeline("0 1 0\n100 x 0\n");
    // --until 0 still records one frame, the one at time 0, so the picture can be checked along
    // with the failing exit code.
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg() + " --until 0");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(": Błąd: Jakiś błąd podczas wczytywania Efekty.dat :(\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2"), std::string::npos);
    EXPECT_EQ(pngs(dir_ / "cap"), (std::set<std::string>{"0000000.png"}));
}

// A picture the end cue never lets the show reach is refused before the first frame.
TEST_F(Program, CaptureShotAfterTheEndCueIsRefused) {
    write_timeline("0 1 0\n250 100 0\n");
    // The end cue at 250 is met by the frame at 300, which makes 300 the last time a shot can ask
    // for.
    RunResult ok = run("--capture " + (dir_ / "ok").string() + " " + data_arg() + " --fps 10 --shots 300");
    ASSERT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_EQ(pngs(dir_ / "ok"), (std::set<std::string>{"0000300.png"})) << "the end cue's own frame";
    RunResult r = run("--capture " + (dir_ / "cap").string() + " " + data_arg() + " --fps 10 --shots 0,301");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--shots 301"), std::string::npos) << r.err;
    // Shot 0 alone would have been possible, but the request is refused as a whole, before the
    // output directory is made.
    EXPECT_FALSE(fs::exists(dir_ / "cap"));
}

TEST_F(Program, CaptureWithSeedIsRepeatable) {
    write_timeline("0 1 0\n100 9 3\n300 100 0\n");
    fs::copy_file(fs::path(TOLVIK_BIN_DIR) / "Aryx.s3m", dir_ / "data" / "Aryx.s3m");
    for (const char* name : {"a", "b"}) {
        RunResult r = run("--capture " + (dir_ / name).string() + " " + data_arg() + " --fps 20 --seed 42");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    std::set<std::string> names = pngs(dir_ / "a");
    EXPECT_EQ(names.size(), 7u);  // 0, 50, ... 300
    EXPECT_EQ(names, pngs(dir_ / "b"));
    names.insert("music.wav");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the file
    // name is enough to find the difference.
    for (const auto& name : names) EXPECT_TRUE(read_file(dir_ / "a" / name) == read_file(dir_ / "b" / name)) << name;
}

}  // namespace

namespace {

// Left channel of a 16-bit stereo WAV written by the capture.
std::vector<double> left_channel(const std::string& wav) {
    std::vector<double> out;
    // Starts behind the 44-byte header and steps one stereo frame at a time. The bound at + 3
    // drops an incomplete frame at the end.
    for (std::size_t at = 44; at + 3 < wav.size(); at += 4)
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) | static_cast<unsigned char>(wav[at + 1]) << 8));
    return out;
}

// Normalised similarity of two stretches of n samples, from -1 to 1. Loudness cancels out: if b is
// twice a, ab is 2aa and bb is 4aa, giving 1. A stretch running past the end makes at() throw,
// which fails the test.
double correlation(const std::vector<double>& a, std::size_t from_a, const std::vector<double>& b, std::size_t from_b,
                   std::size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a.at(from_a + i), y = b.at(from_b + i);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // If either stretch is silent the result is 0 instead of a division by zero, so silence cannot
    // pass as a match.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // The last entry has no colon after it, so its end is set to the string's size and start then
    // moves one past that, which ends the loop. For /usr/bin:/bin, size 13, start goes 0, 9, 14.
    // An empty entry is skipped, and an unset PATH finds nothing.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, colon - start)) / program;
        if (!dirs.substr(start, colon - start).empty() && access(candidate.c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

TEST_F(Program, CheckListsEveryBadLineAfterTheShowsOwnTable) {
    write_timeline("0 1 0\n100 x 0\n200 2 1\n300 3 9999999999\n400 y z\n500 100 0\n");
    RunResult r = run("--check " + data_arg());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "0 1 0\n100 0 0\nmusic 0\nend 2147483647\n");
    EXPECT_EQ(r.err,
              "Jakiś błąd podczas wczytywania Efekty.dat :(\n"
              "Efekty.dat line 2: Kind \"x\" is not a number\n"
              "Efekty.dat line 4: Param \"9999999999\" is out of range\n"
              "Efekty.dat line 5: Kind \"y\" is not a number\n"
              "Efekty.dat: warning: the show reads no end cue (kind 100): it runs until Esc, and a capture needs --until\n");
}

TEST_F(Program, CaptureFromLaterStartBeginsThereWithTheEntryInForce) {
    write_timeline("0 1 0\n3000 6 2\n8000 100 0\n");
    RunResult r = run("--capture " + (dir_ / "a").string() + " " + data_arg() + " --start 5000 --until 5200 --fps 10 --seed 7");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(pngs(dir_ / "a"), (std::set<std::string>{"0005000.png", "0005100.png", "0005200.png"}));
    // The sound begins at the start time too, so it lasts 5200 - 5000 = 200 ms.
    expect_wav(read_file(dir_ / "a" / "music.wav"), 200);

    // The same frame as a show whose only entry is the one in force: nothing else was built first.
    for (const char* entry : {"6 2", "6 3"}) {
        write_timeline(std::string("0 ") + entry + "\n");
        const fs::path out = dir_ / (std::string("only ") + entry);
        // The directory name contains spaces, as in "only 6 2", so it is quoted for the shell.
        RunResult only = run("--capture '" + out.string() + "' " + data_arg() + " --start 5000 --until 5000 --seed 7");
        ASSERT_EQ(only.exit_code, 0) << only.err;
    }
    const std::string first = read_file(dir_ / "a" / "0005000.png");
    EXPECT_TRUE(first == read_file(dir_ / "only 6 2" / "0005000.png"));
    // The control for the comparison above: another parameter gives another picture, so the match
    // does not come from a frame that ignores its entry.
    EXPECT_FALSE(first == read_file(dir_ / "only 6 3" / "0005000.png"));
}

// The credits' scroll is a function of the time since their entry began, so a later start (and
// an out-of-order entry that holds them back) shows them where the show from 0 has them.
TEST_F(Program, CaptureFromLaterStartPlacesTheCreditsWhereTheyWouldBe) {
    std::string credits;
    for (int i = 0; i < 40; ++i) credits += "c Row " + std::to_string(i) + "\n";
    std::ofstream(dir_ / "data" / "Napisy.dat", std::ios::binary) << credits;
    // In the second timeline the entry for 1000 ms stands behind the one for 1500 ms, which is the
    // out-of-order case.
    for (const char* timeline : {"0 1 0\n1000 10 0\n20000 100 0\n", "0 1 0\n1500 2 0\n1000 10 0\n20000 100 0\n"}) {
        write_timeline(timeline);
        // Both timelines use the same directories, so the pictures of the first must be gone
        // before the second is recorded.
        fs::remove_all(dir_ / "whole");
        fs::remove_all(dir_ / "later");
        RunResult whole = run("--capture " + (dir_ / "whole").string() + " " + data_arg() + " --fps 10 --shots 9000 --seed 3");
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        RunResult later = run("--capture " + (dir_ / "later").string() + " " + data_arg() +
                              " --start 6000 --fps 10 --shots 9000 --seed 3");
        ASSERT_EQ(later.exit_code, 0) << later.err;
        const std::string picture = read_file(dir_ / "whole" / "0009000.png");
        // Without this, two missing pictures would both read as empty and compare equal.
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(picture == read_file(dir_ / "later" / "0009000.png")) << timeline;
    }
}

TEST_F(Program, CaptureFromLaterStartPlaysTheMusicFromWhereItWouldBe) {
    write_timeline("0 99 0\n0 1 0\n");
    fs::copy_file(fs::path(TOLVIK_BIN_DIR) / "Aryx.s3m", dir_ / "data" / "Aryx.s3m");
    // No end cue here, so --until ends both recordings. --shots 0 limits the pictures to one,
    // while the sound still covers the whole span; in the later run that shot lies before the
    // start and falls on the first frame.
    RunResult whole = run("--capture " + (dir_ / "whole").string() + " " + data_arg() + " --until 10500 --fps 10 --shots 0");
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    RunResult later = run("--capture " + (dir_ / "later").string() + " " + data_arg() +
                          " --start 10000 --until 10500 --fps 10 --shots 0");
    ASSERT_EQ(later.exit_code, 0) << later.err;
    const std::vector<double> a = left_channel(read_file(dir_ / "whole" / "music.wav"));
    const std::vector<double> b = left_channel(read_file(dir_ / "later" / "music.wav"));
    // Half a second at 44100 Hz is 22050 samples. The whole recording has 463050, so the stretch
    // from 441000 ends exactly at its last sample.
    ASSERT_EQ(b.size(), 22050u);
    // Show time 10 s of the whole show against the first half second of the later start.
    EXPECT_GT(correlation(a, 441000, b, 0, b.size()), 0.99);
}

TEST_F(Program, CaptureToVideoFileHasPicturesAndSound) {
    // The program needs ffmpeg and the check below needs ffprobe; without either one the test is
    // skipped, not failed.
    if (!on_path("ffmpeg") || !on_path("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    write_timeline("0 99 0\n0 5 0\n");
    fs::copy_file(fs::path(TOLVIK_BIN_DIR) / "Aryx.s3m", dir_ / "data" / "Aryx.s3m");
    // A name a shell would take apart: it must reach ffmpeg as one argument.
    const fs::path video = dir_ / "clips" / "a b;touch pwned $(id).mp4";
    // The single quotes protect the name from this test's own shell only; the program receives it
    // bare and has to pass it on intact.
    RunResult r = run("--capture '" + video.string() + "' " + data_arg() + " --until 900 --fps 10 --seed 1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(video));
    // Exactly one entry in the directory means that no intermediate picture or sound file was left
    // beside the video.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "clips"), fs::directory_iterator{}), 1);
    // The path is relative because a split command would create the file in the working directory,
    // which the program inherits from the test.
    EXPECT_FALSE(fs::exists("pwned"));

    const std::string probe = "ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" +
                              video.string() + "' >" + (dir_ / "probe.txt").string();
    ASSERT_EQ(std::system(probe.c_str()), 0);
    // One line per stream, pictures first; the audio stream has no width or height, so only its
    // type is printed.
    EXPECT_EQ(read_file(dir_ / "probe.txt"), "video,800,600\naudio\n");
}

TEST_F(Program, CaptureToVideoWithoutFfmpegSaysSoAndExitsOne) {
    write_timeline("0 1 0\n");
    const fs::path video = dir_ / "show.webm";
    // The changed PATH hides ffmpeg from the program, which is itself started by its path and so
    // needs no search.
    RunResult r = run("--capture " + video.string() + " " + data_arg() + " --until 100", "PATH=/nonexistent ");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ffmpeg is not installed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(video));
}

}  // namespace
