#include "paths.h"

#include <filesystem>
#include <system_error>

std::string executable_directory() {
    std::error_code ec;
    // /proc/self/exe is the real path, so a program started through a link finds its data.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + '/';
}
