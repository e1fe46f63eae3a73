// Reading the data files on Windows: a handle opened without waiting for anything, refused
// unless it is a file on disk (no folders, pipes or consoles to block on), read in chunks.
#include "file_read.h"

#include "file_read_gather.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <windows.h>

#include "windows_text.h"

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
private:
    HANDLE h_;
};

// The common failures in the C library's words, so that the messages read as on Linux.
std::string system_reason(const char* what, DWORD error) {
    int code = 0;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: code = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: code = EACCES; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: code = ENOMEM; break;
        default: break;
    }
    return std::string(what) + " (" + (code ? std::string(std::strerror(code)) : windows_error_text(error)) + ")";
}

}  // namespace

std::string read_bounded_file(const std::string& path, std::size_t bound, int stop) {
    using Kind = FileReadError::Kind;
    // Backup semantics let a folder open too, so that it is refused as one below.
    Handle file(CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) throw FileReadError(Kind::Open, path, system_reason("cannot be opened", GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileReadError(Kind::NotRegular, path, "is not a regular file");
    const unsigned long long claimed = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return gather_bounded(
        path, bound, stop, static_cast<std::size_t>(std::min<unsigned long long>(claimed, bound)),
        [&](char* chunk, std::size_t size) -> std::size_t {
            DWORD n = 0;
            if (!ReadFile(file.get(), chunk, static_cast<DWORD>(size), &n, nullptr))
                throw FileReadError(Kind::Read, path, system_reason("cannot be read", GetLastError()));
            return n;
        },
        [](std::string&) {});
}
