#include "simulation/expansion/pair_differences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Sites read side by side, eight at a time, four to a vector.
constexpr std::size_t kBlock = 8;
typedef int Four __attribute__((vector_size(4 * sizeof(int))));

Four load(const int* p) {
  Four v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The set bits of a block's mask, by table: the baseline target has no
// instruction for it.
constexpr auto kBitsSet = [] {
  std::array<unsigned char, 256> bits{};
  for (unsigned m = 1; m < 256; ++m) bits[m] = static_cast<unsigned char>(bits[m >> 1] + (m & 1u));
  return bits;
}();

// A lane of -1 for 1 and 0 for 0, as one bit per lane from `shift` on.
unsigned lane_bits(Four d, unsigned shift) {
  const Four w = d & Four{1, 2, 4, 8};
  return static_cast<unsigned>(w[0] | w[1] | w[2] | w[3]) << shift;
}

}  // namespace

void PairwiseDifferences::enter_block(const int* const* seqs, std::size_t n, std::size_t s, std::size_t width,
                                      const int* off) {
  // The varying sites' lists, after those of the sites before, filled by
  // increasing sequence.
  std::size_t next[kBlock];
  std::size_t total = members_.size();
  for (std::size_t l = 0; l < width; ++l) {
    next[l] = total;
    if (off[l] == 0) continue;  // every sequence alike here
    siteStarts_.push_back(total);
    total += static_cast<std::size_t>(off[l]);
  }
  members_.resize(total);
  memberStates_.resize(total);
  for (std::size_t t = 0; t < n; ++t)
    for (unsigned bits = offBits_[t]; bits != 0; bits &= bits - 1) {
      const auto l = static_cast<std::size_t>(__builtin_ctz(bits));
      const std::size_t at = next[l]++;
      members_[at] = static_cast<int>(t);
      memberStates_[at] = seqs[t][s + l];
    }
}

// The reference of each site: the first sequence's state where at least
// half carry it, else the state of the last sequence that differs from it,
// the commoner of two states. Any reference gives the same counts; the
// commoner only shortens the lists.
void PairwiseDifferences::full_block(const int* const* seqs, std::size_t n, std::size_t s) {
  const Four first0 = load(seqs[0] + s), first1 = load(seqs[0] + s + 4);
  Four alike0{}, alike1{}, other0 = first0, other1 = first1;
  for (std::size_t t = 1; t < n; ++t) {
    const Four r0 = load(seqs[t] + s), r1 = load(seqs[t] + s + 4);
    const Four same0 = r0 == first0, same1 = r1 == first1;  // -1 where alike
    alike0 -= same0;
    alike1 -= same1;
    other0 = (other0 & same0) | (r0 & ~same0);
    other1 = (other1 & same1) | (r1 & ~same1);
  }
  int reference[kBlock];
  for (std::size_t l = 0; l < 4; ++l) {
    reference[l] = 2 * static_cast<std::size_t>(alike0[l] + 1) < n ? other0[l] : first0[l];
    reference[l + 4] = 2 * static_cast<std::size_t>(alike1[l] + 1) < n ? other1[l] : first1[l];
  }
  const Four ref0 = load(reference), ref1 = load(reference + 4);
  // Which sites each sequence is off, as bits, and the lists' sizes.
  Four off0{}, off1{};
  for (std::size_t t = 0; t < n; ++t) {
    const Four d0 = load(seqs[t] + s) != ref0, d1 = load(seqs[t] + s + 4) != ref1;  // -1 where off
    off0 -= d0;
    off1 -= d1;
    const unsigned bits = lane_bits(d0, 0) | lane_bits(d1, 4);
    offBits_[t] = static_cast<unsigned char>(bits);
    own_[t] += kBitsSet[bits];
  }
  int off[kBlock];
  std::memcpy(off, &off0, sizeof off0);
  std::memcpy(off + 4, &off1, sizeof off1);
  enter_block(seqs, n, s, kBlock, off);
}

// The same for the last sites, fewer than a block, one at a time.
void PairwiseDifferences::tail_block(const int* const* seqs, std::size_t n, std::size_t s, std::size_t width) {
  int reference[kBlock] = {}, other[kBlock] = {}, alike[kBlock] = {}, off[kBlock] = {};
  for (std::size_t l = 0; l < width; ++l) reference[l] = other[l] = seqs[0][s + l];
  for (std::size_t t = 1; t < n; ++t)
    for (std::size_t l = 0; l < width; ++l) {
      const int state = seqs[t][s + l];
      if (state == reference[l]) {
        ++alike[l];
      } else {
        other[l] = state;
      }
    }
  for (std::size_t l = 0; l < width; ++l)
    if (2 * static_cast<std::size_t>(alike[l] + 1) < n) reference[l] = other[l];
  for (std::size_t t = 0; t < n; ++t) {
    unsigned bits = 0;
    for (std::size_t l = 0; l < width; ++l)
      if (seqs[t][s + l] != reference[l]) {
        ++off[l];
        bits |= 1u << l;
      }
    offBits_[t] = static_cast<unsigned char>(bits);
    own_[t] += kBitsSet[bits];
  }
  enter_block(seqs, n, s, width, off);
}

int PairwiseDifferences::tally(const int* const* seqs, int count, int sites, double* classes, int numClasses) {
  members_.clear();
  memberStates_.clear();
  siteStarts_.clear();
  if (count < 2) return 0;
  const auto n = static_cast<std::size_t>(count), width = static_cast<std::size_t>(std::max(sites, 0));
  // Most sequences carry a site's commonest state, so listing only the
  // others keeps the work near the pairs plus the sum of the squared sizes
  // of these lists, not pairs times sites.
  own_.assign(n, 0);
  offBits_.resize(n);
  std::size_t s = 0;
  for (; s + kBlock <= width; s += kBlock) full_block(seqs, n, s);
  if (s < width) tail_block(seqs, n, s, width - s);
  const int varying = static_cast<int>(siteStarts_.size());
  siteStarts_.push_back(members_.size());
  // Each sequence's entries, site by site.
  from_.assign(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) from_[t + 1] = from_[t] + static_cast<std::size_t>(own_[t]);
  offs_.resize(members_.size());
  next_.assign(from_.begin(), from_.end() - 1);
  for (std::size_t k = 0; k + 1 < siteStarts_.size(); ++k)
    for (std::size_t m = siteStarts_[k]; m < siteStarts_[k + 1]; ++m)
      offs_[next_[static_cast<std::size_t>(members_[m])]++] = {siteStarts_[k], m};
  // Sequences i and j differ by own_i + own_j less, for each site where
  // both are off the reference, 2 when they carry the same state and 1
  // when not. The pairs are counted in two tallies, every other j in each,
  // so that runs of one difference do not wait on one count. Without
  // sites every pair falls in class 0.
  const std::size_t limit = static_cast<std::size_t>(std::max(std::min(numClasses, varying + 1), 0));
  counts_.assign(2 * limit, 0);
  std::uint64_t* even = counts_.data();
  std::uint64_t* odd = even + limit;
  shared_.assign(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t e = from_[i]; e < from_[i + 1]; ++e) {
      const Off off = offs_[e];
      const int state = memberStates_[off.at];
      // The site's list is by increasing sequence: those before i's entry.
      for (std::size_t m = off.first; m < off.at; ++m)
        shared_[static_cast<std::size_t>(members_[m])] += 1 + static_cast<int>(memberStates_[m] == state);
    }
    const int own = own_[i];
    std::size_t j = 0;
    for (; j + 2 <= i; j += 2) {
      const auto d0 = static_cast<std::size_t>(own + own_[j] - shared_[j]);
      const auto d1 = static_cast<std::size_t>(own + own_[j + 1] - shared_[j + 1]);
      shared_[j] = shared_[j + 1] = 0;
      if (d0 < limit) ++even[d0];
      if (d1 < limit) ++odd[d1];
    }
    if (j < i) {
      const auto d = static_cast<std::size_t>(own + own_[j] - shared_[j]);
      shared_[j] = 0;
      if (d < limit) ++even[d];
    }
  }
  // Whole counts below 2^53: the sums equal adding 1 pair by pair.
  for (std::size_t d = 0; d < limit; ++d)
    if (even[d] + odd[d] > 0) classes[d] += static_cast<double>(even[d] + odd[d]);
  return varying;
}
