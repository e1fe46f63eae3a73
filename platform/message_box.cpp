#include "message_box.h"

#include <cstdio>

#include "message_box_native.h"

namespace {
ErrorBoxHook g_hook;
void* g_parent = nullptr;
}  // namespace

void set_error_box_parent(void* sdl_window) { g_parent = sdl_window; }

void set_error_box_hook(ErrorBoxHook hook) { g_hook = std::move(hook); }

void show_error_box(const std::string& caption, const std::string& text) {
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    // Modal until dismissed; without any display the text still reaches the user.
    std::string why;
    if (!show_native_error_box(caption, text, g_parent, why))
        std::fprintf(stderr, "%s: %s (no message box: %s)\n", caption.c_str(), text.c_str(), why.c_str());
}
