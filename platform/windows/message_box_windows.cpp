// The error box on Windows: a real message box with the error icon, owned by the show's window
// so that it stays in front of the full-screen show and the window waits for it.
#include "message_box.h"

#include <atomic>
#include <cstdio>
#include <string>

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include "windows_text.h"

namespace {
ErrorBoxHook g_hook;
SDL_Window* g_parent = nullptr;
std::atomic<bool> g_cancelled{false};
std::atomic<DWORD> g_box_thread{0};

HWND owner_window() {
    if (!g_parent) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(g_parent, &info) && info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
    return nullptr;
}

// Only the dialogs: the show's own window lives on the same thread.
BOOL CALLBACK close_box(HWND window, LPARAM) {
    wchar_t name[16] = {};
    if (GetClassNameW(window, name, 16) > 0 && std::wstring(name) == L"#32770") PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}
}  // namespace

void set_error_box_parent(void* window) { g_parent = static_cast<SDL_Window*>(window); }

void set_error_box_hook(ErrorBoxHook hook) { g_hook = std::move(hook); }

// A console event arrives on a thread of its own: the box's thread is asked to close its windows.
void cancel_error_boxes() {
    g_cancelled.store(true);
    if (const DWORD thread = g_box_thread.load()) EnumThreadWindows(thread, close_box, 0);
}

void show_error_box(const std::string& caption, const std::string& text) {
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    if (g_cancelled.load()) return;
    g_box_thread.store(GetCurrentThreadId());
    const int shown = MessageBoxW(owner_window(), utf8_to_wide(text).c_str(), utf8_to_wide(caption).c_str(),
                                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    const DWORD error = GetLastError();
    g_box_thread.store(0);
    // Without a desktop the text still reaches the user.
    if (shown == 0 && !g_cancelled.load())
        std::fprintf(stderr, "%s: %s (no message box: %s)\n", caption.c_str(), text.c_str(), windows_error_text(error).c_str());
}
