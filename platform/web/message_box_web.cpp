// The error box in a web page: an HTML dialog in the show's place. A page cannot wait for it,
// so the box only opens here; the page holds the show back until it is dismissed.
#include <emscripten.h>

#include <cstdio>

#include "message_box.h"

namespace {

ErrorBoxHook g_hook;

// Module.showErrorBox is the page's; without a page (a test run under Node) the text goes to stderr.
EM_JS(int, open_page_box, (const char* caption, const char* text), {
    if (typeof Module.showErrorBox !== 'function') return 0;
    Module.showErrorBox(UTF8ToString(caption), UTF8ToString(text));
    return 1;
});

}  // namespace

void set_error_box_parent(void*) {}

void set_error_box_hook(ErrorBoxHook hook) { g_hook = std::move(hook); }

void show_error_box(const std::string& caption, const std::string& text) {
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    if (!open_page_box(caption.c_str(), text.c_str()))
        std::fprintf(stderr, "%s: %s (no message box: no page)\n", caption.c_str(), text.c_str());
}
