// 64 symbols of a string at once: the bit mask of those equal to a symbol,
// or to the symbols of another block at the same places (bit j for symbol
// j). Sixteen bytes a step where the processor has SSE2 (every x86-64),
// eight bytes a word elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class SymbolBlock {
public:
  static constexpr std::size_t size = 64;

  SymbolBlock() {
    padded_.fill(0);
    at_ = padded_.data();
  }
  // Symbols at .. at + 63 of s, NUL beyond its end; s must outlive the block.
  SymbolBlock(std::string_view s, std::size_t at) {
    if (at + size <= s.size()) {
      at_ = reinterpret_cast<const unsigned char*>(s.data() + at);
    } else {
      padded_.fill(0);
      if (at < s.size()) std::memcpy(padded_.data(), s.data() + at, s.size() - at);
      at_ = padded_.data();
    }
  }
  SymbolBlock(const SymbolBlock& b) { *this = b; }
  SymbolBlock& operator=(const SymbolBlock& b) {
    at_ = b.at_;
    if (b.at_ == b.padded_.data()) {
      padded_ = b.padded_;
      at_ = padded_.data();
    }
    return *this;
  }

  char operator[](std::size_t j) const { return static_cast<char>(at_[j]); }

  std::uint64_t equal(char c) const {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    std::uint64_t m = 0;
    for (std::size_t q = 0; q < size / 16; ++q) m |= mask16(_mm_cmpeq_epi8(load16(q), v)) << (16 * q);
    return m;
#else
    return equal_portable(c);
#endif
  }
  std::uint64_t equal(const SymbolBlock& other) const {
#if defined(__SSE2__)
    std::uint64_t m = 0;
    for (std::size_t q = 0; q < size / 16; ++q) m |= mask16(_mm_cmpeq_epi8(load16(q), other.load16(q))) << (16 * q);
    return m;
#else
    return equal_portable(other);
#endif
  }

  // The same, eight bytes a word, on any processor.
  std::uint64_t equal_portable(char c) const {
    std::uint64_t m = 0;
    for (std::size_t q = 0; q < size / 8; ++q)
      m |= byte_bits(equal_bytes(word(q), ones * static_cast<unsigned char>(c))) << (8 * q);
    return m;
  }
  std::uint64_t equal_portable(const SymbolBlock& other) const {
    std::uint64_t m = 0;
    for (std::size_t q = 0; q < size / 8; ++q) m |= byte_bits(equal_bytes(word(q), other.word(q))) << (8 * q);
    return m;
  }

private:
  static constexpr std::uint64_t ones = 0x0101010101010101ULL;
  static constexpr std::uint64_t lows = 0x7f7f7f7f7f7f7f7fULL;

  std::uint64_t word(std::size_t q) const {
    std::uint64_t x;
    std::memcpy(&x, at_ + 8 * q, 8);
    return x;
  }
  // The high bit of each byte of x equal to the same byte of y, no other bit.
  static std::uint64_t equal_bytes(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t t = x ^ y;
    return ~(((t & lows) + lows) | t | lows);
  }
  // Those high bits as the eight low bits, the first byte's in bit 0.
  static std::uint64_t byte_bits(std::uint64_t highs) { return (((highs >> 7) & ones) * 0x0102040810204080ULL) >> 56; }

#if defined(__SSE2__)
  __m128i load16(std::size_t q) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_ + 16 * q)); }
  static std::uint64_t mask16(__m128i e) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(e))); }
#endif

  std::array<unsigned char, size> padded_;  // the symbols near the end of a string
  const unsigned char* at_;
};
