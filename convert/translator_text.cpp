/*
 * Reads lines and cleans names for format readers, and tracks labelled copies to report equal data
 * under different labels. note() reports what add() has gathered so far, so it belongs after the
 * last add().
 */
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
  // For "ab \t" last is 1 and the erase starts at 2; text of blanks alone gives npos and is
  // emptied.
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::string project_safe(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (c == '"' || c == '#' || c == '{' || c == '}') c = '_';
  return safe;
}

void LabelledCopies::add(std::string_view label, std::string_view data) {
  ++copies_;
  labels_.emplace(label);
  // try_emplace keeps the first label: "ACGT" under "a" and then "b" sets shared_, under "a" twice
  // does not.
  const auto [at, added] = firstLabel_.try_emplace(std::string(data), label);
  if (!added && at->second != label) shared_ = true;
}

void LabelledCopies::note(std::ostream& log, const char* noun) const {
  if (!shared_) return;
  log << "\n\t" << copies_ << ' ' << noun << " under " << labels_.size() << " labels hold " << firstLabel_.size()
      << " distinct haplotypes; velsumstat counts haplotypes by label unless "
         "InferHaplotypeDefinitionFromDistanceMatrix=1 is set in vel_run.vls\n";
}
