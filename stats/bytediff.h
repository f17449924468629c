// Walking two symbol strings for the places where they differ, which are
// few in aligned sequences: 32 symbols compared at once, then eight.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// f(j) for each j < n where a[j] != b[j], in increasing order; on the way,
// read(w) for every eight bytes of a loaded (in order, as one word) and
// rest(p, m) for the m < 8 bytes of a after them.
template <class F, class Read, class Rest>
void for_each_differing_byte(const char* a, const char* b, std::size_t n, F&& f, Read&& read, Rest&& rest) {
  const auto load = [](const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  };
  // Each byte of the eight at j that differs, in order.
  const auto differing = [&](std::size_t j, std::uint64_t d) {
    while (d != 0) {
      const int byte = std::countr_zero(d) / 8;
      d &= ~(std::uint64_t{0xff} << (8 * byte));
      f(j + static_cast<std::size_t>(byte));
    }
  };
  std::size_t j = 0;
  for (; j + 32 <= n; j += 32) {
    std::uint64_t x[4];
    std::uint64_t d[4];
    for (int w = 0; w < 4; ++w) {
      x[w] = load(a + j + 8 * static_cast<std::size_t>(w));
      d[w] = x[w] ^ load(b + j + 8 * static_cast<std::size_t>(w));
      read(x[w]);
    }
    if ((d[0] | d[1] | d[2] | d[3]) != 0)
      for (int w = 0; w < 4; ++w) differing(j + 8 * static_cast<std::size_t>(w), d[w]);
  }
  for (; j + 8 <= n; j += 8) {
    const std::uint64_t x = load(a + j);
    read(x);
    differing(j, x ^ load(b + j));
  }
  rest(a + j, n - j);
  for (; j < n; ++j)
    if (a[j] != b[j]) f(j);
}

// f(j) for each j < n where a[j] != b[j], in increasing order.
template <class F>
void for_each_differing_byte(const char* a, const char* b, std::size_t n, F&& f) {
  for_each_differing_byte(a, b, n, f, [](std::uint64_t) {}, [](const char*, std::size_t) {});
}
