// Where the show finds its data files, and the name it was started under.
#pragma once

#include <filesystem>
#include <string>

std::string executable_directory();           // directory of the program's real path, with trailing '/'
void set_data_directory(const std::string& dir); // override (a trailing '/' is added when missing)
std::string data_directory();                 // the override, else executable_directory()
std::string data_path(const char* file_name); // data_directory() + file_name

// Paths are UTF-8 strings everywhere in the show. std::filesystem's own conversions of narrow
// strings follow the system's code page rules (not UTF-8 on Windows): these convert as UTF-8.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);

// The name the program was started under (the last part of argv[0]), for messages and --help.
void set_program_name(const char* argv0);       // null or empty keeps the built name
const std::string& program_name();              // "tolvik_demo" until set
