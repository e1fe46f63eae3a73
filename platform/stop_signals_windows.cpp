#include "stop_signals.h"

#include <atomic>
#include <cstdio>

#include <io.h>
#include <windows.h>

namespace {
std::atomic<bool> g_stop_signal{false};

// Runs on a thread of its own. Ctrl+C and Ctrl+Break only set the flag, as the POSIX
// signals do; closing the console, logging off or shutting down end the process once this
// handler returns, so it waits a little for the show's loop to finish in order.
BOOL WINAPI on_console_event(DWORD event) {
    g_stop_signal.store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
    return TRUE;
}
}  // namespace

void install_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_signal_received() { return g_stop_signal.load(); }

// Windows reports a closed pipe as a write error already.
BrokenPipeGuard::BrokenPipeGuard() = default;
BrokenPipeGuard::~BrokenPipeGuard() = default;

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }
