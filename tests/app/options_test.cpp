/*
 * Calls parse_options directly, with no process started, and checks both the Options it returns
 * and the OptionsError it throws. Accepted command lines run through a table that compares the
 * fields one by one. Refused ones are tried in loops that fail if nothing is thrown and then look
 * for a telling part of the message. Whether a capture target is a video or a folder depends on
 * its name and also on what is on disk, so two tests create a real folder or file first and remove
 * it afterwards.
 */
#include "options.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "case_print.h"

namespace {

using Scale = ScreenOptions::Scale;

// One accepted command line and what it must give. For a capture exactly one of video and
// directory is non-empty; without one both are null.
struct GoodArgs {
    const char* name;
    std::vector<std::string> args;
    bool author;
    std::uint32_t start;
    int display;
    Scale scale;
    const char* video;                      // null: no capture
    const char* directory;
};

// The capture rows mark the line between video and folder: the extension counts in any case, a
// trailing slash makes even frames.mp4/ a folder, and a dot in a parent folder or at the start of
// the name is no extension.
const GoodArgs kGoodArgs[] = {
    {"NoneIsThePlainShow", {}, false, 0, 0, Scale::Linear, nullptr, nullptr},
    {"AuthorFromLaterStart", {"--author", "--start", "65000", "--window"}, true, 65000, 0, Scale::Linear, nullptr, nullptr},
    {"DisplayAndIntegerScale", {"--display=2", "--scale", "integer"}, false, 0, 2, Scale::Integer, nullptr, nullptr},
    {"NearestScale", {"--scale=nearest"}, false, 0, 0, Scale::Nearest, nullptr, nullptr},
    {"VideoByExtensionAnyCase", {"--capture", "out/Show.MP4", "--start", "1000", "--until", "2000"}, false, 1000, 0,
     Scale::Linear, "out/Show.MP4", ""},
    {"WebmVideo", {"--capture=clip.webm"}, false, 0, 0, Scale::Linear, "clip.webm", ""},
    {"MatroskaVideo", {"--capture", "a b;c.mkv"}, false, 0, 0, Scale::Linear, "a b;c.mkv", ""},
    {"DirectoryWithVideoLikeName", {"--capture", "frames.mp4/"}, false, 0, 0, Scale::Linear, "", "frames.mp4/"},
    {"PlainDirectory", {"--capture", "frames", "--shots", "5000"}, false, 0, 0, Scale::Linear, "", "frames"},
    {"DirectoryInsideDottedFolder", {"--capture", "out.d/frames"}, false, 0, 0, Scale::Linear, "", "out.d/frames"},
    {"HiddenDirectory", {"--capture", ".frames"}, false, 0, 0, Scale::Linear, "", ".frames"},
};

void PrintTo(const GoodArgs& c, std::ostream* os) {
    // Indexed by the value of Scale, so the names have to stay in the order of its enumerators.
    const char* const scales[] = {"linear", "nearest", "integer"};
    CaseFields{os}("args", c.args)("author", c.author)("start", c.start)("display", c.display)
        .plain("scale", scales[static_cast<int>(c.scale)])("video", c.video)("directory", c.directory);
}

// The table's tests run under the suite name Cases/OptionsParse, so the plain TESTs below can
// share the name OptionsParse without a clash of fixtures.
class OptionsParse : public ::testing::TestWithParam<GoodArgs> {};

TEST_P(OptionsParse, ReadsEveryField) {
    const GoodArgs& c = GetParam();
    const Options o = parse_options(c.args);
    EXPECT_EQ(o.author, c.author);
    EXPECT_EQ(o.start, c.start);
    EXPECT_EQ(o.screen.display_index, c.display);
    EXPECT_EQ(o.screen.scale, c.scale);
    // A null video in the table means no capture at all; a folder capture has an empty string
    // there. ASSERT, because the lines after it use both pointers.
    ASSERT_EQ(o.capture.has_value(), c.video != nullptr);
    if (!o.capture) return;
    EXPECT_EQ(o.capture->video_file, c.video);
    EXPECT_EQ(o.capture->directory, c.directory);
    // The start time is held twice, in the options and in the capture, and the two must agree.
    EXPECT_EQ(o.capture->start, c.start);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsParse, ::testing::ValuesIn(kGoodArgs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsParse, LastCaptureTargetWins) {
    const Options o = parse_options({"--capture", "show.mp4", "--capture", "frames"});
    ASSERT_TRUE(o.capture);
    EXPECT_EQ(o.capture->directory, "frames");
    // The second --capture also has to clear the video name left by the first, or both targets
    // would be set.
    EXPECT_EQ(o.capture->video_file, "");
}

// Anything else with an extension would silently become a folder of PNGs under that name.
TEST(OptionsParse, CaptureToOtherFormatIsRefusedNamingTheSupportedOnes) {
    for (const char* target : {"clip.avi", "clip.MOV", "out/anim.gif", "shots.png"}) {
        try {
            parse_options({"--capture", target});
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << target << " was accepted";
        } catch (const OptionsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(target), std::string::npos) << message;
            for (const char* supported : {".mp4", ".mkv", ".webm"})
                EXPECT_NE(message.find(supported), std::string::npos) << message;
        }
    }
}

TEST(OptionsParse, VideoScaleEnlargesOnlyAVideo) {
    EXPECT_EQ(parse_options({"--capture", "show.mp4"}).capture->video_scale, 1);
    EXPECT_EQ(parse_options({"--capture", "show.mp4", "--video-scale", "2"}).capture->video_scale, 2);
    EXPECT_EQ(parse_options({"--video-scale=8", "--capture", "show.webm"}).capture->video_scale, 8);
    // A scale of 1 changes nothing, so it is accepted for a folder too, while 2 is refused below.
    EXPECT_EQ(parse_options({"--capture", "frames", "--video-scale", "1"}).capture->video_scale, 1);
    // Values 0 and 9 lie just outside the accepted 1 to 8; the other two rows have a valid value
    // but no video to enlarge.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } kRefused[] = {
        {{"--capture", "show.mp4", "--video-scale", "0"}, "at least 1"},
        {{"--capture", "show.mp4", "--video-scale", "9"}, "--video-scale"},
        {{"--capture", "frames", "--video-scale", "2"}, "enlarges a video"},
        {{"--video-scale", "2"}, "needs --capture"},
    };
    for (const auto& c : kRefused) {
        try {
            parse_options(c.args);
            ADD_FAILURE() << c.args[c.args.size() - 1] << " was accepted";
        } catch (const OptionsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// Each flag refuses a value, each capture sub-option needs --capture, each screen option refuses it.
TEST(OptionsParse, MisplacedOptionsAreRefusedSayingWhy) {
    // says is only a part of the expected message, enough to tell one reason for refusal from
    // another.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } kRefused[] = {
        {{"--help=1"}, "takes no value"},
        {{"--version=yes"}, "takes no value"},
        {{"--window=1"}, "takes no value"},
        {{"--check=yes"}, "takes no value"},
        {{"--author=1"}, "takes no value"},
        {{"--fps", "30"}, "needs --capture"},
        {{"--tick0", "5"}, "needs --capture"},
        {{"--until", "5"}, "needs --capture"},
        {{"--shots", "5"}, "needs --capture"},
        {{"--scale", "nearest", "--capture", "frames"}, "choose the screen"},
        {{"--display", "1", "--capture", "frames"}, "choose the screen"},
    };
    for (const auto& c : kRefused) {
        try {
            parse_options(c.args);
            ADD_FAILURE() << c.args[0] << " was accepted";
        } catch (const OptionsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.args[0] << ": " << e.what();
        }
    }
}

// The bounds themselves are accepted, one past them is not.
TEST(OptionsParse, LimitsHoldAtTheirEdge) {
    EXPECT_EQ(parse_options({"--display", "63"}).screen.display_index, 63);
    EXPECT_THROW(parse_options({"--display", "64"}), OptionsError);
    // back() is the latest shot, since the parsed list is sorted. A shot exactly at --until is
    // still inside the capture.
    EXPECT_EQ(parse_options({"--capture", "f", "--shots", "5000", "--until", "5000"}).capture->shots.back(), 5000u);
    EXPECT_THROW(parse_options({"--capture", "f", "--shots", "5001", "--until", "5000"}), OptionsError);
    // Start and end may be equal, which leaves one moment to capture.
    EXPECT_EQ(parse_options({"--capture", "f", "--start", "5000", "--until", "5000"}).capture->until, 5000u);
}

// A name that only ends in the extension, with nothing before it in its last part, is a
// hidden file's name, not a video's.
TEST(OptionsParse, VideoNamesNeedSomethingBeforeTheExtension) {
    EXPECT_TRUE(is_video_file_name("a.mp4"));
    EXPECT_TRUE(is_video_file_name("out/a.WEBM"));
    EXPECT_FALSE(is_video_file_name(".mp4"));
    EXPECT_FALSE(is_video_file_name("out/.mp4"));
    // The slash at the end leaves the last part empty, so there is no file name to carry the
    // extension.
    EXPECT_FALSE(is_video_file_name("out.mkv/"));
}

TEST(OptionsParse, ExistingFolderWithADotStaysAFolder) {
    // The .avi ending would be refused for a name that doesn't exist, so it is the folder on disk
    // that decides here.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("options_test_" + std::to_string(getpid()) + ".avi");
    std::filesystem::create_directories(dir);
    const Options o = parse_options({"--capture", dir.string()});
    // Removed after parsing, which needs the folder, and before the ASSERT, which would leave the
    // test early and skip the cleanup.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(o.capture);
    EXPECT_EQ(o.capture->directory, dir.string());
    EXPECT_EQ(o.capture->video_file, "");
}

// Each message says what is wrong with the value, not only that it was refused.
TEST(OptionsParse, MessagesNameTheFault) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("options_test_file_" + std::to_string(getpid()));
    // The temporary stream closes at once, so the file exists when the last case names it as a
    // capture folder.
    std::ofstream(file) << "x";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The first two numbers don't fit even in 64 bits: 18446744073709551616 is 2 to the power 64
    // and would wrap to 0. The message must still repeat the digits as they were typed.
    const Case cases[] = {
        {{"--seed", "99999999999999999999999"}, "--seed must be at most 4294967295, not 99999999999999999999999"},
        {{"--fps", "18446744073709551616"}, "--fps must be at most 1000, not 18446744073709551616"},
        {{"--seed", "12a"}, "--seed expects a whole number, not '12a'"},
        {{"--capture", file.string()}, "there is a file of that name, not a folder"},
    };
    for (const Case& c : cases) {
        try {
            parse_options(c.args);
            // Names the value, so each case needs at least two arguments.
            ADD_FAILURE() << c.args[1] << " was accepted";
        } catch (const OptionsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(file);
}

}  // namespace
