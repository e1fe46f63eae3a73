// Any bytes as "Napisy.dat".
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"
#include "paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TDirectDrawSurface* back = [] {
        set_data_directory("/nonexistent/tolvik-fuzz");  // no credits file: each input is the whole text
        auto* surface = new TDirectDrawSurface;
        surface->SetSize(800, 600);
        return surface;
    }();
    if (const char* problem = fuzz::credits({reinterpret_cast<const char*>(data), size}, *back)) {
        std::fprintf(stderr, "credits_fuzz: %s\n", problem);
        std::abort();
    }
    return 0;
}
