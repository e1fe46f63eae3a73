#include "message_box_native.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include "windows_text.h"

// A real Windows box with the error icon, owned by the show's window so that it stays in
// front of the full-screen show and the window waits for it.
bool show_native_error_box(const std::string& caption, const std::string& text, void* sdl_window, std::string& why) {
    HWND owner = nullptr;
    if (sdl_window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) && info.subsystem == SDL_SYSWM_WINDOWS)
            owner = info.info.win.window;
    }
    if (MessageBoxW(owner, utf8_to_wide(text).c_str(), utf8_to_wide(caption).c_str(), MB_OK | MB_ICONERROR) != 0)
        return true;
    why = windows_error_text(GetLastError());
    return false;
}
