// Files written into a folder that someone else may also write into (the
// result folder of a project): made without following a link at their name,
// and written through a stream that reports every failed write.
#pragma once

#include <array>
#include <cstddef>
#include <ios>
#include <ostream>
#include <string>
#include <streambuf>

// Opens `path` for writing as a plain file of its own. A symbolic link or a
// second hard link at the name is removed and a new file made in its place,
// so that nothing is ever written through a link; a folder, FIFO or device
// there is refused without blocking. `mode`: std::ios::app appends,
// std::ios::trunc empties the file, otherwise its bytes are kept and writing
// starts at its head. The descriptor, or -1 (errno set).
int open_plain_file(const char* path, std::ios::openmode mode);

// Writes all `size` bytes to `fd`, going on after a short write or an
// interruption. False when they could not all be written.
bool write_all(int fd, const char* data, std::size_t size);

// True when `path` itself (not a link at it) is a regular file.
bool is_plain_file(const char* path);

// Output buffer over a descriptor from open_plain_file. A write that does not
// go through whole makes every later flush fail, and close() say so.
class PlainFileBuf : public std::streambuf {
public:
  PlainFileBuf();
  ~PlainFileBuf() override;
  PlainFileBuf(const PlainFileBuf&) = delete;
  PlainFileBuf& operator=(const PlainFileBuf&) = delete;

  bool open(const char* path, std::ios::openmode mode);
  // Writes what is buffered and closes; false when any write failed.
  bool close();
  bool is_open() const { return fd_ >= 0; }

protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios::openmode which) override;

private:
  bool flush_buffer();

  int fd_ = -1;
  bool failed_ = false;
  std::array<char, 8192> buffer_{};
};

// An output file stream over open_plain_file: use it in place of
// std::ofstream for the files of a run. A failed write sets badbit, a failed
// close failbit.
class PlainOFStream : public std::ostream {
public:
  PlainOFStream();
  explicit PlainOFStream(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::trunc);

  void open(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::trunc);
  void close();
  bool is_open() const { return buf_.is_open(); }

private:
  PlainFileBuf buf_;
};
