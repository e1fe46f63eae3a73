// The part of reading a bounded file that is the same on every system: the bytes gathered
// chunk by chunk up to the bound, cut at the stop byte, and memory running out reported as a
// failed read. Each system's reader supplies only its read call.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "file_read.h"

// read_chunk(buffer, size) gives the bytes it read, 0 at the end, and throws its own errors.
// `claimed` (the size the file says it has) only sizes the first allocation; prepare sees the
// buffer once reserved.
template <class ReadChunk, class Prepare>
std::string gather_bounded(const std::string& path, std::size_t bound, int stop, std::size_t claimed,
                           ReadChunk read_chunk, Prepare prepare) {
    using Kind = FileReadError::Kind;
    const std::string too_large = "is larger than " + describe_size(bound);
    try {
        std::string bytes;
        if (claimed > 0) bytes.reserve(std::min(claimed, bound));
        prepare(bytes);
        char chunk[1 << 16];
        for (;;) {
            // Whole chunks: some files under /proc refuse reads of odd sizes. One chunk past the
            // bound at most is read to know the file is too large.
            const std::size_t got = read_chunk(chunk, sizeof chunk);
            if (got == 0) break;
            if (stop >= 0) {
                if (const void* at = std::memchr(chunk, stop, got)) {
                    // A huge tail behind the stop byte costs nothing.
                    const auto kept = static_cast<std::size_t>(static_cast<const char*>(at) - chunk);
                    if (kept > bound - bytes.size()) throw FileReadError(Kind::TooLarge, path, too_large);
                    bytes.append(chunk, kept);
                    return bytes;
                }
            }
            if (got > bound - bytes.size()) throw FileReadError(Kind::TooLarge, path, too_large);
            bytes.append(chunk, got);
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        throw FileReadError(Kind::Memory, path, "is too large for the memory left");
    } catch (const std::length_error&) {
        throw FileReadError(Kind::Memory, path, "is too large for the memory left");
    }
}
