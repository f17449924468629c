#include "core/plainfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/cstring.h"
#include "core/report.h"
#include "core/stop_removal.h"

namespace {

constexpr int kInvalidStream = 9;  // message "invalid stream"

struct Unwritten {
  std::string path;
  std::string what;
  const char* where;
  bool reported;
};

// Never freed: a stream closed at exit may still note its file.
std::vector<Unwritten>& unwritten() {
  static auto* files = new std::vector<Unwritten>();
  return *files;
}

// Why `path` could not be opened, in words.
std::string refusal(const std::string& path, int cause) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "a folder stands at its name";
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return "a FIFO, socket or device stands at its name";
  }
  return std::strerror(cause);
}

void note_refused(const std::string& path, int cause) {
  note_unwritten_file(path, "cannot be opened for writing (" + refusal(path, cause) + "): nothing is written to it",
                      "open_plain_file()");
}

bool is_link_at(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool remove_name_at(int dir, const char* name) { return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT; }

void close_keeping_errno(int fd) {
  const int cause = errno;
  ::close(fd);
  errno = cause;
}

// The folder that holds the last name of a path, and that name: the current
// folder and the path itself when the program made none of its folders,
// otherwise a descriptor of the folder.
struct Place {
  int dir = AT_FDCWD;
  std::string name;
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (dir >= 0) close_keeping_errno(dir);
  }
};

// The last `ownFolders` folders of `path` are entered one by one without
// following a link; false when one of them is no folder of its own.
bool locate(const char* path, int ownFolders, Place& place) {
  std::string p = path;
  // "x/" would name what a link at x points to.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (ownFolders <= 0) {
    place.name = p;
    return true;
  }
  const std::size_t cut = p.rfind('/');
  place.name = cut == std::string::npos ? p : p.substr(cut + 1);
  std::string base = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  std::vector<std::string> own;
  for (int i = 0; i < ownFolders; ++i) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
      errno = ENOENT;
      return false;
    }
    const std::size_t at = base.rfind('/');
    own.insert(own.begin(), at == std::string::npos ? base : base.substr(at + 1));
    base = at == std::string::npos ? std::string() : base.substr(0, at + 1);
  }
  int dir = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& folder : own) {
    if (dir < 0) break;
    const int next = ::openat(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close_keeping_errno(dir);
    dir = next;
  }
  if (dir < 0) return false;
  place.dir = dir;
  return true;
}

int open_plain_file_at(int dir, const char* name, std::ios::openmode mode) {
  const bool append = (mode & std::ios::app) != 0;
  const bool truncate = !append && (mode & std::ios::trunc) != 0;
  // Not blocking on a FIFO; the flag is dropped once the file is known plain.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  // A few rounds: a link removed here may be put back by someone else.
  for (int round = 0; round < 4; ++round) {
    const int fd = ::openat(dir, name, flags, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      const int cause = errno;
      if (!is_link_at(dir, name)) {
        errno = cause;
        return -1;
      }
      if (!remove_name_at(dir, name)) return -1;
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
    if (st.st_nlink > 1) {
      // Another name shares these bytes: the file is replaced, not changed.
      ::close(fd);
      if (!remove_name_at(dir, name)) return -1;
      continue;
    }
    // An empty file is not truncated: a truncation makes some file systems
    // write the file out at its closing, which a run of many files feels.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        (truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
      close_keeping_errno(fd);
      return -1;
    }
    return fd;
  }
  errno = ELOOP;
  return -1;
}

bool same_file(int fd, const char* name) {
  struct stat mine {}, named {};
  return ::fstat(fd, &mine) == 0 && ::lstat(name, &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Removes `name` when no live process holds it: a link (never a held file)
// or a plain file that nobody has locked. False when it stays.
bool remove_if_stale(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return ::unlink(name) == 0 || errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Removed while locked, and only if it is still the file that was checked.
  const bool stale =
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, name) && (::unlink(name) == 0 || errno == ENOENT);
  ::close(fd);
  return stale;
}

// Bytes of a block read back from where they were set aside per copy.
constexpr std::size_t kCopyChunk = 256 * 1024;

// Copies the first `size` bytes of `from` to `fd`.
bool copy_start(int from, std::uint64_t size, int fd) {
  if (size == 0) return true;
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
  std::uint64_t at = 0;
  while (at < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, chunk.size()));
    const ssize_t n = ::pread(from, chunk.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    if (!write_all(fd, chunk.data(), static_cast<std::size_t>(n))) return false;
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes all `size` bytes at `offset` of `fd`; `done`, when given, counts
// the bytes written, also of a write that fails.
bool pwrite_all(int fd, const char* data, std::size_t size, std::uint64_t offset, std::size_t* done = nullptr) {
  std::size_t count = 0;
  while (count < size) {
    const ssize_t n = ::pwrite(fd, data + count, size - count, static_cast<off_t>(offset + count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    count += static_cast<std::size_t>(n);
  }
  if (done) *done = count;
  return count == size;
}

// Reads all `size` bytes at `offset` of `fd`.
bool pread_all(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// An unnamed file in the folder of `path`.
int open_unnamed_file_beside(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return open_unnamed_file_in(cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1));
}

}  // namespace

int open_unnamed_file_in(const std::string& folder) {
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
#ifdef O_TMPFILE
  // Nothing is left behind, however the run ends.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = dir + ".held-XXXXXX";
  // A stop between the making of the file and its removal would leave it.
  StopSignalsHeld held;
  const int fd2 = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd2 >= 0) ::unlink(name.c_str());
  return fd2;
}

int open_plain_file(const char* path, std::ios::openmode mode, int ownFolders) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  Place place;
  if (!locate(path, ownFolders, place)) return -1;
  return open_plain_file_at(place.dir, ownFolders > 0 ? place.name.c_str() : path, mode);
}

bool make_plain_folder(const std::string& path, int ownFolders) {
  Place place;
  if (path.empty() || !locate(path.c_str(), ownFolders, place)) return false;
  const char* name = place.name.c_str();
  for (int round = 0; round < 4; ++round) {
    if (::mkdirat(place.dir, name, 0755) != 0 && errno != EEXIST) return false;
    const int fd = ::openat(place.dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (!is_link_at(place.dir, name) || !remove_name_at(place.dir, name)) return false;
  }
  return false;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Waits for the lock of `fd`; a stop signal ends the run meanwhile.
bool wait_for_lock(int fd) {
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return locked == 0;
}

// Opens the file a part goes to, for appending, without making it.
int open_existing_for_append(const AppendPart& part) {
  if (!part.asNamed) return open_plain_file(part.path.c_str(), std::ios::app);
  const int fd = ::open(part.path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

AppendTogether::~AppendTogether() { release(); }

void AppendTogether::release() {
  for (File& f : files_) {
    stop_removal_drop(f.stopSlot);
    ::flock(f.fd, LOCK_UN);
    ::close(f.fd);
  }
  files_.clear();
  held_.reset();
}

bool AppendTogether::fail(const std::string& path) {
  cause_ = errno;
  failedPath_ = path;
  return false;
}

bool AppendTogether::open_and_lock(const AppendPart& part, std::size_t& index) {
  const char* name = part.path.c_str();
  // The run before may remove a file it made as this one waits for it: the
  // lock counts only on the file that has the name.
  for (int round = 0; round < 100; ++round) {
    int fd = -1;
    int stopSlot = -1;
    bool locked = false;
    {
      // A file made here is named for removal before a stop can come.
      StopSignalsHeld held;
      fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // A run that opened it first is waited for below, and it is then its file.
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, name)) {
        locked = true;
        stopSlot = stop_removal_add(part.path, false);
      }
    }
    if (fd < 0) {
      if (errno != EEXIST) return fail(part.path);
      fd = open_existing_for_append(part);
      if (fd < 0) {
        if (errno == ENOENT) continue;
        return fail(part.path);
      }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      close_keeping_errno(fd);
      return fail(part.path);
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].dev != st.st_dev || files_[i].ino != st.st_ino) continue;
      // Locked through another descriptor already: a second lock would wait on it.
      ::close(fd);
      index = i;
      return true;
    }
    if (!locked && (!wait_for_lock(fd) || !same_file(fd, name))) {
      ::close(fd);
      continue;
    }
    if (::fstat(fd, &st) != 0) {
      close_keeping_errno(fd);
      stop_removal_drop(stopSlot);
      return fail(part.path);
    }
    files_.push_back({part.path, fd, st.st_size, st.st_dev, st.st_ino, stopSlot});
    index = files_.size() - 1;
    return true;
  }
  errno = EAGAIN;
  return fail(part.path);
}

bool AppendTogether::lock(std::vector<AppendPart> parts) {
  release();
  parts_ = std::move(parts);
  fileOf_.assign(parts_.size(), 0);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (!open_and_lock(parts_[i], fileOf_[i])) {
      take_back();
      release();
      return false;
    }
  }
  held_ = std::make_unique<StopSignalsHeld>();
  return true;
}

bool AppendTogether::append() {
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const AppendPart& p = parts_[i];
    const int fd = files_[fileOf_[i]].fd;
    if (!(write_all(fd, p.head.data(), p.head.size()) && copy_start(p.asideFd, p.asideBytes, fd) &&
          write_all(fd, p.tail.data(), p.tail.size()))) {
      fail(p.path);
      take_back();
      errno = cause_;
      return false;
    }
  }
  return true;
}

void AppendTogether::take_back() {
  const int cause = errno;
  for (File& f : files_) {
    (void)!::ftruncate(f.fd, f.before);
    // A file made here goes again; its lock is held, so no run wrote to it.
    if (f.stopSlot >= 0 && same_file(f.fd, f.path.c_str())) ::unlink(f.path.c_str());
    stop_removal_drop(f.stopSlot);
    f.stopSlot = -1;
  }
  errno = cause;
}

bool overwrite_whole(int fd, const char* data, std::size_t size) {
  struct stat before {};
  if (::fstat(fd, &before) != 0) return false;
  const std::uint64_t old = static_cast<std::uint64_t>(before.st_size);
  auto fail_keeping = [&](int cause) {
    (void)!::ftruncate(fd, before.st_size);
    errno = cause;
    return false;
  };
  // Past the file-size limit the text could never be whole.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  bool roomTaken = size == 0;
#ifdef FALLOC_FL_KEEP_SIZE
  // Every block the text takes, the holes of a sparse file included. A file
  // system that reserves nothing is served by the bytes kept aside below.
  if (size > 0) {
    int reserved;
    while ((reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size))) != 0 && errno == EINTR) {
    }
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return fail_keeping(errno);
    roomTaken = reserved == 0;
  }
#endif
  const std::size_t covered = static_cast<std::size_t>(std::min<std::uint64_t>(old, size));
  // The old bytes of a file that may be written but not read cannot be
  // kept aside: it is written over only in room taken first.
  const bool readable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  if (!readable && !roomTaken && covered > 0) {
    errno = EACCES;
    return false;
  }
  // What reaches past the old bytes first: it is cut back if it fails.
  if (!pwrite_all(fd, data + covered, size - covered, covered)) return fail_keeping(errno);
  // The old bytes that the text covers are kept aside; written back over
  // the blocks just written, they need no room that is not there.
  std::string aside(readable ? covered : 0, '\0');
  if (!pread_all(fd, aside.data(), aside.size(), 0)) return fail_keeping(errno);
  std::size_t written = 0;
  if (pwrite_all(fd, data, covered, 0, &written) && (size >= old || ::ftruncate(fd, static_cast<off_t>(size)) == 0))
    return true;
  const int cause = errno;
  (void)pwrite_all(fd, aside.data(), std::min(written, aside.size()), 0);
  return fail_keeping(cause);
}

FileReplacement::~FileReplacement() { discard(); }

namespace {

// Gives the new file `fd` the owner, group and mode of `old`, as far as the
// system lets the process: set-ID bits only where owner and group are both
// kept, never to a file of another. True when all three are kept.
bool take_owner_and_mode(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // A member of the file's group may give the group though not the owner.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fstat(fd, &now) != 0) return false;
  }
  const bool sameOwner = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  const mode_t mode = old.st_mode & (sameOwner ? 07777 : 01777);
  // After the owner: a change of owner clears the set-ID bits.
  return ::fchmod(fd, mode) == 0 && sameOwner && ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == (old.st_mode & 07777);
}

}  // namespace

bool FileReplacement::write(const std::string& path, std::string_view data, bool synced) {
  discard();
  path_ = path;
  keepsOwner_ = false;
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  struct stat before {};
  const bool regular = ::lstat(path.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  made_ = std::make_unique<MadeFiles>();
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Of fixed length: a name near the longest a folder takes leaves room.
    temporary_ = folder + ".velsumstat.part" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
    // A stop between the making of the file and its naming for removal
    // would leave it behind.
    StopSignalsHeld held;
    // Readable by no other until it has the old file's owner and mode.
    fd = create_held_file(temporary_, regular ? 0600 : 0666);
    if (fd >= 0) made_->add(temporary_);
    else if (errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Held until renamed or removed: a run of the same process id elsewhere
  // (another container on the folder) would take it for a leftover.
  held_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (held_ < 0) {
    close_keeping_errno(fd);
    return false;
  }
  keepsOwner_ = !regular || take_owner_and_mode(fd, before);
  bool written = write_all(fd, data.data(), data.size()) && (!synced || ::fsync(fd) == 0);
  const int cause = errno;
  written = ::close(fd) == 0 && written;
  if (!written) errno = cause;
  return written;
}

bool FileReplacement::rename_over() {
  if (!made_ || ::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
  made_->keep();
  made_.reset();
  let_go();
  return true;
}

void FileReplacement::discard() {
  const int cause = errno;
  // Removed while still held: its name may then serve another at once.
  made_.reset();
  let_go();
  errno = cause;
}

void FileReplacement::let_go() {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

namespace {

// A link made in a folder where anyone may make one (sticky and writable by
// all, as /tmp) is followed only by its owner, or when it is the folder
// owner's, as the system follows one: another user's would lead the run to
// write over a file of its own.
bool may_follow(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  return (dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0 || dir.st_uid == link.st_uid;
}

// `path`, its links followed to what they lead to: the file a caller names
// is written where the name leads. False (EACCES) at a link not to be
// followed.
bool through_links(std::string& path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!may_follow(path, st)) {
      errno = EACCES;
      return false;
    }
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return true;
    const std::string to(target.data(), static_cast<std::size_t>(n));
    const std::size_t cut = path.find_last_of('/');
    path = to.front() == '/' || cut == std::string::npos ? to : path.substr(0, cut + 1) + to;
  }
  return true;
}

}  // namespace

namespace {

// How much of the text given to a FIFO its reader gets, for the log of a
// run stopped meanwhile.
std::atomic<std::uint64_t> g_readerGets{0};
std::atomic<std::uint64_t> g_textSize{0};
std::atomic<const char*> g_text{nullptr};
std::atomic<bool> g_giving{false};

// Lets a stop signal that waits while `held` lives come now.
void let_pending_stops_come(const StopSignalsHeld& held) {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return;
  for (const int sig : kStopSignals) {
    if (sigismember(&pending, sig) == 1 && sigismember(&held.mask_before(), sig) == 0) {
      sigset_t during;
      ::sigprocmask(SIG_SETMASK, &held.mask_before(), &during);
      ::sigprocmask(SIG_SETMASK, &during, nullptr);
      return;
    }
  }
}

// Writes `text` to the FIFO, terminal or device `fd`, counting what its
// reader gets. A pipe takes a write of PIPE_BUF bytes or fewer whole or not
// at all, and a stop comes only while the run waits for room, never between
// a write and its count, so that the count it finds is exact.
bool give(int fd, const std::string& text) {
  g_readerGets = 0;
  g_textSize = text.size();
  g_text = text.data();
  g_giving = true;
  const StopSignalsHeld held;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool waitsApart = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A stop that came while the run wrote is taken here, between a count
    // and the next write: a wait whose reader has already made room returns
    // without letting it come, and the run would give the whole text.
    let_pending_stops_come(held);
    const ssize_t n = ::write(fd, text.data() + at, std::min<std::size_t>(text.size() - at, PIPE_BUF));
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      g_readerGets = at;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && waitsApart) {
      pollfd room{fd, POLLOUT, 0};
      if (::ppoll(&room, 1, nullptr, &held.mask_before()) >= 0 || errno == EINTR) continue;
    }
    break;
  }
  const bool whole = at == text.size();
  // The text is the reader's now: a stop can no longer take it back, and
  // waits until the run's other files have theirs.
  if (whole) defer_stops(true);
  g_giving = false;
  return whole;
}

}  // namespace

bool OutputText::prepare(const std::string& path, std::string text, bool append) {
  path_ = path;
  text_ = std::move(text);
  append_ = append;
  sent_ = inPlace_ = existed_ = false;
  prepared_ = true;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A FIFO, terminal or device: written now, as a reader takes it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd < 0) return false;
    const bool written = give(fd, text_);
    const int cause = errno;
    const bool closed = ::close(fd) == 0;
    errno = cause;
    sent_ = written && closed;
    return sent_;
  }
  if (!through_links(path_)) return false;
  if (append_) return true;
  // A file there must take writing, as when it was written over.
  if (const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    ::close(fd);
    existed_ = true;
  } else if (errno != ENOENT) {
    return false;
  }
  if (replacement_.write(path_, text_, false) && replacement_.keeps_owner()) return true;
  // Written over in place instead (made, under its lock, when none was
  // there); the new file's room is given back first.
  replacement_.discard();
  inPlace_ = true;
  return true;
}

AppendPart OutputText::part() const {
  AppendPart p;
  if (!prepared_ || sent_ || (!append_ && !inPlace_ && !existed_)) return p;
  p.path = path_;
  p.asNamed = true;
  if (append_) p.tail = text_;
  return p;
}

bool OutputText::replace() {
  if (!prepared_ || sent_ || append_) return true;
  if (!inPlace_) {
    if (replacement_.rename_over()) return true;
    // The name cannot be taken (a file bind-mounted there): the file there
    // is written over.
    replacement_.discard();
    if (!existed_) return false;
  }
  return write_in_place();
}

bool OutputText::write_in_place() {
  int fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  // A file its user may write but not read, as before.
  if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = overwrite_whole(fd, text_.data(), text_.size());
  close_keeping_errno(fd);
  return written;
}

int create_held_file(const std::string& path, mode_t mode) {
  const char* name = path.c_str();
  for (int round = 0; round < 4; ++round) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      if (!remove_if_stale(name)) break;
      continue;
    }
    // Held from the start; a file that lost its name meanwhile is not ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, name)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool replace_file(const std::string& path, std::string_view data, bool synced) {
  FileReplacement replacement;
  return replacement.write(path, data, synced) && replacement.rename_over();
}

void replace_run_output(const std::string& path, std::string_view data, const char* where) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    PlainFileBuf probe;
    if (!probe.open(path.c_str(), std::ios::out)) return;
  }
  if (!replace_file(path, data, false))
    note_unwritten_file(path, std::string("could not be written whole (") + std::strerror(errno) + "): it is left as it was",
                        where);
}

void note_unwritten_file(const std::string& path, const std::string& what, const char* where) {
  std::vector<Unwritten>& files = unwritten();
  for (const Unwritten& f : files)
    if (f.path == path) return;
  files.push_back({path, what, where, false});
  report_unwritten_files();
}

void report_unwritten_files() {
  // A warning whose own writing fails notes a file too: it waits its turn.
  static bool reporting = false;
  const Reporter* r = current_reporter();
  if (reporting || r == nullptr || !r->logging()) return;
  reporting = true;
  std::vector<Unwritten>& files = unwritten();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].reported) continue;
    files[i].reported = true;
    const Unwritten f = files[i];
    log_stream() << "\tThe file \"" << f.path << "\" " << f.what << "\n";
    report(WARNING, my_string(f.where), kInvalidStream);
  }
  reporting = false;
}

void forget_named_unwritten_files(const std::vector<std::string>& standing) {
  std::vector<Unwritten>& files = unwritten();
  std::vector<Unwritten> kept;
  for (Unwritten& f : files) {
    if (std::find(standing.begin(), standing.end(), f.path) != standing.end())
      f.reported = false;
    else if (f.reported)
      continue;
    kept.push_back(std::move(f));
  }
  files = std::move(kept);
}

std::vector<std::string> unwritten_files() {
  std::vector<std::string> paths;
  for (const Unwritten& f : unwritten()) paths.push_back(f.path);
  return paths;
}

bool is_plain_file(const char* path) {
  struct stat st {};
  return path != nullptr && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_nonempty_plain_file(const char* path) {
  struct stat st {};
  return path != nullptr && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

namespace {

// How deep the log is in being written out, moved or closed, and a stop
// that came meanwhile: the handler leaves it here, to be raised again once
// the log's buffer and file agree, so that it neither loses nor repeats a
// byte. No system call: the log is flushed often.
volatile std::sig_atomic_t g_logAtWork = 0;
volatile std::sig_atomic_t g_stopAtWork = 0;

class LogAtWork {
public:
  explicit LogAtWork(bool log) : log_(log) {
    if (!log_) return;
    g_logAtWork = g_logAtWork + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~LogAtWork() {
    if (!log_) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_logAtWork = g_logAtWork - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_logAtWork == 0 && g_stopAtWork != 0) {
      const int signalNumber = g_stopAtWork;
      g_stopAtWork = 0;
      ::raise(signalNumber);
    }
  }
  LogAtWork(const LogAtWork&) = delete;
  LogAtWork& operator=(const LogAtWork&) = delete;

private:
  bool log_;
};

}  // namespace

PlainFileBuf::PlainFileBuf() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

PlainFileBuf::~PlainFileBuf() { close(); }

PlainFileBuf::PlainFileBuf(PlainFileBuf&& other) noexcept : PlainFileBuf() { take(other); }

PlainFileBuf& PlainFileBuf::operator=(PlainFileBuf&& other) noexcept {
  if (this != &other) {
    close();
    take(other);
  }
  return *this;
}

void PlainFileBuf::take(PlainFileBuf& other) noexcept {
  const std::ptrdiff_t waiting = other.pptr() - other.pbase();
  std::memcpy(buffer_.data(), other.buffer_.data(), static_cast<std::size_t>(waiting));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(waiting));
  fd_ = std::exchange(other.fd_, -1);
  failed_ = std::exchange(other.failed_, false);
  noted_ = std::exchange(other.noted_, true);
  path_ = std::move(other.path_);
  other.setp(other.buffer_.data(), other.buffer_.data() + other.buffer_.size());
}

bool PlainFileBuf::open(const char* path, std::ios::openmode mode, int ownFolders) {
  close();
  failed_ = false;
  path_ = path ? path : "";
  fd_ = open_plain_file(path, mode, ownFolders);
  if (fd_ < 0 && noted_) note_refused(path_, errno);
  return fd_ >= 0;
}

void PlainFileBuf::fail(int cause) {
  failed_ = true;
  if (noted_)
    note_unwritten_file(path_,
                        std::string("could not be written whole (") + std::strerror(cause) + "): it is incomplete",
                        "PlainOFStream::write()");
}

bool PlainFileBuf::close() {
  if (fd_ < 0) return true;
  const LogAtWork atWork(servesStops_);
  const bool flushed = flush_buffer();
  const bool closed = ::close(fd_) == 0;
  if (!closed && !failed_) fail(errno);
  fd_ = -1;
  const bool ok = flushed && closed && !failed_;
  failed_ = false;
  return ok;
}

bool PlainFileBuf::flush_buffer() {
  const LogAtWork atWork(servesStops_);
  const char* at = pbase();
  const char* end = pptr();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (fd_ < 0) return at == end;
  if (!failed_ && at < end && !write_all(fd_, at, static_cast<std::size_t>(end - at))) fail(errno);
  return !failed_;
}

PlainFileBuf::int_type PlainFileBuf::overflow(int_type ch) {
  if (!flush_buffer()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int PlainFileBuf::sync() { return flush_buffer() ? 0 : -1; }

bool PlainFileBuf::cut_at(std::uint64_t at) {
  const LogAtWork atWork(servesStops_);
  if (fd_ < 0 || !flush_buffer()) return false;
  return ::ftruncate(fd_, static_cast<off_t>(at)) == 0 && ::lseek(fd_, static_cast<off_t>(at), SEEK_SET) >= 0;
}

PlainFileBuf::pos_type PlainFileBuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) {
  const LogAtWork atWork(servesStops_);
  if (fd_ < 0 || (which & std::ios::out) == 0 || !flush_buffer()) return pos_type(off_type(-1));
  const int whence = dir == std::ios::beg ? SEEK_SET : dir == std::ios::cur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

PlainFileBuf::pos_type PlainFileBuf::seekpos(pos_type pos, std::ios::openmode which) {
  return seekoff(off_type(pos), std::ios::beg, which);
}

bool PlainFileBuf::write_waiting() const {
  if (fd_ < 0) return true;
  if (!failed_ && pptr() > pbase()) {
    (void)write_all(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
    return pptr()[-1] == '\n';
  }
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  char last = '\n';
  return end <= 0 || ::pread(fd_, &last, 1, end - 1) != 1 || last == '\n';
}

namespace {

std::atomic<PlainFileBuf*> g_stopLog{nullptr};

// `value` in decimal, from a signal handler.
std::string_view decimal(std::uint64_t value, char (&digits)[24]) {
  char* end = digits + sizeof digits;
  char* at = end;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string_view(at, static_cast<std::size_t>(end - at));
}

}  // namespace

void set_stop_log(PlainOFStream* log) {
  const StopSignalsHeld held;
  if (PlainFileBuf* before = g_stopLog.exchange(nullptr)) before->serve_stops(false);
  if (log == nullptr || !log->is_open()) return;
  log->file().serve_stops(true);
  g_stopLog = &log->file();
}

bool write_stop_to_log(int signalNumber) {
  if (g_logAtWork != 0) {
    g_stopAtWork = signalNumber;
    return false;
  }
  PlainFileBuf* log = g_stopLog.load();
  if (log == nullptr) return true;
  const bool lineEnded = log->write_waiting();
  const int fd = log->descriptor();
  auto put = [fd](std::string_view text) { (void)write_all(fd, text.data(), text.size()); };
  put(lineEnded ? "Run stopped by " : "\nRun stopped by ");
  put(stop_signal_name(signalNumber));
  const std::uint64_t gets = g_readerGets.load(), size = g_textSize.load();
  if (!g_giving.load() || gets == 0) {
    put(": no summary line and no batch block are written\n");
  } else if (gets == size) {
    put(": the reader of the output file gets the whole summary text; no batch block is written\n");
  } else {
    char a[24], b[24];
    put(": the reader of the output file gets ");
    put(decimal(gets, a));
    put(" of the ");
    put(decimal(size, b));
    put(g_text.load()[gets - 1] == '\n' ? " bytes of the summary text, up to the end of a line"
                                        : " bytes of the summary text, its last line without its line feed");
    put("; no batch block is written\n");
  }
  return true;
}

PlainOFStream::PlainOFStream() : std::ostream(nullptr) { rdbuf(&buf_); }

PlainOFStream::PlainOFStream(const std::string& path, std::ios::openmode mode, int ownFolders) : PlainOFStream() {
  open(path, mode, ownFolders);
}

PlainOFStream::PlainOFStream(PlainOFStream&& other) noexcept
    : std::ostream(std::move(other)), buf_(std::move(other.buf_)) {
  set_rdbuf(&buf_);
}

PlainOFStream& PlainOFStream::operator=(PlainOFStream&& other) noexcept {
  std::ostream::operator=(std::move(other));
  buf_ = std::move(other.buf_);
  return *this;
}

void PlainOFStream::open(const std::string& path, std::ios::openmode mode, int ownFolders) {
  if (buf_.open(path.c_str(), mode, ownFolders)) clear();
  else setstate(std::ios::failbit);
}

void PlainOFStream::close() {
  if (!buf_.close()) setstate(std::ios::failbit);
}

LineAppendBuf::~LineAppendBuf() { close(); }

bool LineAppendBuf::open(const char* path) {
  close();
  failed_ = false;
  path_ = path ? path : "";
  // The file itself is made or opened when a block goes out; a link at the
  // name is replaced then.
  // A read-only file is refused now, as an open would refuse it.
  struct stat st {};
  int cause = ENOENT;
  if (!path_.empty() && ::lstat(path_.c_str(), &st) != 0)
    open_ = errno == ENOENT;
  else if (!path_.empty())
    open_ = S_ISLNK(st.st_mode) ||
            (S_ISREG(st.st_mode) && (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) == 0 || (cause = errno, false)));
  if (!open_) note_refused(path_, cause == ENOENT && !path_.empty() ? EINVAL : cause);
  return open_;
}

bool LineAppendBuf::close() {
  if (!open_) return true;
  write_block();
  open_ = false;
  header_.clear();
  const bool ok = !failed_;
  failed_ = false;
  return ok;
}

bool LineAppendBuf::waiting_part(AppendPart& part) const {
  if (!open_ || failed_ || (header_.empty() && asideBytes_ == 0 && pending_.empty())) return false;
  part = AppendPart{};
  part.path = path_;
  part.head = header_;
  part.asideFd = aside_;
  part.asideBytes = asideBytes_;
  part.tail = pending_;
  return true;
}

bool LineAppendBuf::write_block() {
  AppendPart part;
  if (waiting_part(part)) {
    AppendTogether files;
    if (files.lock({part}) && files.append()) {
      header_.clear();
    } else {
      failed_ = true;
      note_unwritten_file(path_,
                          std::string("could not be written whole (") + std::strerror(files.cause()) +
                              "): the record is cut back to where it began and no later one is written",
                          "LineAppendStream::write()");
    }
  }
  discard_block();
  return !failed_;
}

void LineAppendBuf::hold_as_header() {
  header_ += pending_;
  pending_.clear();
}

void LineAppendBuf::block_written() {
  header_.clear();
  discard_block();
}

void LineAppendBuf::discard_block() {
  pending_.clear();
  drop_set_aside();
}

void LineAppendBuf::discard_all() {
  header_.clear();
  discard_block();
}

void LineAppendBuf::set_aside() {
  if (aside_ < 0 && !asideRefused_) {
    aside_ = open_unnamed_file_beside(path_);
    asideRefused_ = aside_ < 0;
  }
  // What could not be set aside waits in memory; what was stays valid.
  if (asideRefused_) return;
  if (!pwrite_all(aside_, pending_.data(), pending_.size(), asideBytes_)) {
    asideRefused_ = true;
    return;
  }
  asideBytes_ += pending_.size();
  pending_.clear();
}

void LineAppendBuf::drop_set_aside() {
  if (aside_ >= 0) ::close(aside_);
  aside_ = -1;
  asideRefused_ = false;
  asideBytes_ = 0;
}

bool LineAppendBuf::keep(const char* data, std::size_t size) {
  if (!open_ || failed_) return false;
  pending_.append(data, size);
  if (pending_.size() > kBurst) set_aside();
  return true;
}

LineAppendBuf::int_type LineAppendBuf::overflow(int_type ch) {
  if (!open_ || failed_) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  return keep(&c, 1) ? ch : traits_type::eof();
}

std::streamsize LineAppendBuf::xsputn(const char* data, std::streamsize n) {
  if (n <= 0) return 0;
  return keep(data, static_cast<std::size_t>(n)) ? n : 0;
}

int LineAppendBuf::sync() { return failed_ ? -1 : 0; }

void reset_number_format(std::ostream& os) {
  os.flags(std::ios_base::dec | std::ios_base::skipws);
  os.precision(6);
  os.width(0);
  os.fill(' ');
}

LineAppendStream::LineAppendStream(const std::string& path) : std::ostream(nullptr) {
  rdbuf(&buf_);
  if (!buf_.open(path.c_str())) setstate(std::ios::failbit);
}

void LineAppendStream::write_block() {
  if (!buf_.write_block()) setstate(std::ios::badbit);
}

void LineAppendStream::close() {
  if (!buf_.close()) setstate(std::ios::failbit);
}
