// Where the show finds its data files.
#pragma once

#include <string>

std::string executable_directory();           // directory of the program's real path, with trailing '/'
void set_data_directory(const std::string& dir); // override (a trailing '/' is added when missing)
std::string data_directory();                 // the override, else executable_directory()
std::string data_path(const char* file_name); // data_directory() + file_name
