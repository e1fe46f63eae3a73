#include "timeline_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "file_read.h"
#include "paths.h"
#include "string_list.h"

namespace {

// The classic text-file reader takes at most this many bytes for one number; the rest
// of a longer run starts the next number.
constexpr std::size_t kMaxRunBytes = 32;

struct Run {
    std::string_view text;                  // empty: the file ended while skipping blanks
    int line = 0;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    bool at_end() const { return pos_ >= bytes_.size(); }

    // Blanks are every byte 0..32, line ends included.
    Run next_run() {
        while (pos_ < bytes_.size() && static_cast<unsigned char>(bytes_[pos_]) <= 32) {
            if (bytes_[pos_] == '\n') ++line_;
            ++pos_;
        }
        Run run;
        run.line = line_;
        std::size_t start = pos_;
        while (pos_ < bytes_.size() && pos_ - start < kMaxRunBytes &&
               static_cast<unsigned char>(bytes_[pos_]) > 32)
            ++pos_;
        run.text = bytes_.substr(start, pos_ - start);
        return run;
    }

    // Up to and including the next LF; a lone CR does not end a line.
    void skip_line() {
        const void* lf = std::memchr(bytes_.data() + pos_, '\n', bytes_.size() - pos_);
        if (!lf) {
            pos_ = bytes_.size();
            return;
        }
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes_.data()) + 1;
        ++line_;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

enum class Conversion { Ok, NotANumber, OutOfRange };

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// [+|-] then decimal digits, or hex digits after "$", "0x" or "0X"; the value must lie in
// -neg_limit .. pos_limit.
Conversion convert(std::string_view run, std::uint64_t pos_limit, std::uint64_t neg_limit, std::int64_t& value) {
    bool negative = false;
    if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
        negative = run[0] == '-';
        run.remove_prefix(1);
    }
    int base = 10;
    if (!run.empty() && run[0] == '$') {
        base = 16;
        run.remove_prefix(1);
    } else if (run.size() >= 2 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X')) {
        base = 16;
        run.remove_prefix(2);
    }
    if (run.empty()) return Conversion::NotANumber;
    for (char c : run) {
        int d = digit_value(c);
        if (d < 0 || d >= base) return Conversion::NotANumber;
    }
    const std::uint64_t limit = negative ? neg_limit : pos_limit;
    std::uint64_t magnitude = 0;
    for (char c : run) {
        auto d = static_cast<std::uint64_t>(digit_value(c));
        if (magnitude > (limit - d) / static_cast<std::uint64_t>(base)) return Conversion::OutOfRange;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + d;
    }
    // Two's complement negation of a magnitude up to 2^63 is exact in uint64.
    value = static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
    return Conversion::Ok;
}

constexpr std::uint64_t kInt64Max = 0x7FFFFFFFFFFFFFFFull;
constexpr std::uint64_t kInt32Max = 0x7FFFFFFFull;

}  // namespace

std::string describe(const TimelineError& error) {
    if (error.line == 0) return error.reason;
    return "line " + std::to_string(error.line) + ": " + error.field + " \"" + decode_8bit_text(error.text) +
           "\" " + error.reason;
}

namespace {

// What --check warns about, counted over the whole file with the first line of each.
class Warnings {
public:
    void scan_bytes(std::string_view bytes) {
        bom_ = bytes.substr(0, 3) == "\xEF\xBB\xBF";
        int line = 1;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') ++line;
            else if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) note(lone_cr_, line);
        }
    }
    // One line's entry: where its numbers were, its time and kind.
    void entry(int first_line, bool spans_lines, std::uint32_t time, std::int32_t kind) {
        if (spans_lines) note(short_lines_, first_line);
        // A cue acts at its time wherever its line is; an effect waits for every line above it.
        const bool cue = kind == 99 || kind == 100;
        if (any_time_ && time < latest_time_ && !cue) note(out_of_order_, first_line);
        if (!any_time_ || time > latest_time_) latest_time_ = time;
        any_time_ = true;
    }
    std::vector<std::string> text(bool has_end_cue) const {
        std::vector<std::string> out;
        if (bom_) out.push_back("line 1 starts with a UTF-8 byte-order mark, which makes its Time not a number; save the file without it");
        if (lone_cr_.count)
            out.push_back(where(lone_cr_, "ends", "end") + " in a CR alone, which does not end a line: the lines around it "
                          "read as one; use LF or CR LF line ends");
        if (short_lines_.count)
            out.push_back(where(short_lines_, "has", "have") + " fewer than three numbers: the missing ones are taken from "
                          "the next line (or are 0 at the end of the file)");
        if (out_of_order_.count)
            out.push_back(where(out_of_order_, "has", "have") + " a time earlier than a line above: the show takes the "
                          "entries in file order, and none begins before every entry above it has");
        if (!has_end_cue) out.push_back("the show reads no end cue (kind 100): it runs until Esc, and a capture needs --until");
        return out;
    }
private:
    struct Seen {
        std::size_t count = 0;
        int first = 0;
    };
    static void note(Seen& seen, int line) {
        if (seen.count++ == 0) seen.first = line;
    }
    static std::string where(const Seen& seen, const char* one, const char* more) {
        if (seen.count == 1) return "line " + std::to_string(seen.first) + " " + one;
        return std::to_string(seen.count) + " lines (the first is line " + std::to_string(seen.first) + ") " + more;
    }
    bool bom_ = false;
    Seen lone_cr_, short_lines_, out_of_order_;
    bool any_time_ = false;
    std::uint32_t latest_time_ = 0;
};

}  // namespace

TimelineParse parse_timeline(std::string_view bytes, TimelineErrors mode) {
    // Ctrl-Z ends a text file for the classic reader.
    if (const void* eof = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0x1A, bytes.size()))
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()));

    TimelineParse result;
    Warnings warnings;
    if (mode == TimelineErrors::Check) warnings.scan_bytes(bytes);
    ByteReader reader(bytes);
    // Past the first bad line, Check only looks: the table and the cues are the show's.
    bool table_done = false;
    static const char* const kFields[3] = {"Time", "Kind", "Param"};
    while (!reader.at_end()) {
        // The entry exists before its numbers are read, so a failing line still leaves one.
        if (!table_done) result.entries.emplace_back();
        TTimelineEntry entry;
        std::optional<TimelineError> line_error;
        int first_line = 0;
        bool spans_lines = false;
        for (int field = 0; field < 3; ++field) {
            Run run = reader.next_run();
            if (field == 0) first_line = run.line;
            if (run.text.empty()) {  // end of file: the number is 0
                spans_lines = true;
                continue;
            }
            if (run.line != first_line) spans_lines = true;
            std::int64_t value = 0;
            Conversion c = field == 0 ? convert(run.text, kInt64Max, kInt64Max + 1, value)
                                      : convert(run.text, kInt32Max, kInt32Max + 1, value);
            if (c == Conversion::Ok) {
                if (field == 0) entry.Time = static_cast<std::uint32_t>(value);  // low 32 bits
                else if (field == 1) entry.Kind = static_cast<std::int32_t>(value);
                else entry.Param = static_cast<std::int32_t>(value);
            } else if (!line_error) {
                line_error = TimelineError{run.line, kFields[field], std::string(run.text),
                                           c == Conversion::NotANumber ? "is not a number" : "is out of range"};
            }
        }
        reader.skip_line();
        // Blanks after the last line make an entry of nothing, which is no author's mistake to warn of.
        const bool nothing = spans_lines && entry.Time == 0 && entry.Kind == 0 && entry.Param == 0 && !line_error &&
                             reader.at_end();
        if (mode == TimelineErrors::Check && !nothing) warnings.entry(first_line, spans_lines, entry.Time, entry.Kind);
        if (!table_done) result.entries.back() = entry;
        if (line_error) {
            if (result.errors.size() < kListedTimelineErrors) result.errors.push_back(std::move(*line_error));
            else ++result.unlisted_errors;
            if (mode == TimelineErrors::StopAtFirst) break;
            if (mode == TimelineErrors::Check) table_done = true;
            continue;
        }
        if (table_done) continue;
        if (entry.Kind == 100) result.end_time = entry.Time;
        if (entry.Kind == 99) result.music_time = entry.Time;
    }
    if (mode == TimelineErrors::Check) result.warnings = warnings.text(result.end_time.has_value());
    return result;
}

TimelineParse read_timeline_file(const std::string& path, TimelineErrors mode) {
    auto failed = [&](const std::string& reason) {
        TimelineParse result;
        result.errors.push_back(TimelineError{0, "", "", path + ": " + reason});
        return result;
    };
    // Memory running out is this file's failure like any other, in every mode.
    try {
        // Nothing after a Ctrl-Z is read, so a huge tail behind one costs nothing.
        const std::string bytes = read_bounded_file(path, kTimelineMaxBytes, 0x1A);
        return parse_timeline(bytes, mode);
    } catch (const FileReadError& e) {
        return failed(e.reason());
    } catch (const std::bad_alloc&) {
        return failed("is too large for the memory left");
    }
}

void TimelineIndex::rebuild(const std::vector<TTimelineEntry>& entries, std::size_t count) {
    latest_.clear();
    latest_.reserve(count);
    std::uint32_t latest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        latest = std::max(latest, entries[i].Time);
        latest_.push_back(latest);
    }
}

std::size_t TimelineIndex::passed(std::uint32_t show_time) const {
    return static_cast<std::size_t>(std::upper_bound(latest_.begin(), latest_.end(), show_time) - latest_.begin());
}

int run_timeline_check(std::ostream& out, std::ostream& err) {
    const std::string path = data_path(kTimelineFileName);
    // The table is the one the show would run with, cut at the first bad line; the report lists
    // the bad lines of the whole file, up to a bound, and counts the rest.
    const TimelineParse parse = read_timeline_file(path, TimelineErrors::Check);
    for (const TTimelineEntry& e : parse.entries) out << e.Time << ' ' << e.Kind << ' ' << e.Param << '\n';
    out << "music " << parse.music_time.value_or(kDefaultMusicTime) << '\n';
    out << "end " << parse.end_time.value_or(kDefaultEndTime) << '\n';
    out.flush();
    if (!parse.ok()) err << kTimelineErrorText << '\n';
    for (const TimelineError& e : parse.errors) {
        if (e.line == 0) err << e.reason << '\n';
        else err << kTimelineFileName << ' ' << describe(e) << '\n';
    }
    if (parse.unlisted_errors > 0)
        err << kTimelineFileName << ": " << parse.unlisted_errors << " more bad line"
            << (parse.unlisted_errors == 1 ? "" : "s") << " not listed\n";
    for (const std::string& w : parse.warnings) err << kTimelineFileName << ": warning: " << w << '\n';
    return parse.ok() ? 0 : 1;
}
