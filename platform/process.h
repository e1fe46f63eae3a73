// Other programs the show starts (the video encoder), and the signals that stop a long run.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct SpawnError : std::runtime_error {
    SpawnError(const std::string& what, bool missing) : std::runtime_error(what), not_found(missing) {}
    bool not_found;                         // the program is not on PATH
};

// One program started with an argument vector (never through a shell, so any argument is
// safe), found on PATH. It runs in its own process group, so the terminal's Ctrl-C reaches
// only us, and it is killed when we die, even by SIGKILL. stdout is /dev/null, stderr is ours.
class ChildProgram {
public:
    // with_input: its stdin is a pipe fed by write_input; else /dev/null. Throws SpawnError.
    ChildProgram(const std::vector<std::string>& argv, bool with_input);
    ~ChildProgram();                        // one still running is killed and reaped
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Input (never blocks for more than a moment without asking give_up, with the bytes taken
    // so far, whether to stop trying)
    enum class Written { All, ReaderGone, GaveUp };
    Written write_input(const void* data, std::size_t size, const std::function<bool(std::size_t taken)>& give_up);
    void close_input();                     // the program sees the end of its input

    // The end: its exit status, or 128 + the signal that ended it. With give_up, asked every
    // few milliseconds: when it says so the program is killed and nullopt returned.
    std::optional<int> wait(const std::function<bool()>& give_up = {});
    void kill();                            // ends it at once and reaps it
    bool running() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int input_ = -1;
    [[maybe_unused]] void* handles_ = nullptr;  // where a number is not enough (Windows' handles)
};

// While one of these lives, SIGINT, SIGTERM and SIGHUP are caught and counted instead of
// ending the process, and SIGPIPE and SIGXFSZ are ignored, so that a write to a closed pipe or
// past the file-size limit fails with an error to report. The handlers catch with SA_RESTART:
// a file write under way is never cut short. The previous handling returns at the end.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    unsigned count() const;                 // stop signals caught so far
    int last() const;                       // the latest of them, 0 when none
};

std::string signal_name(int signal);        // "SIGINT", ...

// The show's own stop requests, for the whole run: SIGINT and SIGTERM (on Windows Ctrl+C,
// Ctrl+Break and closing the console) set a flag its loop polls and close an open error box,
// which would otherwise keep the loop from ever seeing the flag.
void install_stop_signals();
bool stop_signal_received();

bool stderr_is_terminal();                  // progress lines may redraw themselves

// First thing at start: a standard stream the program was started without (`2>&-`) is opened on
// the null device, so that no file the program opens later takes its place and receives its
// messages. Where streams are not inherited (a page) it does nothing.
void open_standard_streams();
