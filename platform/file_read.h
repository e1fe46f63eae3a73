// Reading the data files the show is handed from outside: whole regular files, never more
// than a stated bound. The only place with the system calls for it (a port gives it a twin).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Why a file could not be read. what() is "PATH: REASON".
class FileReadError : public std::runtime_error {
public:
    enum class Kind { Open, NotRegular, TooLarge, Read, Memory };
    FileReadError(Kind kind, const std::string& path, const std::string& reason)
        : std::runtime_error(path + ": " + reason), kind_(kind), reason_(reason) {}
    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }   // without the path
private:
    Kind kind_;
    std::string reason_;
};

// The bytes of a regular file, up to and not including the first `stop` byte (-1: none).
// Refuses folders, devices and FIFOs (opening never blocks), and anything holding more than
// `bound` bytes (it reads one 64 KiB chunk past the bound at most, and keeps none of it).
// Only the bytes actually read count, not the size the file claims, so a file
// under /proc that claims 0 bytes or never ends is bounded too. Running out of memory is a
// failed read (Kind::Memory), not an exception of its own.
std::string read_bounded_file(const std::string& path, std::size_t bound, int stop = -1);

// "64 MiB", "512 KiB", "100 bytes": a bound as the messages give it.
inline std::string describe_size(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}
