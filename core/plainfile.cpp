#include "core/plainfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

bool is_link(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool remove_name(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

}  // namespace

int open_plain_file(const char* path, std::ios::openmode mode) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  const bool append = (mode & std::ios::app) != 0;
  const bool truncate = !append && (mode & std::ios::trunc) != 0;
  // Not blocking on a FIFO; the flag is dropped once the file is known plain.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  // A few rounds: a link removed here may be put back by someone else.
  for (int round = 0; round < 4; ++round) {
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      const int cause = errno;
      if (!is_link(path)) {
        errno = cause;
        return -1;
      }
      if (!remove_name(path)) return -1;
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
      if (!remove_name(path)) return -1;
      continue;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
      const int cause = errno;
      ::close(fd);
      errno = cause;
      return -1;
    }
    return fd;
  }
  errno = ELOOP;
  return -1;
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

bool is_plain_file(const char* path) {
  struct stat st {};
  return path != nullptr && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

PlainFileBuf::PlainFileBuf() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

PlainFileBuf::~PlainFileBuf() { close(); }

bool PlainFileBuf::open(const char* path, std::ios::openmode mode) {
  close();
  failed_ = false;
  fd_ = open_plain_file(path, mode);
  return fd_ >= 0;
}

bool PlainFileBuf::close() {
  if (fd_ < 0) return true;
  const bool flushed = flush_buffer();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  const bool ok = flushed && closed && !failed_;
  failed_ = false;
  return ok;
}

bool PlainFileBuf::flush_buffer() {
  const char* at = pbase();
  const char* end = pptr();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (fd_ < 0) return at == end;
  if (!failed_ && at < end && !write_all(fd_, at, static_cast<std::size_t>(end - at))) failed_ = true;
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

PlainFileBuf::pos_type PlainFileBuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) {
  if (fd_ < 0 || (which & std::ios::out) == 0 || !flush_buffer()) return pos_type(off_type(-1));
  const int whence = dir == std::ios::beg ? SEEK_SET : dir == std::ios::cur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

PlainFileBuf::pos_type PlainFileBuf::seekpos(pos_type pos, std::ios::openmode which) {
  return seekoff(off_type(pos), std::ios::beg, which);
}

PlainOFStream::PlainOFStream() : std::ostream(nullptr) { rdbuf(&buf_); }

PlainOFStream::PlainOFStream(const std::string& path, std::ios::openmode mode) : PlainOFStream() { open(path, mode); }

void PlainOFStream::open(const std::string& path, std::ios::openmode mode) {
  if (buf_.open(path.c_str(), mode)) clear();
  else setstate(std::ios::failbit);
}

void PlainOFStream::close() {
  if (!buf_.close()) setstate(std::ios::failbit);
}
