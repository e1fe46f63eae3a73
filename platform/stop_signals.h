// Requests from outside to end the program in order (Ctrl+C, a terminate request, the console
// closing), and the process-wide settings a capture needs while it writes to pipes.
#pragma once

// The show's loop polls the flag; the handlers only set it.
void install_stop_signals();
bool stop_signal_received();

// While one exists, writing to a pipe whose reader has gone returns an error instead of ending
// the program (nothing to do where there is no such signal).
class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;
private:
    void* saved_ = nullptr;
};

bool stderr_is_terminal();
