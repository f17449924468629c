// Text held back from a document until what must precede it is written.
// Most runs hold a few lines, kept in memory in blocks. Past one block the
// text goes on in a file without a name in a folder given (the document's
// own), so that the memory held stays the same however much is written: the
// class list and the shared-haplotype report of a large data set can run to
// gigabytes.
#pragma once

#include <cstddef>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

class HeldText : public std::streambuf {
public:
  // Bytes of text kept in memory before the rest goes to the file.
  static constexpr std::size_t kMemoryBound = std::size_t(1) << 20;

  // `spoolFolder`: where text past the memory bound goes; without one, or
  // where no file can be made there, all of it stays in memory.
  explicit HeldText(std::string spoolFolder = {});
  ~HeldText() override;
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;

  // Holds `text` by reference, in its place among what is written: it must
  // stay unchanged until write_to. Copied where the text goes to the file.
  void hold_view(std::string_view text);
  // Writes everything held into `os`, in the order written, and holds
  // nothing after. Text that could not be kept (a full disk) leaves `os` bad,
  // so that its owner knows it lacks part of its text.
  void write_to(std::ostream& os);

  // Bytes of the text held in blocks of memory (texts held by reference
  // not counted).
  std::size_t bytes_in_memory() const;
  // Whether the text goes to the file.
  bool spooled() const { return fd_ >= 0; }

protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;

private:
  struct Piece {
    std::unique_ptr<char[]> own;  // null for a view
    const char* text = nullptr;
    std::size_t size = 0;
  };
  // The block being filled ends where its text does.
  void seal();
  void open_block(std::size_t needed);
  // Moves what is held in memory to a new file, and writes there from then
  // on; false, changing nothing, where no file can be made.
  bool spool();
  bool open_spool_file();
  // Writes to the file; after a failure nothing more is.
  void to_file(const char* data, std::size_t size);
  void flush_to_file();
  void clear();

  std::vector<Piece> pieces_;
  std::size_t blockBytes_ = 0;  // in the blocks of pieces_
  // The unused end of the last block filled.
  char* spare_ = nullptr;
  char* spareEnd_ = nullptr;

  std::string spoolFolder_;
  bool noSpool_ = false;  // no file could be made: stay in memory
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;  // what waits for the file
  bool lost_ = false;               // a write to the file failed
  int lostCause_ = 0;               // its errno
};

// Writes `text` to `os`. Where `os` holds its text back (a HeldText), the
// text is held by reference, not copied: it must stay unchanged until the
// held text is written. For long texts that outlive the holding (sequences
// of the data set).
void write_lasting(std::ostream& os, std::string_view text);

// A stream that holds its text back from `target` until released. It writes
// in the number format `target` has when it is made, and at the release
// leaves `target` in the format its own text ended in (notation, alignment
// and other flags, precision, fill, width): the text and what follows it
// read as if it had been written in place. What `target` gets meanwhile
// must leave its format as it found it.
class HeldStream : public std::ostream {
public:
  HeldStream(std::ostream& target, std::string spoolFolder);
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;

  // Writes what is held into the target and hands the format over.
  void release();

private:
  HeldText held_;
  std::ostream& target_;
};

// The number format of `from` (flags, precision, width, fill) given to `to`.
void copy_number_format(const std::ios& from, std::ios& to);
