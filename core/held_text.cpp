#include "core/held_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/plainfile.h"

namespace {

constexpr std::size_t kBlock = HeldText::kMemoryBound;
// Texts held by reference past this many pieces go to the file too, so that
// the list of pieces stays small as well.
constexpr std::size_t kMaxPieces = std::size_t(1) << 14;

}  // namespace

HeldText::HeldText(std::string spoolFolder) : spoolFolder_(std::move(spoolFolder)), noSpool_(spoolFolder_.empty()) {}

HeldText::~HeldText() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t HeldText::bytes_in_memory() const { return blockBytes_ + (buffer_ ? kBlock : 0); }

void HeldText::seal() {
  if (pbase() && fd_ < 0) {
    pieces_.back().size = static_cast<std::size_t>(pptr() - pbase());
    spare_ = pptr();
    spareEnd_ = epptr();
  }
  setp(nullptr, nullptr);
}

// The rest of the last block where `needed` fits there (text goes on after
// a view), else a new block, left uninitialised: only the part written is
// ever read. Past the memory bound, the file.
void HeldText::open_block(std::size_t needed) {
  seal();
  char* begin = spare_;
  char* end = spareEnd_;
  const bool fits = static_cast<std::size_t>(end - begin) >= needed;
  const std::size_t size = std::max(kBlock, needed);
  if ((!fits && blockBytes_ + size > kMemoryBound) || pieces_.size() >= kMaxPieces) {
    if (spool()) return;
  }
  Piece piece;
  if (!fits) {
    piece.own.reset(new char[size]);
    blockBytes_ += size;
    begin = piece.own.get();
    end = begin + size;
  }
  piece.text = begin;
  pieces_.push_back(std::move(piece));
  setp(begin, end);
}

bool HeldText::open_spool_file() {
  fd_ = open_unnamed_file_in(spoolFolder_);
  return fd_ >= 0;
}

bool HeldText::spool() {
  if (noSpool_) return false;
  if (!open_spool_file()) {
    noSpool_ = true;
    return false;
  }
  for (const Piece& piece : pieces_) to_file(piece.text, piece.size);
  pieces_.clear();
  blockBytes_ = 0;
  spare_ = spareEnd_ = nullptr;
  buffer_.reset(new char[kBlock]);
  setp(buffer_.get(), buffer_.get() + kBlock);
  return true;
}

void HeldText::to_file(const char* data, std::size_t size) {
  if (lost_ || size == 0) return;
  if (!write_all(fd_, data, size)) {
    lost_ = true;
    lostCause_ = errno;
  }
}

void HeldText::flush_to_file() {
  to_file(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.get(), buffer_.get() + kBlock);
}

HeldText::int_type HeldText::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  if (fd_ >= 0)
    flush_to_file();
  else
    open_block(1);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize HeldText::xsputn(const char* data, std::streamsize n) {
  if (n <= 0) return 0;
  const auto size = static_cast<std::size_t>(n);
  if (n > epptr() - pptr()) {
    if (fd_ < 0) open_block(size);
    if (fd_ >= 0) {
      flush_to_file();
      // A text longer than the buffer goes straight to the file.
      if (size >= kBlock) {
        to_file(data, size);
        return n;
      }
    }
  }
  std::copy(data, data + n, pptr());
  // pbump takes an int: a piece past INT_MAX moves the pointer in steps.
  for (std::size_t left = size; left > 0;) {
    const int step = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
    pbump(step);
    left -= static_cast<std::size_t>(step);
  }
  return n;
}

void HeldText::hold_view(std::string_view text) {
  if (fd_ < 0) {
    seal();
    if (pieces_.size() < kMaxPieces || !spool()) {
      pieces_.push_back(Piece{nullptr, text.data(), text.size()});
      return;
    }
  }
  xsputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void HeldText::write_to(std::ostream& os) {
  if (fd_ < 0) {
    seal();
    for (const Piece& piece : pieces_) os.write(piece.text, static_cast<std::streamsize>(piece.size));
  } else {
    flush_to_file();
    bool whole = !lost_ && ::lseek(fd_, 0, SEEK_SET) == 0;
    int cause = lost_ ? lostCause_ : errno;
    while (whole && os) {
      const ssize_t got = ::read(fd_, buffer_.get(), kBlock);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = got == 0;
        cause = got < 0 ? errno : EIO;
        break;
      }
      os.write(buffer_.get(), got);
    }
    if (!whole) {
      // The file the text was meant for is named with the reason it lacks it.
      if (auto* file = dynamic_cast<PlainFileBuf*>(os.rdbuf())) file->lose_text(cause);
      os.setstate(std::ios::badbit);
    }
  }
  clear();
}

void HeldText::clear() {
  setp(nullptr, nullptr);
  pieces_.clear();
  blockBytes_ = 0;
  spare_ = spareEnd_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.reset();
  lost_ = false;
  lostCause_ = 0;
}

void write_lasting(std::ostream& os, std::string_view text) {
  if (auto* held = dynamic_cast<HeldText*>(os.rdbuf())) {
    held->hold_view(text);
  } else {
    os << text;
  }
}

void copy_number_format(const std::ios& from, std::ios& to) {
  to.flags(from.flags());
  to.precision(from.precision());
  to.width(from.width());
  to.fill(from.fill());
}

HeldStream::HeldStream(std::ostream& target, std::string spoolFolder)
    : std::ostream(nullptr), held_(std::move(spoolFolder)), target_(target) {
  rdbuf(&held_);
  copy_number_format(target_, *this);
}

void HeldStream::release() {
  held_.write_to(target_);
  copy_number_format(*this, target_);
}
