/*
 * Handles paths and arguments purely as text: folder_of makes the one cut at the last separator,
 * and the file name and the extension-free path both build on it, so they agree on where the name
 * starts.
 */
#include "driver/paths.h"

#include <cctype>

#include "core/cstring.h"

std::string clean_project_path(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A '.' that is a whole folder name, not the first character, with its '/'.
    const bool dotFolder = i > 0 && path[i] == '.' && path[i - 1] == '/' && i + 1 < path.size() && path[i + 1] == '/';
    if (dotFolder) {
      // For "data/./p.vlp" the '.' is at i = 5: the 'p' at index 7 is appended and the loop goes
      // on at 8.
      if (i + 2 < path.size()) out += path[i + 2];  // copied as it stands
      i += 2;
      continue;
    }
    out += path[i];
  }
  return out;
}

bool holds_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string folder_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string file_name_of_path(const std::string& path) { return path.substr(folder_of(path).size()); }

std::string without_extension(const std::string& path) {
  const std::string folder = folder_of(path);
  my_string name(std::string_view(path).substr(folder.size()));
  name.remove_extension();
  return folder + name.str();
}

std::optional<int> option_integer(const std::string& text, int highest) {
  // With `highest` 3, "3" gives 3 while "4" and "03" give no value; `highest` must stay within 0
  // to 9, as one character is read.
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + highest) return std::nullopt;
  return text[0] - '0';
}

namespace {

std::string upper_case(std::string text) {
  // The cast to unsigned char matters: std::toupper is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool is_help_option(const std::string& argument) {
  const std::string upper = upper_case(argument);
  return upper == "-HELP" || upper == "--HELP";
}

bool asks_for_silent_mode(const std::string& argument) {
  return upper_case(argument).find("RUN_SILENT") != std::string::npos;
}
