// Sums of squared distances over pairs of gene copies, computed from the
// number of copies of each haplotype rather than copy by copy (analysis of
// molecular variance: Excoffier, Smouse and Quattro 1992). Only the
// haplotypes present in a sample are visited, so that a permutation costs
// the square of the distinct haplotypes, not of the gene copies.
#pragma once

#include <span>

// Pairs of copies within one sample: sum over present a of
// n_a (n_a - 1) / 2 d(a, a), plus sum over present a < b of n_a n_b d(a, b).
// `counts` is indexed by haplotype, `present` lists the haplotypes with a
// count, `d(a, b)` gives the squared distance.
template <class Distance>
double within_pair_sum(std::span<const double> counts, std::span<const int> present, Distance d) {
  double sum = 0.0;
  for (std::size_t i = 0; i < present.size(); ++i) {
    const int a = present[i];
    const double na = counts[static_cast<std::size_t>(a)];
    sum += na * (na - 1.0) / 2.0 * d(a, a);
    for (std::size_t j = i + 1; j < present.size(); ++j) {
      const int b = present[j];
      sum += na * counts[static_cast<std::size_t>(b)] * d(a, b);
    }
  }
  return sum;
}

// Pairs of one copy from each of two samples: sum over a present in the
// first and b present in the second of n_a m_b d(a, b).
template <class Distance>
double between_pair_sum(std::span<const double> counts, std::span<const int> present,
                        std::span<const double> otherCounts, std::span<const int> otherPresent, Distance d) {
  double sum = 0.0;
  for (const int a : present) {
    const double na = counts[static_cast<std::size_t>(a)];
    for (const int b : otherPresent) sum += na * otherCounts[static_cast<std::size_t>(b)] * d(a, b);
  }
  return sum;
}
