// Text helpers shared by the readers of foreign formats: whole lines, the
// blank-line tests, and names made safe for the project text they go into.
#pragma once

#include <istream>
#include <string>
#include <string_view>

// One line of any length into `line`, without its line end (a carriage
// return before the line feed is dropped too); false at the end of the input.
bool read_text_line(std::istream& in, std::string& line);

// Empty, or only blanks and tabs.
bool is_blank_text(std::string_view text);

// Removes the blanks and tabs at the end of `text`.
void trim_blanks_right(std::string& text);

// A name copied into a quoted value or a data line of project text: '"'
// would end the value, '#' start a comment, '{' and '}' open or close a
// block; each becomes '_'.
std::string project_safe(std::string_view name);
