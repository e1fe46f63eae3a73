// The system's own error box, one per backend. False (with the reason) when none could be shown.
#pragma once

#include <string>

bool show_native_error_box(const std::string& caption, const std::string& text, void* sdl_window, std::string& why);
