/*
 * Turns one fuzz input into files on disk. A caller empties the work folder, cuts the bytes into
 * named texts, then writes each text under the folder's path; the first text is the project
 * itself. The folder lives in a static object, so its path stays the same for the whole process.
 */
#include "fuzz_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/errors.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The work folder of this process, removed when the process ends.
struct WorkFolder {
  WorkFolder() {
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
    // The process id keeps fuzzers running side by side out of each other's folder.
    path = base / ("velsumstat_fuzz_" + std::to_string(static_cast<long>(getpid())));
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

std::string fresh_work_folder() {
  static const WorkFolder folder;
  std::error_code ec;
  fs::remove_all(folder.path, ec);
  fs::create_directories(folder.path, ec);
  // The trailing slash lets callers append a file name directly.
  return folder.path.string() + "/";
}

void discard_log() {
  static const bool opened = [] {
    E.init_log_file("/dev/null", false);
    return true;
  }();
  (void)opened;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {

std::string safe_name(const std::string& raw) {
  std::string name;
  for (char c : raw.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    name.push_back(plain ? c : '_');
  }
  // These two names pass the character filter but stand for folders, so no file could be written
  // under them.
  if (name.empty() || name == "." || name == "..") name = "x.txt";
  return name;
}

}  // namespace

std::vector<InputFile> split_input(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string marker = "\n@@ ";
  std::vector<InputFile> files;
  std::size_t at = text.find(marker);
  // The marker starts with a newline, so an "@@ " at the very first byte stays in the project's
  // text.
  files.push_back({"p.vlp", text.substr(0, at)});
  while (at != std::string::npos && files.size() < 9) {
    const std::size_t nameStart = at + marker.size();
    const std::size_t nameEnd = text.find('\n', nameStart);
    const std::size_t next = nameEnd == std::string::npos ? std::string::npos : text.find(marker, nameEnd);
    InputFile file;
    file.name = safe_name(text.substr(nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart));
    if (nameEnd != std::string::npos)
      file.text = text.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next - nameEnd - 1);
    // Files are written in order and replace one another: a later "p.vlp" would overwrite the
    // project, so it becomes "_p.vlp".
    if (file.name == "p.vlp" || file.name == "p.res") file.name = "_" + file.name;
    files.push_back(file);
    at = next;
  }
  return files;
}

}  // namespace fuzz
