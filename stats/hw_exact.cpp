/*
 * Provides the chain step for the Hardy-Weinberg test and the heterozygosities. hw_swap_step draws
 * four classes, gets the ratio from hw_move_ratio and swaps alleles between two individuals, which
 * keeps the allele counts fixed.
 */
#include "stats/hw_exact.h"

#include <algorithm>

#include "core/random.h"
#include "stats/exact_chain.h"

namespace {

// Sorting the indices sends both orders of a genotype to one cell of the upper triangle.
int& cell(GenotypeTable& t, int a, int b) {
  return t[static_cast<std::size_t>(std::min(a, b))][static_cast<std::size_t>(std::max(a, b))];
}
int cell(const GenotypeTable& t, int a, int b) {
  return t[static_cast<std::size_t>(std::min(a, b))][static_cast<std::size_t>(std::max(a, b))];
}

}  // namespace

double hw_move_ratio(const GenotypeTable& t, int i1, int j1, int i2, int j2) {
  if (i1 == j1 && i2 == j2) {
    // Two homozygotes become two copies of {i1, i2}.
    const double a = cell(t, i1, i1);
    const double b = cell(t, i2, i2);
    const double m = cell(t, i1, i2);
    // With one homozygote of each kind and no {i1, i2}, the ratio is 4 / (1 * 2) = 2.
    return 4.0 * a * b / ((m + 1.0) * (m + 2.0));
  }
  if (i1 == j2 && j1 == i2) {
    // Two copies of {i1, j1} become {i1, i1} and {j1, j1}.
    const double m = cell(t, i1, j1);
    if (m < 2) return 0.0;
    return m * (m - 1.0) / (4.0 * (cell(t, i1, i1) + 1.0) * (cell(t, j1, j1) + 1.0));
  }
  // An empty source cell makes the ratio 0, so the move is refused and no count falls below zero.
  // Breaking up a homozygote doubles the ratio, forming one halves it.
  double r = static_cast<double>(cell(t, i1, j1)) * cell(t, i2, j2) /
             ((cell(t, i1, j2) + 1.0) * (cell(t, j1, i2) + 1.0));
  if (i1 == j1) r *= 2.0;
  if (i2 == j2) r *= 2.0;
  if (i1 == j2) r *= 0.5;
  if (j1 == i2) r *= 0.5;
  return r;
}

double hw_swap_step(GenotypeTable& t, int k, long& seed) {
  const int i1 = draw_index(k, seed);
  const int j1 = draw_index(k, seed);
  const int i2 = draw_index(k, seed, i1);
  const int j2 = draw_index(k, seed, j1);
  const double r = hw_move_ratio(t, i1, j1, i2, j2);
  if (!(ran3(&seed) < r)) return 1.0;
  --cell(t, i1, j1);
  --cell(t, i2, j2);
  ++cell(t, i1, j2);
  ++cell(t, j1, i2);
  return r;
}

Heterozygosity heterozygosity(double individuals, double heterozygotes, const std::vector<double>& alleleCounts) {
  Heterozygosity h;
  if (individuals <= 0.0) return h;
  const double N = individuals;
  double sum = 0.0;
  for (double x : alleleCounts) sum += x * x;
  h.observed = heterozygotes / N;
  // For N = 10 and counts 12 and 8: 20 / 19 * (1 - 208 / 400) = 0.505.
  h.expected = (2.0 * N / (2.0 * N - 1.0)) * (1.0 - sum / (4.0 * N * N));
  return h;
}
