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

// A report lists at most this many bad lines and counts the rest, so that a file of millions
// of them costs no more memory than the file.
inline constexpr std::size_t kListedTimelineErrors = 100;

struct TimelineParse {
    std::vector<TTimelineEntry> entries;    // file order; a failing line's entry is kept
    std::optional<std::uint32_t> music_time; // Time of the last cleanly read kind-99 line
    std::optional<std::uint32_t> end_time;   // Time of the last cleanly read kind-100 line
    std::vector<TimelineError> errors;      // the first only, unless more were asked for; at most kListedTimelineErrors
    std::size_t unlisted_errors = 0;        // bad lines found beyond those in errors
    std::vector<std::string> warnings;      // Check only: what is legal but almost always a mistake
    bool ok() const { return errors.empty(); }
};

// StopAtFirst: the table the show builds, ending with the first bad line.
// CollectAll: every line's entry, and every bad line.
// Check: the show's table and cues as StopAtFirst reads them, then every bad line of the whole
//        file, and the warnings.
enum class TimelineErrors { StopAtFirst, CollectAll, Check };

// Reading (no I/O, no exceptions beyond allocation; linear in the input)
TimelineParse parse_timeline(std::string_view bytes, TimelineErrors mode = TimelineErrors::StopAtFirst);
TimelineParse read_timeline_file(const std::string& path, TimelineErrors mode = TimelineErrors::StopAtFirst);

// The show walks its table in file order and the entry in force is the one before the first
// entry still ahead, out-of-order entries included. This finds it in logarithmic time: the
// latest time among the first i entries never falls, so the first entry still ahead is the
// first place where that latest time passes the show time.
class TimelineIndex {
public:
    void rebuild(const std::vector<TTimelineEntry>& entries, std::size_t count);  // the first count entries
    std::size_t size() const { return latest_.size(); }
    // How many leading entries have begun by show_time: the one in force is the last of them.
    std::size_t passed(std::uint32_t show_time) const;
private:
    std::vector<std::uint32_t> latest_;     // latest_[i]: the latest Time among entries 0..i
};

// The --check report of the timeline at data_path("Efekty.dat"): the table on out,
// the failure on err. Returns the exit code (0 clean, 1 failed).
int run_timeline_check(std::ostream& out, std::ostream& err);
