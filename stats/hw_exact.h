// Hardy-Weinberg exact test on a genotype table with fixed allele counts, by
// the Markov chain of Guo and Thompson (1992), and the observed and expected
// heterozygosities printed beside it.
#pragma once

#include <vector>

// Genotype counts of k classes: cell (i, j), i <= j < k, counts the
// individuals of the unordered genotype {i, j}; rows and columns beyond k
// are spare.
using GenotypeTable = std::vector<std::vector<int>>;

// One chain step on `table` with k >= 2 classes: draws i1, j1, i2 != i1 and
// j2 != j1, proposes to move one individual of {i1, j1} and one of {i2, j2}
// to {i1, j2} and {j1, i2}, and accepts with the probability ratio r of the
// new to the current table. Returns r when the move is made, 1 otherwise.
double hw_swap_step(GenotypeTable& table, int k, long& seed);

// The ratio of that move without drawing (0 when it is impossible).
double hw_move_ratio(const GenotypeTable& table, int i1, int j1, int i2, int j2);

// Observed H / N and expected (2N / (2N - 1)) (1 - sum x(a)^2 / (4 N^2))
// heterozygosity from N individuals, H heterozygotes and the allele counts
// x(a) (2 per homozygote); both 0 for N = 0.
struct Heterozygosity {
  double observed = 0.0;
  double expected = 0.0;
};
Heterozygosity heterozygosity(double individuals, double heterozygotes, const std::vector<double>& alleleCounts);
