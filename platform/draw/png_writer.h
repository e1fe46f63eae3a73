// PNG files of pictures (8-bit RGB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

std::vector<std::uint8_t> encode_png(const Picture& picture);    // the whole file's bytes; throws std::runtime_error
void write_png(const std::string& path, const Picture& picture); // throws std::runtime_error
