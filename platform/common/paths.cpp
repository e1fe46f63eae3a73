/*
 * Keeps the data folder and program name as process-wide strings and converts paths to and from
 * UTF-8.
 */
#include "paths.h"

#include <filesystem>

namespace {
std::string g_data_dir;
std::string g_program_name = "tolvik_demo";

std::string with_slash(std::string dir) {
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    return dir;
}
}  // namespace

void set_data_directory(const std::string& dir) { g_data_dir = dir.empty() ? std::string() : with_slash(dir); }

std::string data_directory() { return g_data_dir.empty() ? executable_directory() : g_data_dir; }

// Adds no separator itself, which is why with_slash ends a chosen folder with one.
std::string data_path(const char* file_name) { return data_directory() + file_name; }

// Going through u8string makes the path read the bytes as UTF-8 rather than in the system's narrow
// encoding.
std::filesystem::path fs_path(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void set_program_name(const char* argv0) {
    if (!argv0) return;
    const std::string name = utf8_path(fs_path(argv0).filename());
    // A path ending in a slash has no file name, so the earlier name stays.
    if (!name.empty()) g_program_name = name;
}

const std::string& program_name() { return g_program_name; }
