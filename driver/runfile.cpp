#include "driver/runfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "config/names.h"
#include "driver/paths.h"

std::string current_directory() {
  std::vector<char> buffer(1024);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool make_vel_run_txt(const std::string& projectPath) {
  const my_string name = getVelRunString();
  const int fd = ::open(name.text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    ::unlink(name.text());
    return false;
  }
  std::string directory = current_directory();
  std::replace(directory.begin(), directory.end(), '\\', '/');
  // A folder name with a line break cannot stand on one line; an empty line
  // names the current directory just as well.
  if (holds_line_break(directory)) directory.clear();
  const std::string text = directory + "\nuse_interf_settings\n" + projectPath + "\n0\n0\nend\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;
  if (written && closed) return true;
  ::unlink(name.text());
  return false;
}
