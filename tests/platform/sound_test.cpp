/*
 * Tests the music calls at three levels. A recording backend shows that the FSOUND and FMUSIC
 * functions pass arguments and results through; the device and offline backends then share one set
 * of tests on handles, bad files and size; last, each is tested for its own behaviour. The
 * installed backend is one for the whole process, so the fixture puts the default back. The device
 * backend needs a successful init before a song can load, while the offline one renders as
 * advance_to moves its clock. Songs come from a real module or a tiny one built byte by byte.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "case_print.h"
#include "sound.h"

namespace {

namespace fs = std::filesystem;

const std::string kModulePath = TOLVIK_BIN_DIR "/Aryx.s3m";

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores the low 16 bits of v, low byte first: 0x1320 becomes 0x20, 0x13. Nothing grows the
// vector, so at + 1 must already be inside it.
void put16(std::vector<std::uint8_t>& f, std::size_t at, unsigned v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A one-channel S3M: a full-volume square note at row 0 that ends the song after `rows` rows of 0.12 s.
std::vector<std::uint8_t> tiny_module(int rows) {
    // The fixed part: header up to 0x60, order list at 0x60, block pointers at 0x62 and 0x64,
    // instrument header at 0x70. The pattern is appended at 0xC0 and the sample data after it, so
    // changing this size moves both.
    std::vector<std::uint8_t> f(0xC0, 0);
    std::copy_n("tiny", 4, f.begin());
    f[0x1C] = 0x1A;
    f[0x1D] = 16;
    put16(f, 0x20, 2);  // orders 0, end
    put16(f, 0x22, 1);
    put16(f, 0x24, 1);
    put16(f, 0x28, 0x1320);
    put16(f, 0x2A, 2);
    std::copy_n("SCRM", 4, f.begin() + 0x2C);
    f[0x30] = 64;
    // 6 ticks a row at tempo 125, where a tick is 2.5 / 125 = 0.02 s, make the 0.12 s per row that
    // the tests count on.
    f[0x31] = 6;
    f[0x32] = 125;
    f[0x33] = 0xB0;
    std::fill(f.begin() + 0x40, f.begin() + 0x60, 255);
    f[0x40] = 0;        // channel 0 on L1
    f[0x60] = 0;
    f[0x61] = 255;
    // Pointers count units of 16 bytes: 0x70 is stored as 7 and 0xC0 as 12. A block that does not
    // start on a multiple of 16 cannot be addressed.
    put16(f, 0x62, 0x70 / 16);
    put16(f, 0x64, 0xC0 / 16);
    // Pattern: row 0 plays C-4 with sample 1 at volume 64; the last row breaks to the end.
    std::vector<std::uint8_t> pattern = {0, 0, 0x60, 0x40, 1, 64};
    // A pattern has 64 rows whatever the song's length, and a 0 byte closes each one. The break
    // goes in before the closing byte of row rows - 1, so rows must be 1 to 64; outside that range
    // no break is written and the whole pattern plays.
    for (int row = 0; row < 64; ++row) {
        if (row == rows - 1) pattern.insert(pattern.end(), {0x80, 3, 0});
        pattern.push_back(0);
    }
    // Overwrites the two placeholder bytes with the length, which counts them too: 6 + 64 + 3 = 73
    // for rows from 1 to 64.
    put16(pattern, 0, static_cast<unsigned>(pattern.size()));
    f.insert(f.end(), pattern.begin(), pattern.end());
    // Rounds up so that the sample gets an addressable start: 0xC0 + 73 = 265 becomes 272, stored
    // below as 17.
    f.resize((f.size() + 15) / 16 * 16, 0);
    const std::size_t data = f.size();
    for (int i = 0; i < 32; ++i) f.push_back(i < 16 ? 0xE0 : 0x20);  // unsigned 8-bit square
    // Instrument header: looped PCM of 32 frames at 8363 Hz.
    const std::size_t h = 0x70;
    f[h] = 1;
    put16(f, h + 0x0E, static_cast<unsigned>(data / 16));
    // Length and loop end are both 32 and the loop start stays 0, so the whole sample repeats.
    // Played once it would last under 4 ms at 8363 Hz, and the checks for sound later in a song
    // would find silence.
    put16(f, h + 0x10, 32);
    put16(f, h + 0x18, 32);
    f[h + 0x1C] = 64;
    f[h + 0x1F] = 1;
    put16(f, h + 0x20, 8363);
    std::copy_n("SCRS", 4, f.begin() + h + 0x4C);
    return f;
}

// A file in the temporary directory, removed with the object.
struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& name)
        : path(fs::temp_directory_path() / ("tolvik_sound_" + std::to_string(getpid()) + "_" + name)) {}
    TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) : TempFile(name) { write_bytes(path, bytes); }
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// Restores the default backend after each test that installs one.
class SoundTest : public ::testing::Test {
protected:
    // The tests install the address of a local object, which must not stay installed once the test
    // is over.
    void TearDown() override { set_sound_backend(nullptr); }
};

// ------------------------------------------------------------------------------------------------
// The calls reach the backend in order

class RecordingBackend : public SoundBackend {
public:
    std::vector<std::string> calls;
    // The object's own address serves as a handle that is not null and is only compared, never
    // dereferenced.
    FMUSIC_MODULE* handle = reinterpret_cast<FMUSIC_MODULE*>(this);
    signed char set_output(int t) override { return log("set_output " + std::to_string(t), 1); }
    signed char set_driver(int d) override { return log("set_driver " + std::to_string(d), 1); }
    signed char init(int rate, int channels, unsigned flags) override {
        return log("init " + std::to_string(rate) + " " + std::to_string(channels) + " " + std::to_string(flags), 1);
    }
    FMUSIC_MODULE* load_song(const char* path) override {
        calls.push_back(std::string("load ") + path);
        return handle;
    }
    signed char play_song(FMUSIC_MODULE* m) override { return log("play " + name(m), 1); }
    // -128 has just the top bit of its eight set. A wrapper that turned the result into 0 or 1
    // would be noticed.
    signed char is_playing(FMUSIC_MODULE* m) override { return log("is_playing " + name(m), -128); }
    signed char stop_song(FMUSIC_MODULE* m) override { return log("stop " + name(m), 1); }
    signed char free_song(FMUSIC_MODULE* m) override { return log("free " + name(m), 1); }
    void close() override { calls.push_back("close"); }
private:
    signed char log(const std::string& call, signed char result) {
        calls.push_back(call);
        return result;
    }
    std::string name(FMUSIC_MODULE* m) const { return m == handle ? "song" : m ? "other" : "null"; }
};

}  // namespace

TEST_F(SoundTest, CallsReachTheBackendInOrderWithTheirArguments) {
    RecordingBackend backend;
    set_sound_backend(&backend);
    FSOUND_SetOutput(1);
    FSOUND_SetDriver(0);
    FSOUND_Init(44100, 16, 0);
    FMUSIC_MODULE* song = FMUSIC_LoadSong("/data/Aryx.s3m");
    FMUSIC_PlaySong(song);
    const signed char playing = FMUSIC_IsPlaying(song);
    FMUSIC_StopSong(song);
    // Null is passed on as well: the log must show free null, so the wrapper may not drop the call
    // itself.
    FMUSIC_FreeSong(nullptr);
    FSOUND_Close();
    EXPECT_EQ(song, backend.handle);
    EXPECT_EQ(playing, -128);  // passed through whole, so the caller can test its low 8 bits
    const std::vector<std::string> expected = {"set_output 1", "set_driver 0", "init 44100 16 0", "load /data/Aryx.s3m",
                                               "play song",    "is_playing song", "stop song",   "free null",
                                               "close"};
    EXPECT_EQ(backend.calls, expected);
}

TEST_F(SoundTest, NullRestoresTheDefaultBackend) {
    RecordingBackend backend;
    set_sound_backend(&backend);
    EXPECT_EQ(&sound_backend(), &backend);
    set_sound_backend(nullptr);
    EXPECT_NE(&sound_backend(), &backend);
    EXPECT_EQ(&sound_backend(), &sound_backend());
}

// ------------------------------------------------------------------------------------------------
// Both real backends: handles they did not hand out, and files that are not playable modules

namespace {

struct BackendKind {
    const char* name;
    std::function<std::unique_ptr<SoundBackend>()> make;
};
void PrintTo(const BackendKind& kind, std::ostream* os) { *os << kind.name; }
const BackendKind kBackends[] = {
    {"Sdl", [] { return make_device_sound_backend(); }},
    {"Offline", []() -> std::unique_ptr<SoundBackend> { return make_offline_sound_backend(); }},
};

class SoundBackends : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        backend = GetParam().make();
        ASSERT_EQ(backend->set_output(1), 1);
        ASSERT_EQ(backend->set_driver(0), 1);
        ASSERT_EQ(backend->init(44100, 16, 0), 1) << "the dummy audio driver should open";
    }
    void TearDown() override { backend->close(); }
    std::unique_ptr<SoundBackend> backend;
};

std::string backend_name(const ::testing::TestParamInfo<BackendKind>& info) { return info.param.name; }

}  // namespace

TEST_P(SoundBackends, NullAndForeignHandlesDoNothing) {
    // The address of an int is a handle neither backend gave out. They have to recognise a handle
    // before following it; the check at the end shows that nothing was written through this one.
    int not_a_song = 0;
    for (FMUSIC_MODULE* handle : {static_cast<FMUSIC_MODULE*>(nullptr), reinterpret_cast<FMUSIC_MODULE*>(&not_a_song)}) {
        EXPECT_EQ(backend->play_song(handle), 0);
        EXPECT_EQ(backend->is_playing(handle), 0);
        EXPECT_EQ(backend->stop_song(handle), 0);
        EXPECT_EQ(backend->free_song(handle), 0);
    }
    EXPECT_EQ(not_a_song, 0);
}

TEST_P(SoundBackends, PlaysStopsAndPlaysAgain) {
    FMUSIC_MODULE* song = backend->load_song(kModulePath.c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(backend->is_playing(song), 0);
    EXPECT_EQ(backend->play_song(song), 1);
    EXPECT_NE(backend->is_playing(song), 0);
    EXPECT_EQ(backend->stop_song(song), 1);
    EXPECT_EQ(backend->is_playing(song), 0);
    EXPECT_EQ(backend->play_song(song), 1);
    EXPECT_NE(backend->is_playing(song), 0);
    EXPECT_EQ(backend->free_song(song), 1);
    EXPECT_EQ(backend->is_playing(song), 0);  // a freed handle is no longer known
    EXPECT_EQ(backend->free_song(song), 0);
}

TEST_P(SoundBackends, UnplayableFilesGiveNull) {
    const std::vector<std::uint8_t> module = read_bytes(kModulePath);
    // Proves the file was found, and that the cuts below at fixed offsets, up to 0x1000, lie
    // inside it.
    ASSERT_GT(module.size(), 100000u);
    std::mt19937 random(20240601);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> noise_with_signature = noise;
    // With the signature in place the noise passes a plain signature check, so it has to be turned
    // down by what follows.
    std::copy_n("SCRM", 4, noise_with_signature.begin() + 0x2C);

    // The cuts fall ever later, so that different parts of the loading meet the end of the file.
    // One missing byte is enough for a refusal: a song is not loaded with part of its data.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"empty", {}},
        {"random", noise},
        {"random_scrm", noise_with_signature},
        {"cut_in_header", {module.begin(), module.begin() + 0x40}},
        {"cut_in_paras", {module.begin(), module.begin() + 0x80}},
        {"cut_in_instruments", {module.begin(), module.begin() + 0x200}},
        {"cut_in_patterns", {module.begin(), module.begin() + 0x1000}},
        {"cut_in_samples", {module.begin(), module.begin() + static_cast<std::ptrdiff_t>(module.size() / 2)}},
        {"last_byte_missing", {module.begin(), module.end() - 1}},
    };
    EXPECT_EQ(backend->load_song("/nonexistent/tolvik/Aryx.s3m"), nullptr);
    EXPECT_EQ(backend->load_song(fs::temp_directory_path().c_str()), nullptr) << "a directory";
    EXPECT_EQ(backend->load_song(nullptr), nullptr);
    for (const auto& [name, bytes] : files) {
        TempFile file(name + ".s3m", bytes);
        EXPECT_EQ(backend->load_song(file.path.c_str()), nullptr) << name;
    }
    TempFile whole("whole.s3m", module);
    EXPECT_NE(backend->load_song(whole.path.c_str()), nullptr) << "the same file uncut loads";
}

// The loader reads at most its bound: the same song padded past it is refused unread, with one line.
TEST_P(SoundBackends, ModuleOverTheBoundIsRefused) {
    const std::vector<std::uint8_t> module = read_bytes(kModulePath);
    for (const std::size_t size : {kModuleMaxBytes, kModuleMaxBytes + 1}) {
        TempFile padded("padded.s3m", module);
        fs::resize_file(padded.path, size);   // zeros after the song's own blocks
        ::testing::internal::CaptureStderr();
        FMUSIC_MODULE* song = backend->load_song(padded.path.c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (size == kModuleMaxBytes) {
            EXPECT_NE(song, nullptr) << "a file at the bound is read";
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(song, nullptr);
            EXPECT_EQ(err, "tolvik_demo: " + padded.path.string() + ": is larger than 32 MiB; no music\n");
        }
        backend->free_song(song);
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundBackends, ::testing::ValuesIn(kBackends), backend_name);

// ------------------------------------------------------------------------------------------------
// The SDL device

TEST(SdlSound, WithoutADeviceTheShowRunsSilently) {
    auto backend = make_device_sound_backend();
    EXPECT_EQ(backend->init(0, 16, 0), 0);  // no device opens at a mix rate of 0
    // The file itself is good; it gives null because no device is open. The calls below show that
    // a caller may carry that null on without checking it.
    FMUSIC_MODULE* song = backend->load_song(kModulePath.c_str());
    EXPECT_EQ(song, nullptr);
    EXPECT_EQ(backend->play_song(song), 0);
    EXPECT_EQ(backend->is_playing(song), 0);
    EXPECT_EQ(backend->free_song(song), 0);
    backend->close();
}

TEST(SdlSound, WithoutAnAudioDriverTheShowRunsSilently) {
    // With audio already up, the check at the end that nothing is open would fail for a reason
    // unrelated to this backend.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "audio already open in this process";
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "tolvik-no-such-driver", 1);
    auto backend = make_device_sound_backend();
    // Results are kept and checked after the variable is restored, so the changed environment ends
    // before these checks.
    const signed char init = backend->init(44100, 16, 0);
    FMUSIC_MODULE* song = backend->load_song(kModulePath.c_str());
    const signed char played = backend->play_song(song);
    backend->close();
    if (before) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    EXPECT_EQ(init, 0);
    EXPECT_EQ(song, nullptr);
    EXPECT_EQ(played, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the failed start leaves nothing open";
}

TEST(SdlSound, CloseStopsTheSongAndFreeStillWorks) {
    auto backend = make_device_sound_backend();
    ASSERT_EQ(backend->init(48000, 16, 0), 1);
    FMUSIC_MODULE* song = backend->load_song(kModulePath.c_str());
    ASSERT_NE(song, nullptr);
    backend->play_song(song);
    // Closing stops playback and gives up the device but does not free the song: play_song then
    // refuses it, while free_song still knows the handle and returns 1.
    backend->close();
    EXPECT_EQ(backend->is_playing(song), 0);
    EXPECT_EQ(backend->play_song(song), 0) << "no device after close";
    EXPECT_EQ(backend->free_song(song), 1);
}

// ------------------------------------------------------------------------------------------------
// The offline renderer

namespace {

// A rendered file read back. The accessors assume a 44-byte header and frames of 4 bytes, two
// 16-bit samples each; reads through at() throw past the end. frames() needs the header to be
// there, as its subtraction is unsigned.
struct Wav {
    std::vector<std::uint8_t> bytes;
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
                                          bytes.at(at + 3) << 24);
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }
    std::string tag(std::size_t at) const { return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)); }
    std::size_t frames() const { return (bytes.size() - 44) / 4; }
    // Largest absolute sample value over frames [from, to).
    int peak(std::size_t from, std::size_t to) const {
        int peak = 0;
        // Counts samples, two to a frame: frame 10 begins at sample 20, byte 44 + 40 = 84. Both
        // channels are covered.
        for (std::size_t i = 2 * from; i < 2 * to; ++i) {
            const int v = static_cast<std::int16_t>(u16(44 + 2 * i));
            peak = std::max(peak, v < 0 ? -v : v);
        }
        return peak;
    }
};

class OfflineSound : public ::testing::Test {
protected:
    // Writes the render so far and reads it back before the temporary file goes. The backend is
    // not finished by this and can be advanced further.
    Wav wav() {
        TempFile out("render.wav");
        backend->write_wav(out.path.string());
        return Wav{read_bytes(out.path)};
    }
    // Rounds down, like the frame counts the length test expects. Widening before the
    // multiplication matters: in 32 bits it would overflow from 97392 ms on.
    static std::size_t frame_at(std::uint32_t ms) { return static_cast<std::size_t>(ms) * 44100 / 1000; }
    std::unique_ptr<OfflineSoundBackend> backend = make_offline_sound_backend();
};

// The expected count is written out, not computed, so the test does not lean on a formula of its
// own. 999 ms is 44055.9 frames and must give 44055; 0 ms must give a file of just the header.
struct LengthCase {
    std::uint32_t show_ms;
    std::uint32_t frames;
};
void PrintTo(const LengthCase& c, std::ostream* os) { CaseFields{os}("show_ms", c.show_ms)("frames", c.frames); }
class OfflineSoundLength : public ::testing::TestWithParam<LengthCase> {};

}  // namespace

TEST_P(OfflineSoundLength, WavHeaderDescribesEveryFrameUpToTheShowTime) {
    auto backend = make_offline_sound_backend();
    backend->advance_to(GetParam().show_ms);
    backend->advance_to(GetParam().show_ms / 2);  // going back renders nothing
    EXPECT_EQ(backend->frames_rendered(), GetParam().frames);
    TempFile out("length.wav");
    backend->write_wav(out.path.string());
    const Wav w{read_bytes(out.path)};
    ASSERT_EQ(w.bytes.size(), 44u + 4u * GetParam().frames);
    EXPECT_EQ(w.tag(0), "RIFF");
    // The file size less the 8 bytes of tag and size field. For 1 ms: 44 frames, 176 bytes of
    // data, 212 here, 220 in the file.
    EXPECT_EQ(w.u32(4), 36u + 4u * GetParam().frames);
    EXPECT_EQ(w.tag(8), "WAVE");
    EXPECT_EQ(w.tag(12), "fmt ");
    EXPECT_EQ(w.u32(16), 16u);
    EXPECT_EQ(w.u16(20), 1u);  // PCM
    EXPECT_EQ(w.u16(22), 2u);
    EXPECT_EQ(w.u32(24), 44100u);
    EXPECT_EQ(w.u32(28), 44100u * 4u);
    EXPECT_EQ(w.u16(32), 4u);
    EXPECT_EQ(w.u16(34), 16u);
    EXPECT_EQ(w.tag(36), "data");
    EXPECT_EQ(w.u32(40), 4u * GetParam().frames);
}

// floor(ms * 44100 / 1000)
INSTANTIATE_TEST_SUITE_P(Sound, OfflineSoundLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{1, 44}, LengthCase{999, 44055},
                                           LengthCase{1000, 44100}, LengthCase{1234, 54419},
                                           LengthCase{60001, 2646044}),
                         [](const auto& info) { return number_name("Ms", info.param.show_ms); });

TEST_F(OfflineSound, SilentUntilTheSongPlays) {
    // 8 rows last 0.96 s, and only 0.4 s of that is played by 900 ms, so the song cannot have
    // ended by itself.
    TempFile file("tiny8.s3m", tiny_module(8));
    FMUSIC_MODULE* song = backend->load_song(file.path.c_str());
    ASSERT_NE(song, nullptr);
    backend->advance_to(500);
    backend->play_song(song);
    backend->advance_to(900);
    const Wav w = wav();
    ASSERT_EQ(w.frames(), frame_at(900));
    EXPECT_EQ(w.peak(0, frame_at(500)), 0);
    EXPECT_GT(w.peak(frame_at(500), frame_at(900)), 4000);
}

TEST_F(OfflineSound, ASongThatEndsStopsPlaying) {
    TempFile file("tiny2.s3m", tiny_module(2));  // 0.24 s
    FMUSIC_MODULE* song = backend->load_song(file.path.c_str());
    ASSERT_NE(song, nullptr);
    backend->play_song(song);
    backend->advance_to(100);
    EXPECT_NE(backend->is_playing(song), 0);
    backend->advance_to(2000);
    EXPECT_EQ(backend->is_playing(song), 0);
    const Wav w = wav();
    EXPECT_GT(w.peak(0, frame_at(200)), 4000);
    // The song is over at 240 ms; starting at 1000 leaves room for the end of the sound.
    EXPECT_EQ(w.peak(frame_at(1000), frame_at(2000)), 0) << "no loop back to the start";
}

TEST_F(OfflineSound, StopSilencesAndPlayStartsAgainFromTheTop) {
    // 64 rows last 7.68 s, so silence within the first 700 ms comes from the stop and not from the
    // song's end.
    TempFile file("tiny64.s3m", tiny_module(64));
    FMUSIC_MODULE* song = backend->load_song(file.path.c_str());
    backend->play_song(song);
    backend->advance_to(300);
    backend->stop_song(song);
    EXPECT_EQ(backend->is_playing(song), 0);
    backend->advance_to(600);
    backend->play_song(song);
    backend->advance_to(700);
    const Wav w = wav();
    EXPECT_GT(w.peak(0, frame_at(300)), 4000);
    EXPECT_EQ(w.peak(frame_at(300), frame_at(600)), 0);
    EXPECT_GT(w.peak(frame_at(600), frame_at(700)), 4000) << "the note at row 0 sounds again";
}

TEST_F(OfflineSound, WritingGoesOnAfterACopy) {
    TempFile file("tiny64b.s3m", tiny_module(64));
    backend->play_song(backend->load_song(file.path.c_str()));
    backend->advance_to(200);
    const Wav first = wav();
    backend->advance_to(400);
    const Wav second = wav();
    ASSERT_EQ(second.frames(), frame_at(400));
    // The 44 header bytes are left out, since their size fields differ between the two files. The
    // later file must begin with the samples of the earlier one.
    EXPECT_TRUE(std::equal(first.bytes.begin() + 44, first.bytes.end(), second.bytes.begin() + 44));
    EXPECT_GT(second.peak(frame_at(200), frame_at(400)), 4000);
}

TEST_F(OfflineSound, SameSongSameSamples) {
    const auto render = [] {
        auto backend = make_offline_sound_backend();
        backend->play_song(backend->load_song(kModulePath.c_str()));
        backend->advance_to(1500);
        TempFile out("same.wav");
        backend->write_wav(out.path.string());
        return read_bytes(out.path);
    };
    const auto first = render();
    EXPECT_EQ(first, render()) << "captures must repeat exactly";
    // The 44 header bytes are 11 frames' worth, so size / 4 - 11 is the frame count: 1500 ms gives
    // 264644 bytes, and 66161 - 11 = 66150 frames.
    EXPECT_GT(Wav{first}.peak(0, first.size() / 4 - 11), 100) << "the intro is quiet but not silent";
}

TEST_F(OfflineSound, UnwritableWavRaises) {
    backend->advance_to(10);
    EXPECT_THROW(backend->write_wav("/nonexistent/tolvik/out.wav"), std::runtime_error);
}
