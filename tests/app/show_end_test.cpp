// The default show, captured whole, ends with its song: the music sounds until shortly before
// the end cue, and the credits have scrolled off just before it, none of them cut off. The music it
// records is the song as libopenmpt plays it, sample for sample.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include "reliability/reliability_support.h"
#include "timeline_loader.h"

namespace {

namespace fs = std::filesystem;
using reliability::ScratchDir;

constexpr std::uint32_t kFrameMs = 40;       // --fps 25
constexpr std::uint32_t kWindowMs = 3000;    // frames kept before the end cue
constexpr std::uint32_t kCloseEnoughMs = 1000;

// True when any pixel of the PNG is not black.
bool has_text(const fs::path& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) {
        ADD_FAILURE() << "cannot read " << png;
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        ADD_FAILURE() << "cannot decode " << png;
        return false;
    }
    for (std::uint8_t p : pixels)
        if (p != 0) return true;
    return false;
}

// Show time in ms at which the last 10 ms stretch louder than -60 dBFS ends, from a 16-bit stereo WAV.
std::uint32_t music_end_ms(const std::string& wav) {
    constexpr std::size_t kHeader = 44, kFrameBytes = 4, kRate = 44100, kBlock = kRate / 100;
    const std::int32_t threshold = static_cast<std::int32_t>(32768 * std::pow(10.0, -60.0 / 20.0));
    const std::size_t frames = wav.size() < kHeader ? 0 : (wav.size() - kHeader) / kFrameBytes;
    std::size_t last_loud_block = 0;
    bool any = false;
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t side = 0; side < 2; ++side) {
            const std::size_t at = kHeader + f * kFrameBytes + 2 * side;
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[at]) |
                                                          static_cast<std::uint8_t>(wav[at + 1]) << 8);
            if (std::abs(static_cast<std::int32_t>(sample)) >= threshold) {
                last_loud_block = f / kBlock;
                any = true;
            }
        }
    return any ? static_cast<std::uint32_t>((last_loud_block + 1) * 10) : 0;
}

TEST(DefaultShowEnd, MusicAndCreditsEndTogetherJustBeforeTheEndCue) {
    const std::string data = TOLVIK_BIN_DIR;
    const TimelineParse timeline = read_timeline_file(data + "/Efekty.dat");
    ASSERT_TRUE(timeline.ok());
    ASSERT_TRUE(timeline.end_time.has_value()) << "the default show has an end cue";
    const std::uint32_t end = *timeline.end_time;
    ASSERT_GT(end, kWindowMs);

    ScratchDir dir;
    const fs::path frames = dir / "frames";
    std::string shots;
    const std::uint32_t first = (end - kWindowMs) / kFrameMs * kFrameMs;
    for (std::uint32_t t = first; t < end + kFrameMs; t += kFrameMs) {  // up to the end cue's frame
        if (!shots.empty()) shots += ',';
        shots += std::to_string(t);
    }
    const reliability::RunResult run = reliability::run_program(
        {"--data", data, "--capture", frames.string(), "--seed", "1", "--fps", "25", "--shots", shots}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << reliability::describe(run);

    // The frames from three seconds before the end cue to the last one the show drew.
    std::map<std::uint32_t, bool> text_at;
    for (const auto& entry : fs::directory_iterator(frames))
        if (entry.path().extension() == ".png")
            text_at[static_cast<std::uint32_t>(std::stoul(entry.path().stem().string()))] = has_text(entry.path());
    ASSERT_FALSE(text_at.empty());
    EXPECT_EQ(text_at.begin()->first, first);
    EXPECT_TRUE(text_at.begin()->second) << "the credits are still scrolling " << kWindowMs << " ms before the end cue";
    EXPECT_GE(text_at.rbegin()->first, end) << "the show runs until its end cue";
    EXPECT_FALSE(text_at.rbegin()->second) << "credits still on the screen when the show ended";
    std::uint32_t last_text = 0;
    for (const auto& [t, text] : text_at)
        if (text) last_text = t;
    EXPECT_LE(end - last_text, kCloseEnoughMs) << "last frame with credits at " << last_text << " ms, end cue at " << end;

    const std::string wav = reliability::read_file(frames / "music.wav");
    const std::uint32_t music_end = music_end_ms(wav);
    EXPECT_LE(music_end, end);
    EXPECT_LE(end - music_end, kCloseEnoughMs) << "music ends at " << music_end << " ms, end cue at " << end;

    // The music cue is at 0: the recording is libopenmpt's own render of the module, then silence.
    const std::string song = reliability::read_file(fs::path(data) / "Aryx.s3m");
    openmpt::module module(song.data(), song.size());
    module.set_repeat_count(0);
    module.ctl_set_integer("dither", 0);
    std::vector<std::int16_t> render;
    std::vector<std::int16_t> buffer(2 * 4096);
    for (std::size_t n; (n = module.read_interleaved_stereo(44100, 4096, buffer.data())) > 0;)
        render.insert(render.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * n));
    const std::size_t recorded = (wav.size() - 44) / 2;
    ASSERT_GT(recorded, render.size()) << "the show records past the song's end";
    // The capture reads the song a video frame at a time, this render in larger blocks: libopenmpt's
    // rounding to 16 bits then differs by one step now and then, never by more.
    std::size_t first_difference = recorded;
    for (std::size_t i = 0; i < recorded && first_difference == recorded; ++i) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[44 + 2 * i]) |
                                                      static_cast<std::uint8_t>(wav[45 + 2 * i]) << 8);
        if (std::abs(sample - (i < render.size() ? render[i] : 0)) > 1) first_difference = i;
    }
    EXPECT_EQ(first_difference, recorded) << "music.wav differs from libopenmpt's render at "
                                          << first_difference / 2 * 1000 / 44100 << " ms";
}

}  // namespace
