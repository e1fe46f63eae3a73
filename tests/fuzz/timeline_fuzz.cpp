// Any bytes as "Efekty.dat".
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* problem = fuzz::timeline({reinterpret_cast<const char*>(data), size})) {
        std::fprintf(stderr, "timeline_fuzz: %s\n", problem);
        // A returned problem is turned into an abort, because libFuzzer keeps the input that
        // crashed the process.
        std::abort();
    }
    return 0;
}
