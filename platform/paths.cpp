/*
 * Builds data file paths by plain concatenation, so the stored override is either empty, meaning
 * the executable's directory, or ends in a slash or backslash.
 */
#include "paths.h"

namespace {
std::string g_data_dir;

std::string with_slash(std::string dir) {
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    return dir;
}
}  // namespace

void set_data_directory(const std::string& dir) { g_data_dir = dir.empty() ? std::string() : with_slash(dir); }

std::string data_directory() { return g_data_dir.empty() ? executable_directory() : g_data_dir; }

std::string data_path(const char* file_name) { return data_directory() + file_name; }
