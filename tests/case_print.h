// What the parameterised tests share to name and print their cases: without a printer GoogleTest
// shows a case as its raw bytes, and the discovered test list carries them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ios>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace case_print {

// Past this many bytes a text shows its beginning and its size: some cases are megabytes.
constexpr std::size_t kShownBytes = 48;

// Text on one line of printable ASCII: GoogleTest's own string printer adds an "As Text" line
// for UTF-8, and a second line in `--gtest_list_tests` would read as a test of its own.
inline void print_value(std::ostream& os, std::string_view text) {
    const bool cut = text.size() > kShownBytes;
    os << '"';
    for (const char ch : text.substr(0, cut ? kShownBytes / 2 : text.size())) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') os << '\\' << ch;
        else if (ch == '\n') os << "\\n";
        else if (ch == '\r') os << "\\r";
        else if (ch == '\t') os << "\\t";
        else if (byte >= 0x20 && byte < 0x7F) os << ch;
        else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            os << escaped;
        }
    }
    if (cut) os << "...\" (" << text.size() << " bytes)";
    else os << '"';
}
inline void print_value(std::ostream& os, const std::string& text) { print_value(os, std::string_view(text)); }
inline void print_value(std::ostream& os, const char* text) {
    if (text) print_value(os, std::string_view(text));
    else os << "null";
}
inline void print_value(std::ostream& os, char32_t code) {
    char shown[12];
    std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(code));
    os << shown;
}
inline void print_value(std::ostream& os, bool value) { os << (value ? "true" : "false"); }

template <typename T>
void print_value(std::ostream& os, const T& value);

template <typename T>
void print_value(std::ostream& os, const std::optional<T>& value) {
    if (value) print_value(os, *value);
    else os << "none";
}
template <typename List>
void print_list(std::ostream& os, const List& items) {
    os << '{';
    bool first = true;
    for (const auto& item : items) {
        os << (first ? "" : ", ");
        print_value(os, item);
        first = false;
    }
    os << '}';
}
template <typename T>
void print_value(std::ostream& os, const std::vector<T>& items) { print_list(os, items); }
inline void print_value(std::ostream& os, const std::u32string& codes) { print_list(os, codes); }

// Numbers, and types with a PrintTo of their own.
template <typename T>
void print_value(std::ostream& os, const T& value) {
    os << ::testing::PrintToString(value);
}

}  // namespace case_print

// A case's fields as "label=value label=value".
class CaseFields {
public:
    explicit CaseFields(std::ostream* os) : os_(os) {}
    template <typename T>
    CaseFields& operator()(const char* label, const T& value) {
        case_print::print_value(next(label), value);
        return *this;
    }
    // A value shown by the test's own words (an enum's name, a list in the table's notation).
    template <typename T>
    CaseFields& plain(const char* label, const T& value) {
        next(label) << value;
        return *this;
    }
    // Colours and bit patterns.
    CaseFields& hex(const char* label, unsigned long long value) {
        next(label) << "0x" << std::hex << std::uppercase << value << std::dec << std::nouppercase;
        return *this;
    }

private:
    std::ostream& next(const char* label) {
        *os_ << (first_ ? "" : " ") << label << '=';
        first_ = false;
        return *os_;
    }
    std::ostream* os_;
    bool first_ = true;
};

// A test-name piece for a number after its word: digits, with "Minus" for a sign GoogleTest does
// not allow ("Mode", -2 gives "ModeMinus2").
inline std::string number_name(const char* word, long long value) {
    std::string name = word;
    if (value < 0) name += "Minus";
    const auto magnitude = static_cast<unsigned long long>(value);
    name += std::to_string(value < 0 ? 0ull - magnitude : magnitude);
    return name;
}
