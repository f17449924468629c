// Test support: whether a text (a log, a result page) holds a part, and its
// lines.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vs_test {

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How many times a part occurs in a text, without overlaps.
inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// The lines of a text, without their ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tab-separated fields of a line (of the summary statistics).
inline std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) f.push_back(cell);
  return f;
}

// One line of the summary statistics read back by the names of the header.
inline std::map<std::string, std::string> by_name(const std::string& header, const std::string& line) {
  const std::vector<std::string> names = fields(header);
  const std::vector<std::string> values = fields(line);
  std::map<std::string, std::string> row;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) row[names[i]] = values[i];
  return row;
}

}  // namespace vs_test
