/*
 * Shows the error through SDL's simple message box; on failure SDL's own error text becomes the
 * reason handed back.
 */
#include "message_box_native.h"

#include <SDL.h>

bool show_native_error_box(const std::string& caption, const std::string& text, void* sdl_window, std::string& why) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(),
                                 static_cast<SDL_Window*>(sdl_window)) == 0)
        return true;
    why = SDL_GetError();
    return false;
}
