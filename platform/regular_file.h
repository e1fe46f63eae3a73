// Whole regular files into memory; directories, devices and pipes are refused so that a
// misplaced path can neither hang nor flood the show. Paths are UTF-8 on every system.
#pragma once

#include <string>

// Throws std::runtime_error naming the path and the reason.
std::string read_regular_file(const std::string& path);
