// Path and argument helpers of the run driver: the project path as the
// command line gives it, the names derived from it, and the integer options.
#pragma once

#include <string>

// The project path with every "./" that stands for the current folder inside
// the path dropped ("data/./p.vlp" gives "data/p.vlp"); a leading "./" and
// every ".." are kept, so the file named is always the file opened.
std::string clean_project_path(const std::string& path);

// True when the text holds a carriage return or a line feed.
bool holds_line_break(const std::string& text);

// Everything up to and including the last '/' or '\'; empty without one.
std::string folder_of(const std::string& path);

// Everything after the last '/' or '\'; the whole path without one.
std::string file_name_of_path(const std::string& path);

// The path without the extension of its file name ("data/p.vlp" gives
// "data/p"; a dot in a folder name is never taken for one).
std::string without_extension(const std::string& path);

// A numeric option: the longest leading number (leading blanks skipped, text
// that begins with none gives 0), truncated toward zero and held within the
// range of int.
int argument_as_int(const char* text);
