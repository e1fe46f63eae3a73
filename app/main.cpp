// Program start: options, the seed, then the show, the check or the capture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "UMain.h"
#include "capture.h"
#include "options.h"
#include "paths.h"
#include "process.h"
#include "random.h"
#include "timeline_loader.h"

namespace {

// Standard output for the reports, remembering why a write failed: by the time the program
// ends, errno has long been overwritten.
class ReportOutput : public std::streambuf {
public:
    ~ReportOutput() override { sync(); }
    // Output nobody received is a failure, as with the standard tools (`--check > /dev/full`).
    int finish(int code) {
        sync();
        if (!failed_) return code;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program_name().c_str(),
                     error_ ? std::strerror(error_) : "write error");
        return 1;
    }
protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return sync() == 0 ? 0 : traits_type::eof();
        const char ch = traits_type::to_char_type(c);
        return put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return put(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    int sync() override {
        if (!failed_ && std::fflush(stdout) != 0) fail();
        return failed_ ? -1 : 0;
    }
private:
    bool put(const char* s, std::size_t n) {
        if (!failed_ && std::fwrite(s, 1, n, stdout) != n) fail();
        return !failed_;
    }
    void fail() {
        failed_ = true;
        error_ = errno;
    }
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    open_standard_streams();
    set_program_name(argc > 0 ? argv[0] : nullptr);
    Options options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionsError& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program_name().c_str(), e.what());
        return 2;
    }
    ReportOutput report;
    std::ostream out(&report);
    if (options.help) {
        out << usage_text(program_name());
        return report.finish(0);
    }
    if (options.version) {
        out << version_text(program_name()) << '\n';
        return report.finish(0);
    }
    if (options.data_directory) set_data_directory(*options.data_directory);
    if (options.check) return report.finish(run_timeline_check(out, std::cerr));

    seed_random(options.seed ? *options.seed : time_of_day_seed());
    // Whatever escapes (no temporary file for the samples, no memory) ends with a message, not an abort.
    try {
        if (options.capture) return run_capture(*options.capture);
        ShowSettings settings;
        settings.screen = options.screen;
        settings.controls.start = options.start;
        settings.controls.author = options.author;
        return run_show(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.what());
        return 1;
    }
}
