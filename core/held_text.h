// Text held back from a document until what must precede it is known, kept
// in blocks rather than one growing string: it can run to hundreds of
// megabytes (the class list of long sequences), which a growing string would
// copy and fault in again at every doubling.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <vector>

class HeldText : public std::streambuf {
public:
  // Holds `text` by reference, in its place among what is written: it must
  // stay unchanged until write_to.
  void hold_view(std::string_view text);
  // Everything held, in the order written.
  void write_to(std::ostream& os);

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

  std::vector<Piece> pieces_;
  // The unused end of the last block filled.
  char* spare_ = nullptr;
  char* spareEnd_ = nullptr;
};

// Writes `text` to `os`. Where `os` holds its text back (a HeldText), the
// text is held by reference, not copied: it must stay unchanged until the
// held text is written. For long texts that outlive the holding (sequences
// of the data set).
void write_lasting(std::ostream& os, std::string_view text);
