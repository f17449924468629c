// Path and argument helpers of the run driver: the project path as the
// command line gives it, the names derived from it, and the integer options.
#pragma once

#include <optional>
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

// An integer option of the command line: exactly one of "0" to `highest`.
// Anything else ("abc", "7", "nan", "0.9", "") has no value, so that a typo
// never stands for 0 (which would reset the output file).
std::optional<int> option_integer(const std::string& text, int highest);

// True when the argument is exactly a help option, "-help" or "--help" in
// any letter case; a file name holding those letters is none.
bool is_help_option(const std::string& argument);

// True when the argument asks for silent mode: it holds "RUN_SILENT" in any
// letter case. Such an argument is no option value.
bool asks_for_silent_mode(const std::string& argument);
