/*
 * Turns the argument list into an Options value in two passes, or throws OptionsError at the first
 * problem found. The first pass walks the arguments in order, checking each value as it is read
 * and noting which options were seen. The second, after the loop, judges combinations, so the
 * order in which options are typed does not affect those rules. Capture settings gather in a local
 * and are attached to the result at the very end, once they have passed. The help and version
 * texts are built here too, but printing and exit codes are left to the caller.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "paths.h"

namespace {

// Plain decimal digits only: no sign, no locale, no trailing text.
std::uint64_t parse_number(const std::string& option, const std::string& text, std::uint64_t max) {
    // Stays 0 when from_chars overflows, since it leaves the value alone then; so the range test
    // must look at ec as well as at value.
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The digit test runs beside from_chars so that an overlong but well-formed number gets the
    // "at most" message. Twenty-five nines pass here and fail the range test, while "12x", "+5"
    // and an empty text fail here.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end)
        throw OptionsError(option + " expects a whole number, not '" + text + "'");
    if (ec == std::errc::result_out_of_range || value > max) throw OptionsError(option + " must be at most " + std::to_string(max) + ", not " + text);
    return value;
}

// The cast cannot lose bits, because parse_number has already refused anything above 4294967295.
std::uint32_t parse_u32(const std::string& option, const std::string& text) {
    return static_cast<std::uint32_t>(parse_number(option, text, 4294967295u));
}

// Sorts and removes duplicates, so "500,100,500" gives 100, 500. An empty item, as in "100,,200"
// or after a trailing comma, reaches parse_number as an empty text and is refused.
std::vector<std::uint32_t> parse_shots(const std::string& text) {
    std::vector<std::uint32_t> shots;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        shots.push_back(parse_u32("--shots", text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                           : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // unique drops only neighbours that are equal, so the sort has to come first. parse_options
    // also relies on the order when it takes back() as the latest shot.
    std::sort(shots.begin(), shots.end());
    shots.erase(std::unique(shots.begin(), shots.end()), shots.end());
    return shots;
}

// Changes ASCII letters alone and ignores the locale, so the bytes of a UTF-8 name outside ASCII
// stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

ScreenOptions::Scale parse_scale(const std::string& text) {
    if (text == "linear") return ScreenOptions::Scale::Linear;
    if (text == "nearest") return ScreenOptions::Scale::Nearest;
    if (text == "integer") return ScreenOptions::Scale::Integer;
    throw OptionsError("--scale expects linear, nearest or integer, not '" + text + "'");
}

// The largest monitor number taken; no desktop has nearly so many.
constexpr std::uint64_t kMaxDisplayIndex = 63;
// 8 times is 6400 x 4800, past what players and video sites take.
constexpr std::uint64_t kMaxVideoScale = 8;

}  // namespace

// Something must stand before the extension within the last path part: "a.MP4" counts, ".mp4" and
// "out/.mp4" do not. The size test comes first because it keeps both the compare position and the
// index before the extension from wrapping below zero.
bool is_video_file_name(const std::string& name) {
    const std::string l = lower(name);
    for (const char* ext : {".mp4", ".mkv", ".webm"}) {
        const std::string e = ext;
        if (l.size() > e.size() && l.compare(l.size() - e.size(), e.size(), e) == 0 && l[l.size() - e.size() - 1] != '/')
            return true;
    }
    return false;
}

namespace {

// A folder is a name without an extension or one that is a folder already; any other
// extension would record something else than asked (a folder of PNGs called clip.avi).
bool capture_target_is_video(const std::string& target) {
    // With an error code passed in, a path that cannot be examined counts as "no" instead of
    // throwing a filesystem exception, which callers expecting OptionsError would not catch.
    std::error_code ec;
    // Comes before the extension test, so an existing folder called clip.mp4 is used as a folder.
    if (std::filesystem::is_directory(fs_path(target), ec)) return false;
    if (is_video_file_name(target)) return true;
    const std::string extension = utf8_path(fs_path(target).extension());
    if (!extension.empty() && target.back() != '/')
        throw OptionsError("--capture " + target + ": " + extension +
                           " is not a video format this program writes; use .mp4, .mkv or .webm, or a folder name "
                           "without an extension");
    // Reached by names with no extension or a trailing slash. A plain file called "out" is turned
    // down now, before a capture tries to use it as a folder.
    if (std::filesystem::exists(fs_path(target), ec))
        throw OptionsError("--capture " + target + ": there is a file of that name, not a folder; give a new or "
                           "existing folder, or a video file name ending in .mp4, .mkv or .webm");
    return false;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
    Options options;
    CaptureSettings capture;
    bool capture_given = false;
    // Kept in the order typed; "--fps 30 --until 5000" without --capture is reported as --fps.
    std::vector<std::string> capture_only;  // sub-options seen, for the error without --capture
    // Needed because the screen fields hold defaults, which look the same as a value given
    // explicitly.
    bool display_given = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        if (name.rfind("--", 0) == 0) {
            if (auto eq = name.find('='); eq != std::string::npos) {
                // The value is taken before name is cut, as cutting first would lose it. The split
                // is at the first '=', so "--data=a=b" yields "a=b". Single-dash arguments are not
                // split, which leaves "-h=x" an unknown option.
                inline_value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        // Call this at most once per option: without an inline value it moves i on to the next
        // argument, and a second call would swallow another. That argument is taken whatever it
        // looks like, so "--data --check" names a directory "--check". An inline value may be
        // empty.
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw OptionsError(name + " needs a value");
            return args[++i];
        };
        auto flag = [&] {
            if (inline_value) throw OptionsError(name + " takes no value");
        };

        if (name == "--help" || name == "-h") {
            flag();
            // Parsing goes on after this, so a later bad option or combination still throws and no
            // help is shown.
            options.help = true;
        } else if (name == "--version") {
            flag();
            options.version = true;
        } else if (name == "--window") {
            flag();
            options.screen.windowed = true;
        } else if (name == "--check") {
            flag();
            options.check = true;
        } else if (name == "--data") {
            options.data_directory = value();
            // Catches "--data=" as well as an empty argument, since value() passes both through.
            if (options.data_directory->empty()) throw OptionsError("--data needs a directory");
        } else if (name == "--seed") {
            options.seed = parse_u32(name, value());
        } else if (name == "--author") {
            flag();
            options.author = true;
        } else if (name == "--start") {
            options.start = parse_u32(name, value());
        } else if (name == "--display") {
            options.screen.display_index = static_cast<int>(parse_number(name, value(), kMaxDisplayIndex));
            display_given = true;
        } else if (name == "--scale") {
            options.screen.scale = parse_scale(value());
            display_given = true;
        } else if (name == "--capture") {
            std::string target = value();
            if (target.empty()) throw OptionsError("--capture needs a directory or a video file name");
            // Both targets are cleared so that a repeated --capture replaces the earlier one.
            // After "--capture a.mp4 --capture out" a leftover video_file would still make video()
            // true.
            capture.directory.clear();
            capture.video_file.clear();
            (capture_target_is_video(target) ? capture.video_file : capture.directory) = target;
            capture_given = true;
        } else if (name == "--fps") {
            std::uint64_t fps = parse_number(name, value(), 1000);
            // parse_number has an upper bound only, so zero needs its own test here and for
            // --video-scale.
            if (fps == 0) throw OptionsError("--fps must be at least 1");
            capture.fps = static_cast<int>(fps);
            capture_only.push_back(name);
        } else if (name == "--tick0") {
            capture.tick0 = parse_u32(name, value());
            capture_only.push_back(name);
        } else if (name == "--until") {
            capture.until = parse_u32(name, value());
            capture_only.push_back(name);
        } else if (name == "--shots") {
            capture.shots = parse_shots(value());
            capture_only.push_back(name);
        } else if (name == "--video-scale") {
            const std::uint64_t scale = parse_number(name, value(), kMaxVideoScale);
            if (scale == 0) throw OptionsError("--video-scale must be at least 1");
            capture.video_scale = static_cast<int>(scale);
            capture_only.push_back(name);
        } else if (name == "--replace") {
            flag();
            capture.replace = true;
            capture_only.push_back(name);
        } else if (name.rfind("-", 0) == 0) {
            // Quotes args[i] and not name, so the message shows the argument as typed, with any
            // "=value". No value was read on this path, so i still points at it.
            throw OptionsError("unknown option '" + args[i] + "'");
        } else {
            throw OptionsError("unexpected argument '" + args[i] + "'");
        }
    }

    // --start is not among these, because it also applies to the show on screen.
    if (!capture_given && !capture_only.empty()) throw OptionsError(capture_only.front() + " needs --capture DIR");
    if (capture_given && options.check) throw OptionsError("--check and --capture cannot be combined");
    // --check together with --capture has already thrown, so at most one of them holds here and
    // the message can name the right one.
    if (options.author && (capture_given || options.check))
        throw OptionsError(std::string("--author needs the screen; it cannot be combined with ") +
                           (options.check ? "--check" : "--capture"));
    // Tests the value, not whether the option was typed, so "--start 0" passes with --check.
    if (options.check && options.start != 0) throw OptionsError("--start cannot be combined with --check");
    if (display_given && (capture_given || options.check))
        throw OptionsError(std::string("--display and --scale choose the screen; they cannot be combined with ") +
                           (options.check ? "--check" : "--capture"));
    if (capture_given) {
        capture.start = options.start;
        // Equal times are accepted. start must be copied in just before this, or the comparison
        // would use its default of 0.
        if (capture.until && *capture.until < capture.start)
            throw OptionsError("--until " + std::to_string(*capture.until) + " lies before --start " +
                               std::to_string(capture.start));
        // Looking at the last shot is enough because the list is sorted: "--shots 5000,100 --until
        // 4000" is refused over 5000.
        if (capture.until && !capture.shots.empty() && capture.shots.back() > *capture.until)
            throw OptionsError("--shots " + std::to_string(capture.shots.back()) + " lies after --until " +
                               std::to_string(*capture.until));
        if (capture.video() && !capture.shots.empty())
            throw OptionsError("--shots writes pictures; give --capture a directory, not a video file");
        // An explicit "--video-scale 1" passes with a folder, being the same as the default.
        if (!capture.video() && capture.video_scale != 1)
            throw OptionsError("--video-scale enlarges a video; give --capture a video file name, not a directory");
        // The one place capture is set, so its presence alone tells the caller to record instead
        // of showing.
        options.capture = capture;
    }
    return options;
}

// Has no line end, unlike usage_text; the caller adds it.
std::string version_text(const std::string& program) { return program + " " + kVersionNumber; }

// The ranges and defaults are typed out again as text. A change to kMaxVideoScale, the fps limit
// or a default in the settings has to be repeated here by hand.
std::string usage_text(const std::string& program) {
    return "Usage: " + program + " [options]\n"
           "Without options the show runs full screen until its end cue or Esc (F: FPS line).\n"
           "\n"
           "Watching:\n"
           "  --window          run in a resizable window instead of full screen\n"
           "  --display N       full screen on monitor N (0 = the first)\n"
           "  --scale MODE      enlarge the 800x600 picture: linear (default), nearest, or\n"
           "                    integer (whole multiples only, sharp pixels)\n"
           "  --seed N          seed the random generator with N (0..4294967295) instead of the clock\n"
           "\n"
           "Authoring:\n"
           "  --data DIR        read Efekty.dat, Aryx.s3m and Napisy.dat from DIR\n"
           "  --start MS        begin at show time MS: timeline, cues and music as if MS had passed\n"
           "  --author          author keys: Space pause, Left/Right 5 s back/forward,\n"
           "                    R reload Efekty.dat and Napisy.dat; a status line at the bottom\n"
           "  --check           read the timeline, print 'TIME KIND PARAM' per entry, then\n"
           "                    'music M' and 'end E'; list the first 100 bad lines and count the rest,\n"
           "                    warn of likely mistakes; exit 0 when no line is bad, 1 if one is\n"
           "\n"
           "Recording:\n"
           "  --capture DIR     run headless on a virtual clock; write DIR/TTTTTTT.png per frame\n"
           "                    (show time in ms) and DIR/music.wav\n"
           "  --capture FILE    a name ending in .mp4, .mkv or .webm: one video with sound, made by ffmpeg\n"
           "                    (any other extension is refused unless the folder exists)\n"
           "    --fps N         frames per second of show time (default 60, 1..1000)\n"
           "    --tick0 N       tick at show time 0 (default 0)\n"
           "    --until MS      stop after the frame at show time MS (needed without an end cue)\n"
           "    --shots MS,...  write only the first frame at or after each listed show time\n"
           "    --video-scale N a video's picture N times as large, pixels kept sharp (1..8)\n"
           "    --replace       a folder that holds frames (TTTTTTT.png) or music.wav of an earlier\n"
           "                    capture is refused; with this they are removed first (nothing else)\n"
           "\n"
           "  --help            this text\n"
           "  --version         print the version\n"
           "\n"
           "Exit codes: 0 done, 1 display, timeline or output failure, 2 bad options,\n"
           "128+N a capture stopped by signal N.\n";
}
