// UTF-8 and the wide strings of the Windows API.
#pragma once

#include <string>

std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);
std::string windows_error_text(unsigned long code);  // FormatMessage's text, in UTF-8, trimmed
