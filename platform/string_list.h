// Text files as lists of lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStringList {
public:
    // Replaces the contents with the file's lines: CR LF, LF or CR end a line, a last
    // unterminated line counts, a NUL byte ends the text. Throws std::runtime_error
    // when the file cannot be opened or read.
    void LoadFromFile(const std::string& path);
    void SetText(std::string_view bytes);   // the same splitting on bytes in memory
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_[static_cast<std::size_t>(i)]; }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
private:
    std::vector<std::string> lines_;
};

// Text of unknown encoding to UTF-8: valid UTF-8 is kept, anything else is read as Windows-1250.
std::string decode_8bit_text(std::string_view bytes);
