/*
 * Checks the ffmpeg command lines that VideoEncoder builds and the bytes it sends. The argument
 * tests compare lists of words and start no program. The frame test puts a shell script named
 * ffmpeg first on PATH, sends one picture and some music through the encoder, finishes it, and
 * compares the bytes the script saved with the picture. PATH belongs to the whole process, so it
 * is set before the encoder is made and put back after it is gone.
 */
#include "video_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "pixels.h"

namespace {

// Gives the position of the first match or -1, hence the signed type. The value of an option is
// the word after it.
std::ptrdiff_t index_of(const std::vector<std::string>& args, const std::string& word) {
    const auto at = std::find(args.begin(), args.end(), word);
    return at == args.end() ? -1 : at - args.begin();
}

// The enlargement repeats pixels and sits between the raw input and the encoder, for every container.
TEST(VideoEncoderArguments, EnlargementRepeatsPixelsBeforeTheEncoder) {
    for (const char* file : {"show.mp4", "show.mkv", "show.webm"}) {
        SCOPED_TRACE(file);
        const auto plain = VideoEncoder::encode_arguments(file, 60, "/tmp/part.mkv");
        EXPECT_EQ(index_of(plain, "-vf"), -1);
        const auto big = VideoEncoder::encode_arguments(file, 60, "/tmp/part.mkv", 3);
        const std::ptrdiff_t vf = index_of(big, "-vf");
        // Must stop the test when the option is missing, because vf is used as an index below.
        ASSERT_GE(vf, 0);
        EXPECT_EQ(big[vf + 1], "scale=iw*3:ih*3:flags=neighbor");
        // ffmpeg applies an option to the next file named on the command line, so the filter has
        // to follow the input to act on the output.
        EXPECT_GT(vf, index_of(big, "pipe:0"));
        EXPECT_LT(vf, index_of(big, "-c:v"));
        // Everything else is as without it.
        std::vector<std::string> rest = big;
        // Takes out two words, the option and its value.
        rest.erase(rest.begin() + vf, rest.begin() + vf + 2);
        EXPECT_EQ(rest, plain);
    }
}

// The container, its codecs and the music's codec follow the extension, in any case.
TEST(VideoEncoderArguments, ExtensionChoosesTheContainerAndCodecs) {
    const struct {
        const char* file;
        const char* video;
        const char* audio;
        const char* format;
    } kCases[] = {
        {"show.MP4", "libx264", "aac", "mp4"},
        {"show.Mkv", "libx264", "flac", "matroska"},
        {"show.WEBM", "libvpx-vp9", "libopus", "webm"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const auto encode = VideoEncoder::encode_arguments(c.file, 60, "/tmp/part.mkv");
        EXPECT_EQ(encode[index_of(encode, "-c:v") + 1], c.video);
        // The output path has no extension, so the format has to come from the first argument and
        // be stated with -f.
        const auto mux = VideoEncoder::mux_arguments(c.file, "/tmp/v.mkv", "/tmp/m.wav", "/tmp/out");
        EXPECT_EQ(mux[index_of(mux, "-c:a") + 1], c.audio);
        EXPECT_EQ(mux[index_of(mux, "-f") + 1], c.format);
    }
    // A bare extension, an unknown one and a name without a dot.
    for (const char* refused : {".mp4", "show.avi", "mp4"}) EXPECT_THROW(VideoEncoder::encode_arguments(refused, 60, "p"), VideoError) << refused;
    // Twice is the smallest enlargement.
    EXPECT_GE(index_of(VideoEncoder::encode_arguments("show.mp4", 60, "p", 2), "scale=iw*2:ih*2:flags=neighbor"), 0);
}

// The frames go down the pipe as 8-bit RGB, every row in order, each colour widened as the
// screen's format widens it: the pipe is read back through a stand-in ffmpeg.
TEST(VideoEncoderFrames, EveryPixelGoesDownThePipeAsRgb) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("video_encoder_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path raw = dir / "frames.rgb";
    {
        // The block closes the script before it is run; Linux refuses to execute a file that is
        // still open for writing.
        std::ofstream fake(dir / "ffmpeg");
        // The loop leaves the last argument, the output file, in $last. Standard input is saved
        // only if pipe:0 is among the arguments, so a call without it leaves the saved frames
        // alone. The output is then created empty, with a leading "file:" removed from its name.
        fake << "#!/bin/sh\nfor a; do last=$a; done\n"
                "case \" $* \" in *\" pipe:0 \"*) cat >'" << raw.string() << "';; esac\n"
                ": >\"${last#file:}\"\n";
    }
    fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

    // The pattern below makes shifted or swapped rows visible. Values wrap at 16 bits: pixel (799,
    // 599) is 64719 + 4743481 = 4808200, stored as 24072.
    Picture frame(PixelFormat::Rgb565);
    frame.resize(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) frame.row_as<Rgb565>(y)[x] = static_cast<std::uint16_t>(x * 81 + y * 7919);
    {
        VideoEncoder video((dir / "show.mkv").string(), 60);
        Picture small(PixelFormat::Rgb565);
        // One row short, so it must be refused. The byte count at the end also shows that none of
        // it reached the pipe.
        small.resize(800, 599);
        EXPECT_THROW(video.write_frame(small), VideoError);
        video.write_frame(frame);
        video.write_music([](const ByteSink& sink) { sink("RIFF", 4); });
        video.finish();
        EXPECT_THROW(video.write_frame(frame), VideoError);
        // Caught by hand instead of with EXPECT_THROW, so that the message can be checked too.
        try {
            video.finish();
            ADD_FAILURE() << "a finished video finished again";
        } catch (const VideoError& e) {
            EXPECT_NE(std::string(e.what()).find("already finished"), std::string::npos) << e.what();
        }
    }
    ::setenv("PATH", old_path.c_str(), 1);

    std::ifstream in(raw, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are in memory by now, and deleting before the ASSERT cleans up even when it fails.
    fs::remove_all(dir);
    ASSERT_EQ(bytes.size(), 800u * 600u * 3u);
    // Wrong pixels are counted and checked once, so a fault does not print up to 480,000 failures.
    std::size_t wrong = 0, at = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x, at += 3) {
            // The bytes are cast to unsigned before comparing, because char may be signed and 0xFF
            // would then read as -1.
            const TColor c = Rgb565::unpack(frame.row_as<Rgb565>(y)[x]);
            wrong += static_cast<std::uint8_t>(bytes[at]) != R(c) || static_cast<std::uint8_t>(bytes[at + 1]) != G(c) ||
                     static_cast<std::uint8_t>(bytes[at + 2]) != B(c);
        }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
