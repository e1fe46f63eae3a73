// A modal error box with one OK button; without a display the text goes to stderr.
#pragma once

#include <functional>
#include <string>

void show_error_box(const std::string& caption, const std::string& text);

// Tests and the capture mode replace the box (an empty function restores it).
using ErrorBoxHook = std::function<void(const std::string& caption, const std::string& text)>;
void set_error_box_hook(ErrorBoxHook hook);

// The window the box belongs to, so that it stays in front of a full-screen show (the screen
// backend's own window handle, or null). The screen display sets it while it is open.
void set_error_box_parent(void* window);

// Closes an open box and keeps any later one from opening, so that a stop signal ends the
// program whatever is on screen. Safe to call from a signal handler.
void cancel_error_boxes();
