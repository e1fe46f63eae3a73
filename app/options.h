// The command line. Without arguments the program is the plain show.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct CaptureSettings {
    std::string directory;                  // created when missing
    int fps = 60;                           // 1..1000
    std::uint32_t tick0 = 0;                // tick at show time 0
    std::optional<std::uint32_t> until;     // last show time (ms) to capture
    std::vector<std::uint32_t> shots;       // write only the first frame at or after each (sorted); empty = all
};

struct Options {
    bool help = false;
    bool version = false;
    bool windowed = false;
    bool check = false;
    std::optional<std::string> data_directory;
    std::optional<std::uint32_t> seed;
    std::optional<CaptureSettings> capture;
};

struct OptionsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string>& args); // args without the program name; throws OptionsError
std::string usage_text();
inline constexpr const char* kVersionText = "tolvik_demo 1.0.0";
