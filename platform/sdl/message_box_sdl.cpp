#include "message_box.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <SDL.h>

namespace {
ErrorBoxHook g_hook;
SDL_Window* g_parent = nullptr;
std::atomic<bool> g_cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

// SDL shows the box from a process of its own (a forked child on X11, a dialog program on
// Wayland) and waits for it, retrying through signals: the box only goes when that process does.
void end_box_processes(pid_t thread) {
    std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
    for (long pid; children >> pid;)
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}
}  // namespace

void set_error_box_parent(void* window) { g_parent = static_cast<SDL_Window*>(window); }

void set_error_box_hook(ErrorBoxHook hook) { g_hook = std::move(hook); }

void cancel_error_boxes() { g_cancelled.store(true); }

void show_error_box(const std::string& caption, const std::string& text) {
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    if (g_cancelled.load()) return;
    // A watcher ends the box's process once a stop is asked for; a handler alone could miss a
    // box that opens just after the signal.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::atomic<bool> open{true};
    std::thread watcher([&] {
        while (open.load()) {
            if (g_cancelled.load()) end_box_processes(self);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Modal until dismissed; without any display the text still reaches the user.
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), g_parent);
    open.store(false);
    watcher.join();
    if (shown != 0 && !g_cancelled.load())
        std::fprintf(stderr, "%s: %s (no message box: %s)\n", caption.c_str(), text.c_str(), SDL_GetError());
}
