// Sums over the pairs of gene copies of a sample, taken row after row of the
// distances between its haplotypes: the weighted sum that the mean number of
// pairwise differences rests on, and the pairs per number of differences of
// the mismatch distribution. Each row is read once and then dropped, so the
// distances between thousands of haplotypes need no n x n matrix; a matrix,
// where one is kept, gives its sums through the same rows.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"

struct CopyPairSums {
  // Sum over the pairs of haplotypes i > j of n_i n_j d(i, j), added row
  // after row, j rising within a row.
  double weightedSum = 0.0;
  // Pairs of gene copies per class (the integer part of the distance): n_i
  // n_j for each pair of haplotypes, n_i (n_i - 1) / 2 for each haplotype
  // with itself. Classes from kDenseClasses on are kept apart, sparse.
  std::vector<long long> classes;
  std::map<std::uint64_t, long long> farClasses;
  static constexpr std::uint64_t kDenseClasses = 1u << 16;

  // Row i of the distances: d(i, j) for j < i (row.size() is i) and d(i, i);
  // copies holds the gene copies of every haplotype. Negative distances and
  // those that are no number count in no class.
  void add_row(std::span<const int> copies, int i, std::span<const double> row, double self);

  // Pairs per class 0 .. 2 maxDistance, each at most INT_MAX; the classes
  // beyond are not counted.
  std::vector<int> mismatch(int maxDistance) const;
};

// The gene copies of each haplotype.
std::vector<int> gene_copies_of(std::span<const PHaploDef> haplotypes);

// The sums of a whole matrix over the haplotypes, with their gene copies:
// its lower triangle row after row, and its diagonal.
CopyPairSums copy_pair_sums(std::span<const PHaploDef> haplotypes, const RectMat& distances);
