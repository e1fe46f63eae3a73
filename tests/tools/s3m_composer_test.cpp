/*
 * Checks the built S3M module and the command-line tool that writes it. A fixture reads the module
 * into memory before each test, and the tests look at it as raw bytes by offset, as decoded
 * pattern cells, and as the sound and duration that libopenmpt and the xmp player give for it.
 * Other tests run the composer through the shell and hold its files and text lists against that
 * same module, so tool and module must come from one build. Temporary files are read into memory
 * and their directory is removed before the contents are compared.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// TOLVIK_BIN_DIR has to be a string literal set by the build, because both paths are formed by
// joining literals.
const std::string kModulePath = TOLVIK_BIN_DIR "/Aryx.s3m";
const std::string kComposerPath = TOLVIK_BIN_DIR "/../tools/s3m_composer";

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size or compare with bytes known to exist.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns standard output only and drops the exit status. Commands whose errors matter add 2>&1,
// and those whose status matters echo "exit=$?" into the text.
std::string run_and_capture(const std::string& command) {
    std::string out;
    // The deleter closes the pipe on each way out; unique_ptr does not call it for a null pointer,
    // so a failed popen never reaches pclose.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

// The module as read back from its bytes, with the format rules checked on the way.
class S3mComposer : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. 0x60 is the size of the fixed header,
    // which the accessors below read without asking again.
    void SetUp() override {
        file = read_bytes(kModulePath);
        ASSERT_GT(file.size(), 0x60u) << kModulePath;
    }
    // Low byte first: 20 13 reads as 0x1320. at() throws past the end, so a bad offset fails the
    // test instead of reading stray memory.
    std::uint32_t u16(std::size_t at) const { return file.at(at) | file.at(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    // Not bounds-checked, unlike u16: at + n must lie within the file.
    std::string text(std::size_t at, std::size_t n) const {
        return std::string(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::size_t orders() const { return u16(0x20); }
    std::size_t instruments() const { return u16(0x22); }
    std::size_t patterns() const { return u16(0x24); }
    // Behind the header come one byte per order, then two bytes per instrument, then two per
    // pattern. Pointers count units of 16 bytes, so 0x0012 means offset 0x120. With 40 orders and
    // 8 instruments the pattern pointers start at 96 + 40 + 16 = 152.
    std::size_t instrument_at(std::size_t i) const { return 16 * u16(0x60 + orders() + 2 * i); }
    std::size_t pattern_at(std::size_t p) const { return 16 * u16(0x60 + orders() + 2 * instruments() + 2 * p); }
    std::vector<std::uint8_t> file;
};

// One cell of a packed pattern, as read back.
struct Event {
    std::size_t pattern;
    int row, channel;
    // The note is the raw byte, octave in the high four bits and semitone in the low four. Effect
    // letters count from A = 1, which leaves command 0 free for "none".
    int note = -1, volume = -1, command = 0, info = 0;  // -1 = not written
};

// Every written cell of a module, pattern by pattern, row by row.
std::vector<Event> events_of(const std::vector<std::uint8_t>& f) {
    // Takes the bytes as an argument instead of using the fixture's, so that modules written by
    // the tests can be decoded too.
    const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(f.at(at) | f.at(at + 1) << 8); };
    const std::size_t orders = u16(0x20), instruments = u16(0x22), patterns = u16(0x24);
    std::vector<Event> events;
    for (std::size_t p = 0; p < patterns; ++p) {
        std::size_t at = 16 * u16(0x60 + orders + 2 * instruments + 2 * p);
        // The length word counts its own two bytes: the block ends at its start plus the length,
        // and the cells begin two bytes in.
        const std::size_t end = at + u16(at);
        int row = 0;
        for (at += 2; at < end;) {
            // Zero ends the row. Otherwise the low five bits are the channel and the top three say
            // what follows: 0xAF is channel 15 with note and instrument (0x20) and a command
            // (0x80) but no volume, so four more bytes belong to it.
            const std::uint8_t what = f.at(at++);
            if (what == 0) {
                ++row;
                continue;
            }
            Event e{p, row, what & 0x1F};
            if (what & 0x20) {
                // The instrument byte after the note is stepped over and not kept, so comparing
                // events does not compare instruments.
                e.note = f.at(at);
                at += 2;
            }
            if (what & 0x40) e.volume = f.at(at++);
            if (what & 0x80) {
                e.command = f.at(at);
                e.info = f.at(at + 1);
                at += 2;
            }
            events.push_back(e);
        }
    }
    return events;
}

constexpr int kEffectD = 'D' - 'A' + 1;
constexpr int kControlChannel = 15;
const std::set<int> kPadChannels = {4, 5, 6, 7, 8, 9};  // three voices and their chorus twins

}  // namespace

TEST_F(S3mComposer, LoadsInLibopenmptAsALongEnoughS3m) {
    // The constructor throws on data it cannot load, which gtest reports as a failure.
    openmpt::module module(file);
    EXPECT_EQ(module.get_metadata("type"), "s3m");
    EXPECT_GE(module.get_duration_seconds(), 141.0);
    EXPECT_LT(module.get_duration_seconds(), 150.0);
    EXPECT_GE(module.get_num_channels(), 6);
    EXPECT_EQ(module.get_num_subsongs(), 1);
    EXPECT_EQ(module.get_num_samples(), static_cast<std::int32_t>(instruments()));
}

TEST_F(S3mComposer, HeaderAndBlocksFollowTheFormat) {
    EXPECT_EQ(file[0x1C], 0x1A);
    EXPECT_EQ(file[0x1D], 16) << "ST3 module";
    EXPECT_EQ(u16(0x28), 0x1320u);
    EXPECT_EQ(u16(0x2A), 2u) << "unsigned samples";
    EXPECT_EQ(text(0x2C, 4), "SCRM");
    // The even length may need one more 255 at the end, which the order loop below accepts.
    EXPECT_EQ(orders() % 2, 0u);

    int used_channels = 0;
    for (std::size_t ch = 0; ch < 32; ++ch) {
        const std::uint8_t setting = file[0x40 + ch];
        // 0 to 15 are the sample channels and 255 an unused one; the values between, such as those
        // of AdLib channels, are refused.
        EXPECT_TRUE(setting < 16 || setting == 255) << "channel " << ch;
        used_channels += setting < 16;
    }
    EXPECT_GE(used_channels, 6);

    // Orders: pattern numbers, then the end marker and nothing but end markers (no second song).
    bool ended = false;
    // Orders 0, 1, 2, 255, 255 pass. 0, 255, 1 fails at its third entry, and so does 254, the skip
    // marker, because it is no pattern number.
    for (std::size_t i = 0; i < orders(); ++i) {
        const std::uint8_t o = file[0x60 + i];
        if (ended) {
            EXPECT_EQ(o, 255) << "order " << i;
        }
        ended = ended || o == 255;
        if (!ended) {
            EXPECT_LT(o, patterns()) << "order " << i;
        }
    }
    EXPECT_TRUE(ended);

    for (std::size_t i = 0; i < instruments(); ++i) {
        const std::size_t h = instrument_at(i);
        // Fatal, because the reads from this 0x50-byte header use plain indexing.
        ASSERT_LE(h + 0x50, file.size());
        EXPECT_EQ(file[h], 1) << "PCM sample " << i;
        EXPECT_EQ(text(h + 0x4C, 4), "SCRS") << "sample " << i;
        // The data pointer has 24 bits, its high byte stored apart and ahead of the low word,
        // again in units of 16 bytes. A high byte of 1 already means 0x100000, so it breaks the 1
        // MiB limit below.
        const std::size_t data = 16 * (static_cast<std::size_t>(file[h + 0x0D]) << 16 | u16(h + 0x0E));
        const std::uint32_t length = u32(h + 0x10);
        const std::uint8_t flags = file[h + 0x1F];
        EXPECT_EQ(flags & 2, 0) << "no stereo samples";
        // The length counts samples, not bytes: 1000 samples take 2000 bytes when flag 4 marks
        // them as 16-bit.
        const std::size_t bytes = length * ((flags & 4) ? 2u : 1u);
        EXPECT_GT(length, 0u);
        EXPECT_LE(data + bytes, 0x100000u) << "sample " << i << " must lie below 1 MiB for libxmp";
        EXPECT_LE(data + bytes, file.size());
        if (flags & 1) {
            // The loop end is exclusive, so it may equal the length, while an empty loop is
            // refused.
            EXPECT_LT(u32(h + 0x14), u32(h + 0x18));
            EXPECT_LE(u32(h + 0x18), length);
        }
        EXPECT_LE(file[h + 0x1C], 64);
        EXPECT_GE(u32(h + 0x20), 1024u);
        EXPECT_LE(u32(h + 0x20), 65535u);
    }
}

// Walks the packed bytes itself instead of using events_of, which keeps neither the number of row
// ends nor the point where the last cell stopped.
TEST_F(S3mComposer, PatternsHave64RowsAndExplicitEffectParameters) {
    for (std::size_t p = 0; p < patterns(); ++p) {
        std::size_t at = pattern_at(p);
        // A zero pointer would make the walk, here and in events_of, decode the file header as
        // cells.
        ASSERT_GT(at, 0u);
        const std::size_t end = at + u16(at);
        ASSERT_LE(end, file.size());
        at += 2;
        int rows = 0;
        while (at < end) {
            const std::uint8_t what = file[at++];
            if (what == 0) {
                ++rows;
                continue;
            }
            if (what & 0x20) at += 2;
            if (what & 0x40) {
                EXPECT_LE(file.at(at++), 64) << "pattern " << p << " row " << rows;
            }
            if (what & 0x80) {
                const std::uint8_t command = file.at(at), info = file.at(at + 1);
                at += 2;
                EXPECT_GE(command, 1);
                EXPECT_LE(command, 22) << "ST3 effects are A..V";
                // ST3 shares effect memory between letters, so 00 would repeat another effect's value.
                if (command != 'C' - 'A' + 1) {
                    // C is exempt because it is the pattern break, where 00 is a real target: row
                    // 0 of the next pattern.
                    EXPECT_NE(info, 0) << "pattern " << p << " row " << rows;
                }
            }
        }
        // A wrong length word that cuts a cell in two leaves the position beyond the end.
        EXPECT_EQ(at, end);
        EXPECT_EQ(rows, 64) << "pattern " << p;
    }
}

TEST_F(S3mComposer, MixStaysBelowFullScale) {
    openmpt::module module(file);
    std::vector<float> buffer(2 * 4096);
    double peak = 0.0, energy = 0.0;
    std::size_t frames = 0;
    // n counts stereo frames, so each round fills 2 * n floats; a return of 0 is the end of the
    // song.
    for (std::size_t n; (n = module.read_interleaved_stereo(44100, 4096, buffer.data())) > 0; frames += n)
        for (std::size_t i = 0; i < 2 * n; ++i) {
            peak = std::max(peak, static_cast<double>(std::fabs(buffer[i])));
            energy += static_cast<double>(buffer[i]) * buffer[i];
        }
    // Makes sure the song was rendered to its full length before its levels are judged.
    ASSERT_GT(frames, 141u * 44100u);
    // The energy sums both channels, hence twice the frames. It is a mean of squares, so the
    // factor is 10, against 20 for the peak: an RMS of 0.15 gives 0.0225, or -16.5 dB, inside the
    // window.
    const double rms_db = 10.0 * std::log10(energy / (2.0 * static_cast<double>(frames)));
    EXPECT_LT(20.0 * std::log10(peak), -1.0) << "peak in dBFS";
    EXPECT_GT(rms_db, -22.0);
    EXPECT_LT(rms_db, -12.0);
}

TEST_F(S3mComposer, LoadsInLibxmp) {
    // The player is optional on the machine, so its absence skips the test instead of failing it.
    if (std::system("command -v xmp >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmp is not installed";
    const std::string info = run_and_capture("xmp --load-only '" + kModulePath + "' 2>&1");
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find("Module type  : Scream Tracker 3"), std::string::npos) << info;
    std::smatch m;
    // The match points into info, which must outlive it unchanged. The check is fatal because stoi
    // throws on an empty group.
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Channels\s*:\s*(\d+))"))) << info;
    EXPECT_GE(std::stoi(m[1]), 6);
    // "2min21s" gives 2 * 60 + 21 = 141, the least that passes.
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Duration\s*:\s*(\d+)min(\d+)s)"))) << info;
    EXPECT_GE(std::stoi(m[1]) * 60 + std::stoi(m[2]), 141);
}

TEST_F(S3mComposer, WritesTheSameBytesEveryRun) {
    // The process id keeps test programs running side by side out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tolvik_composer_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path a = dir / "a.s3m", b = dir / "b.s3m";
    ASSERT_EQ(std::system(("'" + kComposerPath + "' '" + a.string() + "'").c_str()), 0);
    ASSERT_EQ(std::system(("'" + kComposerPath + "' '" + b.string() + "'").c_str()), 0);
    const auto first = read_bytes(a), second = read_bytes(b);
    fs::remove_all(dir);
    // Two missing files would also compare equal, both empty; the next check rules that out, since
    // the fixture has made sure the module is not.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, file) << "the built module is the composer's output";
}

TEST(S3mComposerCommand, UnwritablePathFailsWithAMessage) {
    // A plain TEST, since it needs the tool but not the module. The shell's $? still holds the
    // composer's status when echo runs.
    const std::string out =
        run_and_capture("'" + kComposerPath + "' /nonexistent/tolvik/Aryx.s3m 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("cannot create /nonexistent/tolvik/Aryx.s3m"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
}

// The section map is what tests/tools/song_figures.sh finds the breakdown and the peak by: it must
// describe the module as written, one section per order, end to end.
TEST_F(S3mComposer, SectionMapMatchesTheModule) {
    const std::string map = run_and_capture("'" + kComposerPath + "' --sections");
    std::istringstream lines(map);
    double start = 0, end = 0, previous_end = 0;
    std::string role, name;
    std::size_t sections = 0;
    std::map<std::string, int> roles;
    for (std::string line; std::getline(lines, line); ++sections) {
        std::istringstream fields(line);
        ASSERT_TRUE(fields >> start >> end >> role) << line;
        // previous_end starts at 0, so the first section has to start there, and each later one
        // where the line before it ended.
        EXPECT_NEAR(start, previous_end, 1e-9) << line;
        EXPECT_GT(end, start) << line;
        ++roles[role];
        previous_end = end;
    }
    // Counts orders up to the first end marker, not patterns, so a pattern played twice counts
    // twice.
    std::size_t played_orders = 0;
    while (played_orders < orders() && file[0x60 + played_orders] != 255) ++played_orders;
    EXPECT_EQ(sections, played_orders);
    // operator[] adds a missing role with count 0, so its absence shows as a failed comparison.
    EXPECT_EQ(roles["breakdown"], 1) << map;
    EXPECT_GE(roles["peak"], 1) << map;
    EXPECT_GE(roles["theme"], 1) << map << "the peak's lift is measured against the first theme";
    openmpt::module module(file);
    EXPECT_NEAR(previous_end, module.get_duration_seconds(), 0.01);
}

// The figures meter channels played alone: such a module keeps the named channels' cells as they are
// in the song, nothing of the others, and the song's end (on the control channel), so it lasts as long.
TEST_F(S3mComposer, OnlyKeepsTheNamedChannelsAndTheSongsLength) {
    const fs::path dir = fs::temp_directory_path() / ("tolvik_only_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path only = dir / "only.s3m";
    ASSERT_EQ(std::system(("'" + kComposerPath + "' --only lead,echo '" + only.string() + "'").c_str()), 0);
    const auto alone = read_bytes(only);
    // One known and one unknown name: the whole request must be refused and no file left, not a
    // module with just the lead.
    const std::string bad = run_and_capture("'" + kComposerPath + "' --only lead,drums '" + (dir / "bad.s3m").string() +
                                            "' 2>&1; echo \"exit=$?\"");
    // Has to be asked before the directory is removed, or it would be false whatever the tool did.
    const bool bad_written = fs::exists(dir / "bad.s3m");
    fs::remove_all(dir);

    // Lead is channel 10 and echo 11, as in the table of the note list test; the control channel
    // stays though nobody named it.
    const std::set<int> kept = {10, 11, kControlChannel};
    std::vector<Event> expected;
    for (const Event& e : events_of(file))
        if (kept.count(e.channel)) expected.push_back(e);
    const std::vector<Event> got = events_of(alone);
    // Fatal, because the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::tie(got[i].pattern, got[i].row, got[i].channel, got[i].note, got[i].volume, got[i].command,
                           got[i].info),
                  std::tie(expected[i].pattern, expected[i].row, expected[i].channel, expected[i].note,
                           expected[i].volume, expected[i].command, expected[i].info))
            << "event " << i;
    }
    EXPECT_NEAR(openmpt::module(alone).get_duration_seconds(), openmpt::module(file).get_duration_seconds(), 1e-9);

    EXPECT_NE(bad.find("no channel named 'drums'"), std::string::npos) << bad;
    EXPECT_NE(bad.find("exit=1"), std::string::npos) << bad;
    EXPECT_FALSE(bad_written);
}

// The melodic figures are read from this list: it must be the module's notes, each at its place.
TEST_F(S3mComposer, NoteListIsTheModulesNotes) {
    std::istringstream lines(run_and_capture("'" + kComposerPath + "' --notes"));
    std::string first;
    std::getline(lines, first);
    // The first line gives at least two signed steps: "hook +3 -2" matches, "hook +3" and "hook 3
    // 2" do not. It is taken off here so that the loop sees note lines only.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(hook( [+-]\d+){2,})"))) << first;

    // Notes on these channels are compared one by one; those on other channels count only towards
    // the total.
    static const std::map<std::string, int> kChannel = {{"bass", 3}, {"pad1", 4}, {"lead", 10}, {"echo", 11},
                                                        {"bell", 12}, {"arp", 13}};
    std::map<std::pair<int, int>, int> listed;  // (song row, channel) -> midi, for the channels above
    std::size_t lines_read = 0;
    for (std::string line; std::getline(lines, line); ++lines_read) {
        std::istringstream fields(line);
        double time = 0;
        int bar = 0, row = 0, midi = 0, top = 0;
        std::string channel;
        ASSERT_TRUE(fields >> time >> bar >> row >> channel >> midi >> top) << line;
        // Sixteen rows a bar at 0.12 s a row, bars counted from 0: bar 2, row 4 is row 36, at 4.32
        // s.
        EXPECT_NEAR(time, (bar * 16 + row) * 0.12, 1e-6) << line;
        EXPECT_GE(top, midi) << line;
        if (kChannel.count(channel)) listed[{bar * 16 + row, kChannel.at(channel)}] = midi;
    }
    std::map<std::pair<int, int>, int> in_module;
    std::size_t notes = 0;
    for (const Event& e : events_of(file)) {
        // 254 is a note cut and 255 an empty note, neither of them a pitch.
        if (e.note < 0 || e.note >= 254) continue;
        ++notes;
        // Holds as long as the orders play the patterns once each in rising number: pattern 3, row
        // 5 is song row 197, which the list calls bar 12, row 5.
        const int song_row = static_cast<int>(e.pattern) * 64 + e.row;  // every pattern but the last is whole
        // The note byte 0x45 is octave 4, semitone 5, and becomes MIDI (4 + 1) * 12 + 5 = 65.
        if (std::any_of(kChannel.begin(), kChannel.end(), [&](const auto& c) { return c.second == e.channel; }))
            in_module[{song_row, e.channel}] = ((e.note >> 4) + 1) * 12 + (e.note & 0x0F);
    }
    EXPECT_EQ(lines_read, notes);
    EXPECT_EQ(listed, in_module);
}

// The song ends on its chord: the last pattern's chord fades with per-tick volume slides and no steps in
// the volume column, and nothing sounds in the 20 ms before the show stops the music at 141.0 s.
TEST_F(S3mComposer, EndsOnTheChordFadingBySlidesToSilence) {
    const std::size_t last = patterns() - 1;
    std::map<int, int> slides;
    for (const Event& e : events_of(file)) {
        if (e.pattern != last || !kPadChannels.count(e.channel)) continue;
        // Row 0 strikes the chord and may set volumes; from then on only slides may change it.
        if (e.row > 0) {
            EXPECT_EQ(e.volume, -1) << "a volume step on channel " << e.channel << " row " << e.row;
            EXPECT_EQ(e.note, -1) << "channel " << e.channel << " row " << e.row;
        }
        if (e.command == kEffectD) {
            EXPECT_EQ(e.info, 0x01) << "a slide down by one step a tick";
            ++slides[e.channel];
        }
    }
    // An entry appears only when a channel has a slide, so equal sizes mean that each pad channel
    // fades.
    EXPECT_EQ(slides.size(), kPadChannels.size());

    openmpt::module module(file);
    // Dither adds noise of its own, which would blur a measurement this close to silence.
    module.ctl_set_integer("dither", 0);
    constexpr std::size_t kRate = 44100;
    // Frame 6,218,100 is the stop and the window 882 frames, so the quiet stretch begins at frame
    // 6,217,218.
    const std::size_t stop = 141 * kRate, window = kRate / 50;  // the 20 ms before 141.0 s
    std::vector<std::int16_t> buffer(2 * 4096);
    std::size_t frame = 0;
    int before = 0, last_20ms = 0;
    for (std::size_t n; (n = module.read_interleaved_stereo(kRate, 4096, buffer.data())) > 0; frame += n)
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const std::size_t at = frame + i / 2;
            const int v = std::abs(static_cast<int>(buffer[i]));
            // The offsets are added to the frame instead of taken from the stop, which keeps the
            // unsigned arithmetic from wrapping below zero. This stretch runs from 139.0 s up to
            // the last window.
            if (at + 2 * kRate >= stop && at + window < stop) before = std::max(before, v);
            // Has no upper bound: whatever the module plays after 141.0 s must be as quiet.
            if (at + window >= stop) last_20ms = std::max(last_20ms, v);
        }
    EXPECT_GT(before, 33) << "the chord still sounds two seconds before the end";  // -60 dBFS
    // 32 of 32768 is -60.2 dBFS, the largest sample value under the limit.
    EXPECT_LE(last_20ms, 32) << "louder than -60 dBFS in the last 20 ms";
}
