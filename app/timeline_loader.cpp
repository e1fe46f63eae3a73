#include "timeline_loader.h"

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

TimelineParse parse_timeline(std::string_view bytes, TimelineErrors mode) {
    // Ctrl-Z ends a text file for the classic reader.
    if (const void* eof = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0x1A, bytes.size()))
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()));

    TimelineParse result;
    ByteReader reader(bytes);
    static const char* const kFields[3] = {"Time", "Kind", "Param"};
    while (!reader.at_end()) {
        // The entry exists before its numbers are read, so a failing line still leaves one.
        result.entries.emplace_back();
        TTimelineEntry entry;
        std::optional<TimelineError> line_error;
        for (int field = 0; field < 3; ++field) {
            Run run = reader.next_run();
            if (run.text.empty()) continue;  // end of file: the number is 0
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
        result.entries.back() = entry;
        if (line_error) {
            result.errors.push_back(std::move(*line_error));
            if (mode == TimelineErrors::StopAtFirst) break;
            continue;
        }
        if (entry.Kind == 100) result.end_time = entry.Time;
        if (entry.Kind == 99) result.music_time = entry.Time;
    }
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

int run_timeline_check(std::ostream& out, std::ostream& err) {
    const std::string path = data_path(kTimelineFileName);
    // The table is the one the show would run with, cut at the first bad line; the report names them all.
    const TimelineParse parse = read_timeline_file(path);
    for (const TTimelineEntry& e : parse.entries) out << e.Time << ' ' << e.Kind << ' ' << e.Param << '\n';
    out << "music " << parse.music_time.value_or(kDefaultMusicTime) << '\n';
    out << "end " << parse.end_time.value_or(kDefaultEndTime) << '\n';
    out.flush();
    if (parse.ok()) return 0;
    err << kTimelineErrorText << '\n';
    TimelineParse all = read_timeline_file(path, TimelineErrors::CollectAll);
    if (all.ok()) all.errors = parse.errors;  // the file changed between the two reads
    for (const TimelineError& e : all.errors) {
        if (e.line == 0) err << e.reason << '\n';
        else err << kTimelineFileName << ' ' << describe(e) << '\n';
    }
    return 1;
}
