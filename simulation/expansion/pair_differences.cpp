#include "simulation/expansion/pair_differences.h"

#include <algorithm>

namespace {

// The number of nonzero bytes of x: each byte folded onto its lowest bit,
// then the eight bits summed into the top byte.
int nonzero_bytes(std::uint64_t x) {
  x |= x >> 4;
  x |= x >> 2;
  x |= x >> 1;
  return static_cast<int>(((x & 0x0101010101010101ULL) * 0x0101010101010101ULL) >> 56);
}

}  // namespace

bool PairwiseDifferences::recode(const int* const* seqs, int count) {
  const int numVarying = static_cast<int>(varying_.size());
  words_ = (numVarying + 7) / 8;
  packed_.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(words_), 0);
  for (int v = 0; v < numVarying; ++v) {
    const int site = varying_[static_cast<std::size_t>(v)];
    seen_.clear();
    for (int t = 0; t < count; ++t) {
      const int state = seqs[t][site];
      const auto it = std::find(seen_.begin(), seen_.end(), state);
      const auto code = static_cast<std::uint64_t>(it - seen_.begin());
      if (it == seen_.end()) {
        if (seen_.size() == 256) return false;
        seen_.push_back(state);
      }
      packed_[static_cast<std::size_t>(t) * words_ + v / 8] |= code << (8 * (v % 8));
    }
  }
  return true;
}

int PairwiseDifferences::tally(const int* const* seqs, int count, int sites, double* classes, int numClasses) {
  varying_.clear();
  for (int s = 0; s < sites; ++s)
    for (int t = 1; t < count; ++t)
      if (seqs[t][s] != seqs[0][s]) {
        varying_.push_back(s);
        break;
      }
  const auto add = [classes, numClasses](int d) {
    if (d < numClasses) classes[d] += 1.0;
  };
  if (recode(seqs, count)) {
    for (int i = 1; i < count; ++i) {
      const std::uint64_t* a = packed_.data() + static_cast<std::size_t>(i) * words_;
      for (int j = 0; j < i; ++j) {
        const std::uint64_t* b = packed_.data() + static_cast<std::size_t>(j) * words_;
        int d = 0;
        for (int w = 0; w < words_; ++w) d += nonzero_bytes(a[w] ^ b[w]);
        add(d);
      }
    }
  } else {
    // A site with more states than a byte holds: compare the states themselves.
    for (int i = 1; i < count; ++i)
      for (int j = 0; j < i; ++j) {
        int d = 0;
        for (int s : varying_) d += seqs[i][s] != seqs[j][s];
        add(d);
      }
  }
  return static_cast<int>(varying_.size());
}
