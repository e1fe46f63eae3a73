// Text files as lists of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines live in one buffer, so that millions of short lines cost four bytes each and
// not an allocation each.
class TStringList {
public:
    static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

    // Replaces the contents with the file's lines: CR LF, LF or CR end a line, a last
    // unterminated line counts, a NUL byte ends the text. Throws std::runtime_error
    // (a FileReadError) when the file cannot be opened or read or holds more than max_bytes.
    void LoadFromFile(const std::string& path, std::size_t max_bytes = kDefaultMaxBytes);
    void SetText(std::string_view bytes);   // the same splitting on bytes in memory
    void SetText(std::string&& bytes);      // the same, splitting in place
    int Count() const { return static_cast<int>(ends_.size()); }
    std::string_view operator[](int i) const {
        const auto at = static_cast<std::size_t>(i);
        const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
        return std::string_view(text_).substr(begin, ends_[at] - begin);
    }
    void Add(std::string_view line);
    void Clear();
    std::uint64_t Revision() const { return revision_; }  // changes with every change of the lines
private:
    std::uint64_t revision_ = 0;
    std::string text_;                      // every line, one after another, without breaks
    std::vector<std::uint32_t> ends_;       // where each line ends in text_
};

// Text of unknown encoding to UTF-8: valid UTF-8 is kept, anything else is read as Windows-1250.
std::string decode_8bit_text(std::string_view bytes);
// The same, taking the bytes over: valid UTF-8 costs no copy.
void decode_8bit_text_in_place(std::string& bytes);
