// Any bytes as "Aryx.s3m". The file lives in memory and is opened by its /proc path like any file.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        const int fd = memfd_create("Aryx.s3m", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    if (const char* problem = fuzz::module({reinterpret_cast<const char*>(data), size}, path)) {
        std::fprintf(stderr, "module_fuzz: %s\n", problem);
        std::abort();
    }
    return 0;
}
