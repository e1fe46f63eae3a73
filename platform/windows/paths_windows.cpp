#include "paths.h"

#include <algorithm>
#include <vector>

#include <windows.h>

#include "windows_text.h"

std::string executable_directory() {
    // The module's own path in wide characters, so that a folder named in any script works.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return "./";
        if (n < buffer.size()) {
            const std::wstring exe(buffer.data(), n);
            const std::size_t cut = exe.find_last_of(L"\\/");
            if (cut == std::wstring::npos) return "./";
            std::string dir = wide_to_utf8(exe.substr(0, cut + 1));
            std::replace(dir.begin(), dir.end(), '\\', '/');
            return dir;
        }
        if (buffer.size() >= 32768) return "./";  // the longest path Windows has
        buffer.resize(buffer.size() * 2);
    }
}
