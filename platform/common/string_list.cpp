/*
 * Keeps a whole text in one string and finds its lines on demand. Loading only stores the bytes;
 * IndexAhead later notes in ends_ where each line stops, resuming from the point the previous call
 * reached. Add needs the complete index first, since it appends both to the text and to ends_. The
 * decoding functions stand apart from the list: they leave valid UTF-8 as it is and convert other
 * bytes through a 128-entry table.
 */
#include "string_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "file_read.h"

namespace {

// Indexed by the byte minus 0x80, as bytes below that are plain ASCII. Every entry is under
// 0x10000, so append_utf8 needs no four-byte form.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    auto continuation = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII, most of any credits file, eight bytes at a time.
        for (std::uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of all eight bytes at once. On a hit i stays at the start
            // of the word, and the code below goes through its bytes singly.
            if (word & 0x8080808080808080u) break;
        }
        // The word loop may have used up the text, and p[i] would then lie past its end.
        if (i == n) break;
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and code points past
        // U+10FFFF; a sequence cut off by the end is not UTF-8 either.
        unsigned lo = 0x80, hi = 0xBF;
        std::size_t length;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence.
            return false;
        }
        // The length is tested first, so p[i + 1] is read only when it lies inside the text.
        if (n - i < length || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!continuation(i + k)) return false;
        i += length;
    }
    return true;
}

// Handles code points below 0x10000 only: 0x20AC takes the last branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void TStringList::LoadFromFile(const std::string& path, std::size_t max_bytes) {
    SetText(read_bounded_file(path, max_bytes));
}

void TStringList::SetText(std::string_view bytes) { SetText(std::string(bytes)); }

void TStringList::SetText(std::string&& bytes) {
    Clear();
    // The text ends at its first NUL byte; whatever follows is dropped.
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
    // Line ends are stored as 32-bit offsets, and the end of the last line can equal the size. The
    // list has already been cleared when this throws.
    if (bytes.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long for a string list");
    text_ = std::move(bytes);
    // An empty text has no lines, so there is nothing left to index.
    indexed_ = text_.empty();
}

// Returns true once the whole text is indexed. next_ is where the current line starts and
// searched_ how far it has been looked through. With ample limits "ab\ncd" puts 2 and then 5 into
// ends_.
bool TStringList::IndexAhead(std::size_t lines, std::size_t bytes) const {
    const char* text = text_.data();
    const std::size_t size = text_.size();
    while (!indexed_ && lines > 0) {
        // Comparing what remains with bytes, rather than adding first, keeps a very large bytes
        // from overflowing the sum.
        const std::size_t limit = size - searched_ > bytes ? searched_ + bytes : size;
        bytes -= limit - searched_;
        // Most lines are short, so a few bytes are looked at one by one before the library's
        // search takes over for a long line.
        std::size_t at = searched_;
        for (const std::size_t few = std::min(limit, at + 32); at < few; ++at)
            if (text[at] == '\n' || text[at] == '\r') break;
        if (at < limit && text[at] != '\n' && text[at] != '\r') {
            const void* lf = std::memchr(text + at, '\n', limit - at);
            const std::size_t lf_at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : limit;
            // Looking for a CR only up to the LF already found keeps a text without CRs from being
            // scanned to the limit again for each long line.
            const void* cr = std::memchr(text + at, '\r', lf_at - at);
            at = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : lf_at;
        }
        if (at == limit && limit < size) {     // the line goes on past what may be looked at now
            // next_ stays at the start of the unfinished line, while searched_ moves on so that
            // the next call does not scan the same bytes again.
            searched_ = limit;
            return false;
        }
        ends_.push_back(static_cast<std::uint32_t>(at));
        --lines;
        // The last line has no break after it and ends at the size of the text. Add recognises
        // this case by that value.
        if (at == size) {
            indexed_ = true;
            break;
        }
        next_ = after_break(at);
        searched_ = next_;
        if (next_ == size) indexed_ = true;    // a break at the very end adds no line
    }
    return indexed_;
}

void TStringList::Add(std::string_view line) {
    index_until(kAll);
    // A separator is needed only when the last line has no break of its own: adding "b" to "a" or
    // to "a\n" gives "a\nb" both times. An empty list gets none.
    const bool separate = !ends_.empty() && ends_.back() == text_.size();
    // Leaves room for the line and a separator within 32-bit offsets, and is tested before text_
    // is touched.
    if (text_.size() + line.size() + 1 >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("text too long for a string list");
    if (separate) text_ += '\n';
    text_.append(line);
    ++revision_;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    next_ = searched_ = text_.size();
    indexed_ = true;
}

void TStringList::Clear() {
    // Add and Clear both raise the revision, and SetText does so through Clear.
    ++revision_;
    text_.clear();
    ends_.clear();
    next_ = searched_ = 0;
    indexed_ = true;
}

void decode_8bit_text_in_place(std::string& bytes) {
    // Text that is already UTF-8 keeps its buffer and is not copied.
    if (!is_valid_utf8(bytes)) bytes = decode_8bit_text(bytes);
}

std::string decode_8bit_text(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // Two bytes per input byte cover most letters; if three-byte characters need more, the string
    // grows by itself.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // char may be signed, and a negative value would pass the ASCII test and miss the table.
        auto c = static_cast<unsigned char>(ch);
        append_utf8(out, c < 0x80 ? char32_t(c) : char32_t(kCp1250High[c - 0x80]));
    }
    return out;
}
