#include "input/datalines.h"

bool read_whole_line(std::istream& in, std::string& line) { return static_cast<bool>(std::getline(in, line)); }

std::string clean_project_line(std::string_view line, char separator, int idColumns, KeptSpan kept) {
  std::string out;
  out.reserve(line.size());
  int columnsDone = 0;
  bool inColumn = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (kept.from <= i && i < kept.to) {
      out.push_back(c);
      inColumn = true;
      continue;
    }
    // The separator test comes before the comment: a '#' separator between
    // loci is a blank.
    const bool folded = separator != '\0' && c == separator && idColumns >= 0 && columnsDone >= idColumns;
    if (folded || c == '\r' || c == '\t' || c == ' ') {
      if (inColumn) ++columnsDone;
      inColumn = false;
      if (out.empty() || out.back() != ' ') out.push_back(' ');
      continue;
    }
    if (c == '#') break;
    out.push_back(c);
    inColumn = true;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

DataLineReader::DataLineReader(std::istream& in, bool external, int& lineNo, char separator)
    : in_(in), external_(external), lineNo_(lineNo), separator_(separator) {}

bool DataLineReader::next(std::string& line, int idColumns) {
  for (;;) {
    if (!read_whole_line(in_, line)) return false;
    ++lineNo_;
    if (!external_) return true;
    line = clean_project_line(line, separator_, idColumns);
    if (!line.empty()) return true;
  }
}
