// Text files as lists of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines live in one buffer, so that millions of short lines cost four bytes each and
// not an allocation each. The text keeps its line breaks, and where each line ends is found
// only when a line is asked for (or ahead of time, a bounded step at a time with IndexAhead),
// so that taking over a file of millions of lines costs no more than taking over its bytes.
class TStringList {
public:
    static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

    // Replaces the contents with the file's lines: CR LF, LF or CR end a line, a last
    // unterminated line counts, a NUL byte ends the text. Throws std::runtime_error
    // (a FileReadError) when the file cannot be opened or read or holds more than max_bytes.
    void LoadFromFile(const std::string& path, std::size_t max_bytes = kDefaultMaxBytes);
    void SetText(std::string_view bytes);   // the same splitting on bytes in memory
    void SetText(std::string&& bytes);      // the same, taking the bytes over
    int Count() const {                     // finds every line first
        index_until(kAll);
        return static_cast<int>(ends_.size());
    }
    // Whether line i exists; finds the lines up to it, no further.
    bool Has(int i) const {
        if (i < 0) return false;
        index_until(static_cast<std::size_t>(i) + 1);
        return static_cast<std::size_t>(i) < ends_.size();
    }
    // Whether line i has been found already; finds nothing.
    bool Known(int i) const { return i >= 0 && static_cast<std::size_t>(i) < ends_.size(); }
    std::string_view operator[](int i) const {
        const auto at = static_cast<std::size_t>(i);
        index_until(at + 1);
        const std::size_t begin = at == 0 ? 0 : after_break(ends_[at - 1]);
        return std::string_view(text_).substr(begin, ends_[at] - begin);
    }
    // Finds at most `lines` more lines, looking at about `bytes` more bytes at most; true once
    // every line is known.
    bool IndexAhead(std::size_t lines, std::size_t bytes) const;
    void Add(std::string_view line);
    void Clear();
    std::uint64_t Revision() const { return revision_; }  // changes with every change of the lines
private:
    static constexpr std::size_t kAll = static_cast<std::size_t>(-1);
    void index_until(std::size_t lines) const {
        if (ends_.size() < lines && !indexed_) IndexAhead(lines - ends_.size(), kAll);
    }
    // Where the line after a break at `end` starts.
    std::size_t after_break(std::size_t end) const {
        return end + (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1);
    }
    std::uint64_t revision_ = 0;
    std::string text_;                      // every line, with its line break
    // Found lazily: where each line ends in text_ (at its break, or at the end of the text),
    // where the next line starts, and how far the search for its end has looked.
    mutable std::vector<std::uint32_t> ends_;
    mutable std::size_t next_ = 0, searched_ = 0;
    mutable bool indexed_ = true;
};

// Text of unknown encoding to UTF-8: valid UTF-8 is kept, anything else is read as Windows-1250.
std::string decode_8bit_text(std::string_view bytes);
// The same, taking the bytes over: valid UTF-8 costs no copy.
void decode_8bit_text_in_place(std::string& bytes);
