#include "message_box.h"

#include <cstdio>

#include <SDL.h>

namespace {
ErrorBoxHook g_hook;
SDL_Window* g_parent = nullptr;
}  // namespace

void set_error_box_parent(void* sdl_window) { g_parent = static_cast<SDL_Window*>(sdl_window); }

void set_error_box_hook(ErrorBoxHook hook) { g_hook = std::move(hook); }

void show_error_box(const std::string& caption, const std::string& text) {
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    // Modal until dismissed; without any display the text still reaches the user.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), g_parent) != 0)
        std::fprintf(stderr, "%s: %s (no message box: %s)\n", caption.c_str(), text.c_str(), SDL_GetError());
}
