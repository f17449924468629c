// Files written into a folder that someone else may also write into (the
// result folder of a project, a shared working folder): made without
// following a link at their name, and written through a stream that reports
// every failed write.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "core/stop_removal.h"

class PlainOFStream;

// Opens `path` for writing as a plain file of its own. A symbolic link or a
// second hard link at the name is removed and a new file made in its place,
// so that nothing is ever written through a link; a folder, FIFO or device
// there is refused without blocking. `mode`: std::ios::app appends,
// std::ios::trunc empties the file, otherwise its bytes are kept and writing
// starts at its head. `ownFolders`: how many of the last folders of `path`
// are sub-folders the program made itself (see make_plain_folder); they are
// entered without following a link, and a link there refuses the file. The
// folders before them are taken as given. The descriptor, or -1 (errno set).
int open_plain_file(const char* path, std::ios::openmode mode, int ownFolders = 0);

// Makes the folder `path` (a trailing '/' allowed), or keeps the folder that
// is there. A link at its name is replaced by a folder of its own, so that
// nothing is ever written through it; a file there is refused. `ownFolders`
// as for open_plain_file, for the folders that hold it. False when there is
// no folder of its own at `path` afterwards.
bool make_plain_folder(const std::string& path, int ownFolders = 0);

// Writes all `size` bytes to `fd`, going on after a short write or an
// interruption. False when they could not all be written.
bool write_all(int fd, const char* data, std::size_t size);

// One file's part of what a run appends to several files at once: `head`,
// then the first `asideBytes` bytes of `asideFd`, then `tail`. `asNamed`:
// the file is opened as its name leads (through a link, sharing its bytes
// with other names), as a file the caller named; otherwise as
// open_plain_file opens it.
struct AppendPart {
  std::string path;
  std::string_view head;
  int asideFd = -1;
  std::uint64_t asideBytes = 0;
  std::string_view tail;
  bool asNamed = false;
};

// Appends parts to several files, all of them or none, among runs that
// append to the same files at the same time. lock() opens each file (made
// when missing) and takes its lock, the files in the order given and each
// once, so that runs taking the same files in the same order never wait on
// each other in a circle; a stop signal ends the run while it waits, before
// anything is written. Once every lock is held the stop signals wait, until
// the object ends: the bytes are written whole, or taken back, while no
// other run can append after them. A file this object made is removed again
// when nothing of it is kept, also at a stop while it waits for the others.
class AppendTogether {
public:
  AppendTogether() = default;
  ~AppendTogether();
  AppendTogether(const AppendTogether&) = delete;
  AppendTogether& operator=(const AppendTogether&) = delete;

  // False when a file cannot be opened (failed_path(), cause()); nothing is
  // held then.
  bool lock(std::vector<AppendPart> parts);
  // Appends every part; false at the first that cannot be written whole,
  // every part then taken back.
  bool append();
  // Cuts every file back to its length before the parts.
  void take_back();
  const std::string& failed_path() const { return failedPath_; }
  int cause() const { return cause_; }

private:
  struct File {
    std::string path;
    int fd;
    off_t before;
    dev_t dev;
    ino_t ino;
    int stopSlot;  // named for removal at a stop: made here, nothing kept yet
  };
  bool open_and_lock(const AppendPart& part, std::size_t& index);
  bool fail(const std::string& path);
  void release();

  std::vector<AppendPart> parts_;
  std::vector<std::size_t> fileOf_;
  std::vector<File> files_;
  std::unique_ptr<StopSignalsHeld> held_;
  std::string failedPath_;
  int cause_ = 0;
};

// Replaces the bytes of `fd`, a regular file open for reading and writing,
// by `data`, whole or not at all: room for all of `data` is made sure of
// first (the file-size limit; the blocks allocated, holes of a sparse file
// included, where the file system can), the part of `data` that reaches
// past the old bytes is written next, and the old bytes that the rest then
// covers are kept aside, so that a write that fails midway puts them back.
// A file open for writing alone is written over only where its blocks were
// allocated first (EACCES otherwise). False (errno) leaves the file's bytes
// as they were. The caller holds the file's lock.
bool overwrite_whole(int fd, const char* data, std::size_t size);

// A new file beside `path` that is to take its place: write() puts the data
// in ".velsumstat.part<process id>_<n>" of the same folder (a name of fixed
// length, whatever the length of `path`'s), held as by create_held_file
// until it is renamed or removed, with the owner, group and permissions of
// the file at `path` as far as the system lets the process give them
// (set-ID bits only to a file whose owner and group are kept), and
// rename_over() renames it to `path`. Removed unless renamed (also at a
// stop signal while it exists).
class FileReplacement {
public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // `synced`: the data reach the disk before write() returns, so that a
  // crash after the rename leaves the new file, never an empty one. False
  // (errno) when it cannot be made or written whole.
  bool write(const std::string& path, std::string_view data, bool synced);
  // True when the new file has the owner, group and mode of the file it
  // replaces (or none stood at `path`).
  bool keeps_owner() const { return keepsOwner_; }
  bool rename_over();
  // Removes the new file now, giving its room back.
  void discard();

private:
  void let_go();
  std::string path_;
  std::string temporary_;
  std::unique_ptr<MadeFiles> made_;
  int held_ = -1;  // holds the new file's lock until it is renamed or removed
  bool keepsOwner_ = false;
};

// The file named by the caller that receives a run's summary text, appended
// or replacing its bytes, whole or not at all. A FIFO, terminal or device
// there is written at once, by prepare(), with stop signals delivered while
// a reader is awaited; once the reader has the text, stops wait for the
// run's end (defer_stops). A link is followed. A regular file (or none yet) is
// written with the run's other files: appended as part(), under its lock,
// or replaced by a new file beside it, renamed over it by replace(), so that
// its old bytes stay on any failure. Wherever that cannot serve (no new file
// can be made in its folder or written whole, the new file cannot have the
// old one's owner, group and mode, or the rename fails: a sticky folder, a
// file bind-mounted at the name), the old file is overwritten in place,
// whole or not at all (overwrite_whole), still under its lock.
class OutputText {
public:
  // False (errno) when the file cannot be written: nothing changed.
  bool prepare(const std::string& path, std::string text, bool append);
  // Written by prepare().
  bool sent() const { return sent_; }
  // What goes with the run's other files: the text, or the lock alone for a
  // file replaced. Empty path when nothing.
  AppendPart part() const;
  // Replaces the file when not appending; false (errno) leaves it as it was.
  // Nothing to do before prepare().
  bool replace();

private:
  bool prepared_ = false;
  std::string path_;
  std::string text_;
  bool append_ = false;
  bool sent_ = false;
  bool inPlace_ = false;
  bool existed_ = false;  // a file stood at the name: it is locked while replaced
  FileReplacement replacement_;
  // Writes the old file over with the text.
  bool write_in_place();
};

// The log the run writes now (nullptr: none), for the handler of a stop
// signal: write_stop_to_log writes what waits in its buffer and then a line
// saying the run was stopped.
void set_stop_log(PlainOFStream* log);
// Ends the log set with the stop by `signalNumber`: from a signal handler.
// False while the log is being written out, moved or closed: the stop is
// then kept and raised again once that is done, and the handler returns.
bool write_stop_to_log(int signalNumber);

// Makes `path` a new file that this process holds (an exclusive lock) until
// it closes the descriptor, never through a link. A file of that name that no
// live process holds was left by a run that was killed while a process of the
// same id (ids come back, in a container at every start) is not there to
// remove it: it is removed and made anew. The descriptor, or -1 (errno
// EEXIST when a live process holds the name).
int create_held_file(const std::string& path, mode_t mode);

// A file without a name in `folder`, read and written by this process alone
// and gone with it (where the file system has no such files, a new name
// removed at once); -1 where none can be made.
int open_unnamed_file_in(const std::string& folder);

// Replaces `path` by a file holding `data`, never a cut one: the data go to
// a new file in the same folder, ".<name>.part<process id>_<n>", held as by
// create_held_file, which is then renamed to `path`. A link at `path` is
// replaced itself. `synced`: the data reach the disk before the rename, so
// that a crash leaves the old file or the new one, never an empty one. False
// when the file could not be written; the new file is removed then (and at
// a stop signal while it is written).
bool replace_file(const std::string& path, std::string_view data, bool synced = true);

// replace_file for a file of the run that other runs may write at the same
// time: what stands at the name is refused as open_plain_file refuses it (a
// folder, a FIFO, a read-only file), and a file that cannot be written is
// noted (note_unwritten_file, from `where`) and left as it was.
void replace_run_output(const std::string& path, std::string_view data, const char* where);

// True when `path` itself (not a link at it) is a regular file.
bool is_plain_file(const char* path);
// True when it is one that holds at least one byte.
bool is_nonempty_plain_file(const char* path);

// Files of the run that could not be opened or written whole. Each is named
// once in the log, with a numbered WARNING, however often it is tried; one
// noted while no log takes reports is named when the next log does.
// `what`: what was lost, `where`: the function named in the warning.
void note_unwritten_file(const std::string& path, const std::string& what, const char* where);
// Names in the log the files noted while it took no reports.
void report_unwritten_files();
// Forgets the files named in a log so far: each project of a list names in
// its own log the files it could not write. Those of `standing` (failing
// every project alike) are kept, to be named again by the next log.
void forget_named_unwritten_files(const std::vector<std::string>& standing = {});
// Every file noted so far, in the order noted.
std::vector<std::string> unwritten_files();

// Output buffer over a descriptor from open_plain_file. A write that does not
// go through whole makes every later flush fail, and close() say so. A file
// that cannot be opened or written whole is noted (note_unwritten_file).
class PlainFileBuf : public std::streambuf {
public:
  PlainFileBuf();
  ~PlainFileBuf() override;
  PlainFileBuf(const PlainFileBuf&) = delete;
  PlainFileBuf& operator=(const PlainFileBuf&) = delete;

  // Takes over the descriptor and what is buffered.
  PlainFileBuf(PlainFileBuf&& other) noexcept;
  PlainFileBuf& operator=(PlainFileBuf&& other) noexcept;

  bool open(const char* path, std::ios::openmode mode, int ownFolders = 0);
  // Writes what is buffered and closes; false when any write failed.
  bool close();
  bool is_open() const { return fd_ >= 0; }
  // Failures of this file are left to its owner to report, not noted.
  void leave_failures_to_owner() { noted_ = false; }
  // Drops what was written from byte `at` on; the next text goes there.
  bool cut_at(std::uint64_t at);
  // Text meant for the file was lost before it reached it (`cause`: the
  // errno why): what is buffered is written, and the file then fails and is
  // noted as for a failed write of its own.
  void lose_text(int cause) {
    flush_buffer();
    fail(cause);
  }
  // This file is the log a stop writes to: a stop while it is written out,
  // moved or closed waits for that to end, so that write_waiting never
  // meets a buffer half written out.
  void serve_stops(bool on) { servesStops_ = on; }
  // What waits in the buffer, written to the file from a signal handler;
  // true when the file then ends with a whole line (or is empty).
  bool write_waiting() const;
  int descriptor() const { return fd_; }

protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios::openmode which) override;

private:
  bool flush_buffer();
  // Marks the file failed and notes it.
  void fail(int cause);
  void take(PlainFileBuf& other) noexcept;

  int fd_ = -1;
  bool failed_ = false;
  bool noted_ = true;
  bool servesStops_ = false;
  std::string path_;
  std::array<char, 8192> buffer_{};
};

// An output file stream over open_plain_file: use it in place of
// std::ofstream for the files of a run. A failed write sets badbit, a failed
// close failbit.
class PlainOFStream : public std::ostream {
public:
  PlainOFStream();
  explicit PlainOFStream(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::trunc,
                         int ownFolders = 0);
  PlainOFStream(PlainOFStream&& other) noexcept;
  PlainOFStream& operator=(PlainOFStream&& other) noexcept;

  void open(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::trunc, int ownFolders = 0);
  void close();
  bool is_open() const { return buf_.is_open(); }
  // See PlainFileBuf::leave_failures_to_owner; before open().
  void leave_failures_to_owner() { buf_.leave_failures_to_owner(); }
  // See PlainFileBuf::cut_at; a failure sets badbit.
  void cut_at(std::uint64_t at) {
    if (!buf_.cut_at(at)) setstate(std::ios::badbit);
  }
  PlainFileBuf& file() { return buf_; }

private:
  PlainFileBuf buf_;
};

// Output buffer that appends to a file other processes append to as well
// (the batch summary files). What is written is the run's block for that
// file: it waits until write_block() or close(), its first kBurst bytes in
// memory and the rest in an unnamed file beside the file (in memory when
// none can be made there), and then reaches the file in one piece, under the
// file's lock held for the whole of it (AppendTogether). So the blocks of
// concurrent runs never cut into each other whatever their size, a block
// that cannot be written whole is cut back to where it began, and a run
// costs one lock per file and block. The file is made when its first block
// goes out: a run that writes nothing to it leaves no file. After a failure
// nothing more is written, and the file is noted as for PlainFileBuf.
class LineAppendBuf : public std::streambuf {
public:
  // Bytes of a block held in memory: few enough that the waiting text stays
  // in the ordinary heap; the rest of a larger block is set aside.
  static constexpr std::size_t kBurst = 64 * 1024;

  LineAppendBuf() = default;
  ~LineAppendBuf() override;
  LineAppendBuf(const LineAppendBuf&) = delete;
  LineAppendBuf& operator=(const LineAppendBuf&) = delete;

  // False, with the file noted, when a folder, FIFO or device stands at the
  // name.
  bool open(const char* path);
  // Appends the block that waits, an unended record too, and starts a new
  // one; false once any write failed.
  bool write_block();
  // What waits now is the file's header block: it goes out before the first
  // block that reaches the file, whatever blocks are dropped before that.
  void hold_as_header();
  // The block that waits, header first, as a part for AppendTogether; false
  // when nothing waits or the file failed.
  bool waiting_part(AppendPart& part) const;
  // The waiting block reached the file (with the run's other files): the
  // next block starts afresh, without the header.
  void block_written();
  // Drops the block that waits (not the header): it never reaches the file.
  void discard_block();
  // Drops the header as well.
  void discard_all();
  // Writes the block that waits and closes; false when any write failed.
  bool close();
  bool is_open() const { return open_; }

protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;
  int sync() override;

private:
  // Adds to the block; false after a failure.
  bool keep(const char* data, std::size_t size);
  // Moves what waits in memory to the end of the set-aside part.
  void set_aside();
  void drop_set_aside();

  bool open_ = false;
  bool failed_ = false;
  std::string path_;
  std::string header_;
  std::string pending_;
  int aside_ = -1;            // the unnamed file, or -1
  bool asideRefused_ = false; // it could not be made or written: the rest waits in memory
  std::uint64_t asideBytes_ = 0;
};

// The number format of a stream as made: decimal, the default notation
// with 6 significant digits, no width, blanks as fill.
void reset_number_format(std::ostream& os);

// An append-mode stream over LineAppendBuf. Each block starts in the number
// format of a stream as made, whatever the block before it left.
class LineAppendStream : public std::ostream {
public:
  explicit LineAppendStream(const std::string& path);
  // See LineAppendBuf::write_block; a failure sets badbit.
  void write_block();
  void hold_as_header() { buf_.hold_as_header(); }
  bool waiting_part(AppendPart& part) const { return buf_.waiting_part(part); }
  void block_written() {
    buf_.block_written();
    reset_number_format(*this);
  }
  void discard_block() {
    buf_.discard_block();
    reset_number_format(*this);
  }
  void discard_all() { buf_.discard_all(); }
  void close();
  bool is_open() const { return buf_.is_open(); }

private:
  LineAppendBuf buf_;
};
