// Walking two symbol strings for the places where they differ, which are
// few in aligned sequences: 32 symbols compared at once, then eight.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// f(j) for each j < n where a[j] != b[j], in increasing order.
template <class F>
void for_each_differing_byte(const char* a, const char* b, std::size_t n, F&& f) {
  const auto load = [](const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  };
  // Each byte of the eight at j that differs, in order.
  const auto word = [&](std::size_t j) {
    for (std::uint64_t d = load(a + j) ^ load(b + j); d != 0;) {
      const int byte = std::countr_zero(d) / 8;
      d &= ~(std::uint64_t{0xff} << (8 * byte));
      f(j + static_cast<std::size_t>(byte));
    }
  };
  std::size_t j = 0;
  for (; j + 32 <= n; j += 32) {
    std::uint64_t d = 0;
    for (std::size_t w = j; w < j + 32; w += 8) d |= load(a + w) ^ load(b + w);
    if (d != 0)
      for (std::size_t w = j; w < j + 32; w += 8) word(w);
  }
  for (; j + 8 <= n; j += 8) word(j);
  for (; j < n; ++j)
    if (a[j] != b[j]) f(j);
}
