#include "convert/translator_text.h"

#include "input/datalines.h"

bool read_text_line(std::istream& in, std::string& line) {
  if (!read_whole_line(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool is_blank_text(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

void trim_blanks_right(std::string& text) {
  const std::size_t last = text.find_last_not_of(" \t");
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::string project_safe(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (c == '"' || c == '#' || c == '{' || c == '}') c = '_';
  return safe;
}
