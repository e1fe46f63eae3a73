/*
 * Turns SIGINT and SIGTERM into a flag that the program reads when it chooses, and ignores SIGPIPE
 * for the lifetime of a guard object.
 */
#include "stop_signals.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {
std::atomic<bool> g_stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_stop_signal(int) { g_stop_signal.store(true); }
}  // namespace

void install_stop_signals() {
    // Zeroed flags leave out SA_RESTART, so a blocking system call may return early with EINTR.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return g_stop_signal.load(); }

BrokenPipeGuard::BrokenPipeGuard() {
    using Action = struct sigaction;
    auto* old = new Action();
    Action ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, old);
    saved_ = old;
}

BrokenPipeGuard::~BrokenPipeGuard() {
    auto* old = static_cast<struct sigaction*>(saved_);
    // Restores whatever was saved, so nested guards must end in reverse order.
    sigaction(SIGPIPE, old, nullptr);
    delete old;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }
