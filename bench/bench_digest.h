// A 32-bit FNV-1a digest of a benchmark's output, reported as a counter
// (exact in a double) so that two builds can be checked for the same results.
#pragma once

#include <cstdint>
#include <string_view>

inline double bench_digest(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<double>(h);
}
