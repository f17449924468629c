#include "core/held_text.h"

#include <algorithm>
#include <climits>

namespace {
constexpr std::size_t kBlock = std::size_t(1) << 20;
}

void HeldText::seal() {
  if (pbase()) {
    pieces_.back().size = static_cast<std::size_t>(pptr() - pbase());
    spare_ = pptr();
    spareEnd_ = epptr();
  }
  setp(nullptr, nullptr);
}

// The rest of the last block where `needed` fits there (text goes on after
// a view), else a new block, left uninitialised: only the part written is
// ever read.
void HeldText::open_block(std::size_t needed) {
  seal();
  char* begin = spare_;
  char* end = spareEnd_;
  Piece piece;
  if (static_cast<std::size_t>(end - begin) < needed) {
    const std::size_t size = std::max(kBlock, needed);
    piece.own.reset(new char[size]);
    begin = piece.own.get();
    end = begin + size;
  }
  piece.text = begin;
  pieces_.push_back(std::move(piece));
  setp(begin, end);
}

HeldText::int_type HeldText::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  open_block(1);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize HeldText::xsputn(const char* data, std::streamsize n) {
  if (n <= 0) return 0;
  const auto size = static_cast<std::size_t>(n);
  if (n > epptr() - pptr()) open_block(size);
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
  seal();
  pieces_.push_back(Piece{nullptr, text.data(), text.size()});
}

void HeldText::write_to(std::ostream& os) {
  seal();
  for (const Piece& piece : pieces_) os.write(piece.text, static_cast<std::streamsize>(piece.size));
}

void write_lasting(std::ostream& os, std::string_view text) {
  if (auto* held = dynamic_cast<HeldText*>(os.rdbuf())) {
    held->hold_view(text);
  } else {
    os << text;
  }
}
