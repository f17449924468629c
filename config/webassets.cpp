/*
 * Brings a folder's copies of the built-in web assets up to date, writing only those whose file is
 * missing or differs from the content in the program.
 */
#include "config/webassets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ios>
#include <vector>

#include "core/plainfile.h"

namespace {

// True when `path` is a plain file (not a link) that holds exactly `content`.
bool holds(const std::string& path, std::string_view content) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a pipe that
  // has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(content.size());
  if (same) {
    // The spare byte reveals a file that has grown since fstat: got then exceeds the content's
    // size and the comparison fails.
    std::vector<char> bytes(content.size() + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == bytes.size()) break;
    }
    same = got == content.size() && std::memcmp(bytes.data(), content.data(), got) == 0;
  }
  ::close(fd);
  return same;
}

}  // namespace

bool install_web_assets(const std::string& folder) {
  bool all = true;
  for (const WebAsset& asset : web_assets()) {
    // Joined without a separator, so `folder` has to end with one.
    const std::string path = folder + std::string(asset.name);
    if (holds(path, asset.content)) continue;
    // Written as any side file of a run, so that a failure is named once.
    PlainFileBuf file;
    bool written = file.open(path.c_str(), std::ios::out | std::ios::trunc);
    if (written) {
      const auto size = static_cast<std::streamsize>(asset.content.size());
      written = file.sputn(asset.content.data(), size) == size;
      // close() stands first so that it runs even after a short write.
      written = file.close() && written;
    }
    all = all && written;
  }
  return all;
}
