// Text helpers shared by the readers of foreign formats: whole lines, the
// blank-line tests, and names made safe for the project text they go into.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

// The haploid gene copies an import writes, each under its label. A run
// counts haplotypes by label, so identical data under several labels count
// as several haplotypes unless they are inferred from the data: the user is
// told so.
class LabelledCopies {
public:
  void add(std::string_view label, std::string_view data);
  // When some data stand under two or more labels, one log line:
  // "<copies> <noun> under <labels> labels hold <distinct> distinct
  // haplotypes" and the settings key that counts them by their data.
  void note(std::ostream& log, const char* noun) const;

private:
  long copies_ = 0;
  std::unordered_set<std::string> labels_;
  // The label each datum was first met under, by datum.
  std::unordered_map<std::string, std::string> firstLabel_;
  bool shared_ = false;  // a datum met under a second label
};
