#include "stats/pairsum.h"

#include <algorithm>
#include <cstddef>

namespace {

// Largest integer a double holds with every smaller one.
constexpr std::int64_t exactDoubleLimit = std::int64_t{1} << 53;
// Bound on the copies present at a locus, so that its square fits.
constexpr std::int64_t copiesLimit = std::int64_t{1} << 31;

}  // namespace

PairDifferenceSum::PairDifferenceSum(std::vector<int> copies) : copies_(std::move(copies)) {
  for (int c : copies_)
    if (c < 0) exact_ = false;
  present_.reserve(copies_.size());
}

// Nei, Molecular Evolutionary Genetics (1987), ch. 8: pairs differing at a locus are (T^2 - sum of n_k^2) / 2.
void PairDifferenceSum::add_locus(std::span<const LocusAlleleClass> classes) {
  if (!exact_) return;
  present_.clear();
  std::int64_t copies = 0;
  const std::size_t n = std::min(classes.size(), copies_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (classes[i].missing || copies_[i] == 0) continue;
    present_.emplace_back(classes[i].key, copies_[i]);
    copies += copies_[i];
  }
  if (copies >= copiesLimit) {
    exact_ = false;
    return;
  }
  std::sort(present_.begin(), present_.end());
  std::int64_t sameAllele = 0;  // sum over alleles of their copies squared
  for (std::size_t i = 0; i < present_.size();) {
    std::int64_t k = 0;
    const std::uint64_t key = present_[i].first;
    for (; i < present_.size() && present_[i].first == key; ++i) k += present_[i].second;
    sameAllele += k * k;
  }
  total_ += (copies * copies - sameAllele) / 2;
  if (total_ > exactDoubleLimit) exact_ = false;
}

std::optional<double> PairDifferenceSum::sum() const {
  if (!exact_) return std::nullopt;
  return static_cast<double>(total_);
}

std::optional<double> pair_difference_sum(std::span<const int> copies, std::span<const LocusAlleleClass> classes) {
  PairDifferenceSum s(std::vector<int>(copies.begin(), copies.end()));
  const std::size_t n = copies.size();
  if (n > 0)
    for (std::size_t at = 0; at + n <= classes.size(); at += n) s.add_locus(classes.subspan(at, n));
  return s.sum();
}
