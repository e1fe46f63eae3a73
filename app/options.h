// The command line. Without arguments the program is the plain show.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display.h"

struct CaptureSettings {
    std::string directory;                  // PNG frames and music.wav; created when missing
    std::string video_file;                 // instead: one .mp4, .mkv or .webm file made by ffmpeg
    int fps = 60;                           // 1..1000
    std::uint32_t tick0 = 0;                // tick at show time 0
    std::uint32_t start = 0;                // show time (ms) of the first frame
    std::optional<std::uint32_t> until;     // last show time (ms) to capture
    std::vector<std::uint32_t> shots;       // write only the first frame at or after each (sorted); empty = all
    int video_scale = 1;                    // a video's picture enlarged this many times, pixels kept square and sharp; 1..8
    bool replace = false;                   // a folder's earlier frames and music.wav are removed first, not refused
    bool video() const { return !video_file.empty(); }
};

struct Options {
    bool help = false;
    bool version = false;
    bool check = false;
    bool author = false;                    // the authoring keys and the status line
    std::uint32_t start = 0;                // show time (ms) at which the show begins
    ScreenOptions screen;                   // --window, --display, --scale: handed to the display as they are
    std::optional<std::string> data_directory;
    std::optional<std::uint32_t> seed;
    std::optional<CaptureSettings> capture;
};

struct OptionsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string>& args); // args without the program name; throws OptionsError
std::string usage_text(const std::string& program = "tolvik_demo"); // --help, under the name given
inline constexpr const char* kVersionNumber = TOLVIK_VERSION;  // project(VERSION) in the top CMakeLists.txt
std::string version_text(const std::string& program = "tolvik_demo"); // "NAME 1.0.0"

// Whether --capture's argument names a video file (by its extension, any case)
bool is_video_file_name(const std::string& name);
