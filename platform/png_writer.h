// PNG files of pictures (8-bit RGB).
#pragma once

#include <string>

#include "picture.h"

void write_png(const std::string& path, const Picture& picture); // throws std::runtime_error
