/*
 * Opens the file, refuses anything that is not a disk file, then reads it in blocks up to the end.
 */
#include "regular_file.h"

#include <stdexcept>

#include <windows.h>

#include "windows_text.h"

std::string read_regular_file(const std::string& path) {
    HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error(path + ": " + windows_error_text(GetLastError()));
    // Closes the handle on return and on every throw below; it is created after the check for an
    // invalid handle, so it always holds a real one.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    // Pipes and consoles could block or never end; a directory cannot be opened this way at all.
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size))
        throw std::runtime_error(path + ": not a regular file");
    std::string bytes;
    // Reserves room only; a successful read of 0 bytes marks the end.
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr))
            throw std::runtime_error(path + ": " + windows_error_text(GetLastError()));
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}
