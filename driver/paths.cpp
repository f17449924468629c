#include "driver/paths.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/cstring.h"

std::string clean_project_path(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A '.' that is a whole folder name, not the first character, with its '/'.
    const bool dotFolder = i > 0 && path[i] == '.' && path[i - 1] == '/' && i + 1 < path.size() && path[i + 1] == '/';
    if (dotFolder) {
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

int argument_as_int(const char* text) {
  const double v = std::strtod(text ? text : "", nullptr);
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}
