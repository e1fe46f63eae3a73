// The timeline file "Efekty.dat": a pure reader over bytes, the file around it, and
// the --check report.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UEfekty.h"

inline constexpr const char* kTimelineFileName = "Efekty.dat";
inline constexpr const char* kTimelineErrorCaption = "Błąd";
inline constexpr const char* kTimelineErrorText = "Jakiś błąd podczas wczytywania Efekty.dat :(";

// The window's cue times before any cue line is read
inline constexpr std::uint32_t kDefaultMusicTime = 0;
inline constexpr std::uint32_t kDefaultEndTime = 2147483647;

// Files beyond this (before any 0x1A) are refused rather than read.
inline constexpr std::size_t kTimelineMaxBytes = 64u << 20;

// One bad line (or a file that could not be read: line 0)
struct TimelineError {
    int line = 0;                           // 1-based line where the offending text starts; 0 = the file itself
    std::string field;                      // "Time", "Kind" or "Param"; empty for file errors
    std::string text;                       // the offending run as read (at most 32 bytes), or empty
    std::string reason;                     // "is not a number", "is out of range", or the system's reason
};
std::string describe(const TimelineError& error); // "line 3: Kind \"7x\" is not a number"

struct TimelineParse {
    std::vector<TTimelineEntry> entries;    // file order; a failing line's entry is kept
    std::optional<std::uint32_t> music_time; // Time of the last cleanly read kind-99 line
    std::optional<std::uint32_t> end_time;   // Time of the last cleanly read kind-100 line
    std::vector<TimelineError> errors;      // the first only, unless every bad line was asked for
    bool ok() const { return errors.empty(); }
};

enum class TimelineErrors { StopAtFirst, CollectAll };

// Reading (no I/O, no exceptions beyond allocation; linear in the input)
TimelineParse parse_timeline(std::string_view bytes, TimelineErrors mode = TimelineErrors::StopAtFirst);
TimelineParse read_timeline_file(const std::string& path, TimelineErrors mode = TimelineErrors::StopAtFirst);

// The --check report of the timeline at data_path("Efekty.dat"): the table on out,
// the failure on err. Returns the exit code (0 clean, 1 failed).
int run_timeline_check(std::ostream& out, std::ostream& err);
