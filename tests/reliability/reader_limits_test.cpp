// The built program against data files beyond any reader's bound, credits made to cost a
// frame seconds or memory without end, memory running out while loading, and output that
// cannot be written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_print.h"
#include "efekt_koniec.h"
#include "reliability_support.h"
#include "sound.h"
#include "timeline_loader.h"

namespace {

using namespace reliability;

const Environment kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

// The credits from the start and the music with them; row 0 enters the screen at 610 ms.
class ReaderLimits : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_);
        write_file(data_ / "Efekty.dat", "0 99 0\n0 10 0\n5000 100 0\n");
        fs::copy_file(kComposedModule, data_ / "Aryx.s3m");
        write_file(data_ / "Napisy.dat", "c Credits\n");
    }
    // The capture, with the child's own peak resident set: the one wait4 reports also counts the
    // test process, which the child shares until it starts the program.
    RunResult capture() {
        Child child({"--capture", (dir_ / "out").string(), "--data", data_.string(), "--until", "1500", "--fps", "10",
                     "--seed", "1"},
                    kHeadless, dir_.path());
        EXPECT_TRUE(child.spawned());
        return finish_with_peak(child);
    }
    static RunResult finish_with_peak(Child& child) {
        long peak_kb = 0;
        const std::string status = "/proc/" + std::to_string(child.pid()) + "/status";
        child.wait_until([&] {
            std::ifstream in(status);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::max(peak_kb, std::stol(line.substr(6)));
            return false;
        });
        RunResult r = child.finish(std::chrono::seconds(120));
        r.peak_rss_mb = peak_kb / 1024;
        return r;
    }
    ScratchDir dir_;
    fs::path data_ = dir_ / "data";
};

struct Oversized {
    const char* file;
    std::string message;                    // the one line on stderr
};

void PrintTo(const Oversized& c, std::ostream* os) { CaseFields{os}("file", c.file)("message", c.message); }

class OversizedFile : public ReaderLimits, public ::testing::WithParamInterface<Oversized> {};

// A file under /proc claims 0 bytes and holds gigabytes: each reader stops at its bound.
TEST_P(OversizedFile, RefusedAtTheBoundWithOneLine) {
    const Oversized& c = GetParam();
    fs::remove(data_ / c.file);
    fs::create_symlink("/proc/self/pagemap", data_ / c.file);
    const RunResult r = capture();
    EXPECT_FALSE(r.hung) << describe(r);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(count_of(r.err, (data_ / c.file).string() + ": is larger than " + c.message), 1u) << describe(r);
    if (!kSanitized) {
        EXPECT_LT(r.peak_rss_mb, 256) << describe(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OversizedFile,
                         ::testing::Values(Oversized{"Efekty.dat", "64 MiB"},
                                           Oversized{"Napisy.dat", "4 MiB; no credits"},
                                           Oversized{"Aryx.s3m", "32 MiB; no music"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

struct HeavyCredits {
    const char* name;
    std::string (*bytes)();
};

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Credits files as large as the reader takes, each the worst of its kind.
const HeavyCredits kHeavyCredits[] = {
    // Every character from U+0080 on, once, in one centred line, as far as the bound allows.
    {"EveryCharacterOnce",
     [] {
         std::string s = "c ";
         for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
             if (c >= 0xD800 && c <= 0xDFFF) continue;
             const std::string one = utf8(c);
             if (s.size() + one.size() > TEfektKoniec::kMaxBytes) break;
             s += one;
         }
         return s;
     }},
    {"OnlyLineBreaks", [] { return std::string(TEfektKoniec::kMaxBytes, '\n'); }},
    {"OneCentredLine", [] { return "c " + std::string(TEfektKoniec::kMaxBytes - 2, 'W'); }},
};

// The file is made only when the test runs.
void PrintTo(const HeavyCredits& c, std::ostream* os) { *os << c.name; }

class HeavyCreditsFile : public ReaderLimits, public ::testing::WithParamInterface<HeavyCredits> {};

TEST_P(HeavyCreditsFile, ShowTakesLittleMoreMemoryThanTheFile) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
    const std::string bytes = GetParam().bytes();
    ASSERT_LE(bytes.size(), TEfektKoniec::kMaxBytes);
    write_file(data_ / "Napisy.dat", bytes);
    const RunResult r = capture();
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_EQ(r.err.find("Napisy.dat"), std::string::npos) << describe(r);
    EXPECT_LT(r.peak_rss_mb, 64 + static_cast<long>(bytes.size() >> 20)) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Files, HeavyCreditsFile, ::testing::ValuesIn(kHeavyCredits),
                         [](const auto& info) { return std::string(info.param.name); });

// Running out of memory while reading the timeline is its failure, never an abort. The program
// starts in far less address space than this; the timeline's table needs far more.
constexpr long kCheckMemoryCapMb = 128;

TEST_F(ReaderLimits, MemoryRunningOutWhileCheckingIsAFailedRead) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than any cap here";
    std::string timeline;
    for (int i = 0; i < 6'000'000; ++i) timeline += "0 1 0\n";
    write_file(data_ / "Efekty.dat", timeline);
    Child child({"--check", "--data", data_.string()}, kHeadless, dir_.path(), kCheckMemoryCapMb);
    ASSERT_TRUE(child.spawned());
    const RunResult r = child.finish();
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_NE(r.err.find("Efekty.dat: is too large for the memory left"), std::string::npos) << describe(r);
}

// A file of nothing but bad lines, as large as the reader takes: the check lists a bounded
// number of them and counts the rest, in memory near the file's own size.
TEST_F(ReaderLimits, CheckOfMillionsOfBadLinesListsABoundedNumber) {
    const std::string line = "x 0 0\n";
    std::string timeline;
    timeline.reserve(kTimelineMaxBytes);
    while (timeline.size() + line.size() <= kTimelineMaxBytes) timeline += line;
    write_file(data_ / "Efekty.dat", timeline);
    const std::size_t lines = timeline.size() / line.size();
    timeline = std::string();
    Child child({"--check", "--data", data_.string()}, kHeadless, dir_.path());
    ASSERT_TRUE(child.spawned());
    const RunResult r = finish_with_peak(child);
    EXPECT_EQ(r.exit_code, 1) << describe(r).substr(0, 2000);
    // The box's text, the listed lines, the count of the rest, and the warning of no end cue.
    EXPECT_EQ(count_of(r.err, "\n"), 1 + kListedTimelineErrors + 1 + 1) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("Efekty.dat: " + std::to_string(lines - kListedTimelineErrors) + " more bad lines not listed\n"),
              std::string::npos)
        << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    if (!kSanitized) {
        EXPECT_LT(r.peak_rss_mb, 200) << describe(r).substr(0, 2000);
    }
}

// A report nobody received is a failure, as with the standard tools.
TEST_F(ReaderLimits, OutputThatCannotBeWrittenFails) {
    const std::vector<std::vector<std::string>> commands = {
        {"--check", "--data", data_.string()}, {"--help"}, {"--version"}};
    for (const auto& args : commands) {
        // The child's stdout is the full device; the link is gone before the output is read back.
        const fs::path out = dir_ / "child_out.txt";
        fs::remove(out);
        fs::create_symlink("/dev/full", out);
        Child child(args, kHeadless, dir_.path());
        fs::remove(out);
        ASSERT_TRUE(child.spawned());
        const RunResult r = child.finish();
        EXPECT_EQ(r.exit_code, 1) << args[0] << ": " << describe(r);
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"), std::string::npos)
            << args[0] << ": " << describe(r);
    }
}

}  // namespace
