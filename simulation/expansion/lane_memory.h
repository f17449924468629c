// Values of several classes side by side read from and written to arrays
// of doubles, for code written once for a double and for a Quad of four.
#pragma once

#include <cstddef>
#include <cstring>

// Two doubles side by side, one instruction on any x86-64.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

template <class V>
[[gnu::always_inline]] inline void load_lanes(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void store_lanes(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Adds the lanes of t to sum, the first lane first.
template <class V>
[[gnu::always_inline]] inline void add_lanes(double& sum, const V& t) {
  if constexpr (sizeof(V) == sizeof(double)) {
    sum += t;
  } else {
    for (std::size_t e = 0; e < sizeof(V) / sizeof(double); ++e) sum += t[e];
  }
}
