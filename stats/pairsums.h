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

// The same over a lower triangle stored row after row (row a holds the
// cells (a, 0) .. (a, a)), with `present` increasing: each haplotype meets
// the earlier ones along its own row.
inline double within_pair_sum_rows(const double* cells, std::span<const double> counts, std::span<const int> present) {
  double sum = 0.0;
  for (std::size_t i = 0; i < present.size(); ++i) {
    const std::size_t a = static_cast<std::size_t>(present[i]);
    const double* row = cells + a * (a + 1) / 2;
    const double na = counts[a];
    double across = 0.0;
    for (std::size_t j = 0; j < i; ++j) {
      const std::size_t b = static_cast<std::size_t>(present[j]);
      across += counts[b] * row[b];
    }
    sum += na * (na - 1.0) / 2.0 * row[a] + na * across;
  }
  return sum;
}

// With one value on the diagonal and another elsewhere: pairs of like
// copies and pairs of unlike copies counted from the counts.
inline double within_pair_sum_uniform(double diagonal, double offDiagonal, std::span<const double> counts,
                                      std::span<const int> present) {
  double n = 0.0;
  double like = 0.0;
  for (const int a : present) {
    const double na = counts[static_cast<std::size_t>(a)];
    n += na;
    like += na * (na - 1.0) / 2.0;
  }
  return like * diagonal + (n * (n - 1.0) / 2.0 - like) * offDiagonal;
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
