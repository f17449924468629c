/*
 * Turns rows of haplotype distances into one weighted sum and into counts of gene-copy pairs per
 * integer class. copy_pair_sums copies the lower triangle of a matrix row by row into one reused
 * buffer and hands each row to add_row. That method files the pairs through add_pairs, in a dense
 * vector or, for large classes, in a map. mismatch reads both stores and changes neither, so rows
 * may still be added after it.
 */
#include "stats/copypairs.h"

#include <climits>
#include <vector>

namespace {

// No class 0 .. 2 maxDistance reaches this far (maxDistance is an int).
constexpr double kBeyondEveryClass = 4294967296.0;

void add_pairs(CopyPairSums& s, double d, long long pairs) {
  // The negated comparison also rejects NaN. Both bounds come before the cast, because converting
  // a double outside the integer's range is undefined.
  if (!(d >= 0) || !(d < kBeyondEveryClass)) return;
  const auto c = static_cast<std::uint64_t>(d);
  if (c >= CopyPairSums::kDenseClasses) {
    s.farClasses[c] += pairs;
    return;
  }
  // The vector reaches only to the highest class met: a first distance of 3.7 makes four entries
  // and adds to the last.
  if (c >= s.classes.size()) s.classes.resize(static_cast<std::size_t>(c) + 1, 0);
  s.classes[static_cast<std::size_t>(c)] += pairs;
}

}  // namespace

void CopyPairSums::add_row(std::span<const int> copies, int i, std::span<const double> row, double self) {
  const auto at = static_cast<std::size_t>(i);
  const long long gi = copies[at];
  const double ni = static_cast<double>(copies[at]);
  double sum = weightedSum;
  for (std::size_t j = 0; j < row.size(); ++j) {
    sum += ni * copies[j] * row[j];
    add_pairs(*this, row[j], gi * copies[j]);
  }
  weightedSum = sum;
  // Copies of one haplotype pair among themselves: 4 copies give 4 * 3 / 2 = 6 pairs, a single
  // copy none.
  add_pairs(*this, self, gi * (gi - 1) / 2);
}

std::vector<int> CopyPairSums::mismatch(int maxDistance) const {
  // The doubling happens in size_t, so a large maxDistance does not overflow int; a negative one
  // leaves class 0 alone.
  const std::size_t n = 2 * static_cast<std::size_t>(maxDistance < 0 ? 0 : maxDistance) + 1;
  std::vector<int> observed(n, 0);
  auto put = [&observed](std::uint64_t c, long long pairs) {
    if (c < observed.size()) observed[static_cast<std::size_t>(c)] = pairs > INT_MAX ? INT_MAX : static_cast<int>(pairs);
  };
  for (std::size_t c = 0; c < classes.size() && c < n; ++c) put(c, classes[c]);
  for (const auto& [c, pairs] : farClasses) put(c, pairs);
  return observed;
}

std::vector<int> gene_copies_of(std::span<const PHaploDef> haplotypes) {
  std::vector<int> copies;
  copies.reserve(haplotypes.size());
  for (const PHaploDef& h : haplotypes) copies.push_back(h.count);
  return copies;
}

CopyPairSums copy_pair_sums(std::span<const PHaploDef> haplotypes, const RectMat& distances) {
  const std::vector<int> copies = gene_copies_of(haplotypes);
  CopyPairSums s;
  std::vector<double> row;
  for (int i = 0; i < static_cast<int>(haplotypes.size()); ++i) {
    row.resize(static_cast<std::size_t>(i));
    for (int j = 0; j < i; ++j) row[static_cast<std::size_t>(j)] = distances(i, j);
    s.add_row(copies, i, row, distances(i, i));
  }
  return s;
}
