// Child programs and stop signals in a page: a page starts no programs, so every program counts
// as missing (recording to a video file then fails as where ffmpeg is not installed), and no
// signal ever arrives.
#include "process.h"

#include <unistd.h>

ChildProgram::ChildProgram(const std::vector<std::string>& argv, bool) {
    throw SpawnError((argv.empty() ? std::string("a program") : argv[0]) + " was not found on PATH", true);
}

ChildProgram::~ChildProgram() = default;

ChildProgram::Written ChildProgram::write_input(const void*, std::size_t, const std::function<bool(std::size_t)>&) {
    return Written::ReaderGone;
}

void ChildProgram::close_input() { input_ = -1; }

std::optional<int> ChildProgram::wait(const std::function<bool()>&) { return 127; }

void ChildProgram::kill() {}

StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;
unsigned StopSignals::count() const { return 0; }
int StopSignals::last() const { return 0; }

void install_stop_signals() {}
bool stop_signal_received() { return false; }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void open_standard_streams() {}
