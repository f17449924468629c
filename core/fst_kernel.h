// Conditional distribution of FST given heterozygosity in a simulated null
// distribution of (heterozygosity, FST) pairs, by kernel density estimation:
// the tail probability of an observed FST and the FST quantile limits.
#pragma once

#include <utility>
#include <vector>

#include "core/arrays.h"

// The null heterozygosities sorted once, so that the simulations within a
// bandwidth are found by binary search rather than by a pass over all of
// them. The selection it gives is the one of the plain pass, in index order.
class HetIndex {
public:
  explicit HetIndex(const MY_TArrayAsVector<double>& hets);
  // Indices j with |hets[j] - H| <= hH, ascending.
  std::vector<int> within(double H, double hH) const;
  long size() const { return total_; }
  const MY_TArrayAsVector<double>& values() const { return hets_; }

private:
  const MY_TArrayAsVector<double>& hets_;
  std::vector<std::pair<double, int>> sorted_;
  long total_ = 0;
};

// p-value of the observed FST F at heterozygosity H: the smaller tail of the
// conditional density (Epanechnikov over heterozygosity with bandwidth hH,
// Gaussian over FST with sd hF / 2), integrated on n midpoints. `quantile`
// receives the upper-tail mass. 0 and 0 when no simulation lies within hH.
double calcFSTpvalue4(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile);
// The same over an index of the heterozygosities built once for many loci.
double calcFSTpvalue4(double& F, const HetIndex& hets, const MY_TArrayAsVector<double>& fsts, const double& hF,
                      const double& H, const double& hH, const int& n, double& quantile);

// Appends to `limits` the FST at which the conditional cumulative
// distribution at H first passes each level (n grid points on [-0.1, 1]):
// 2.0 for a level never passed, 0.0 for every level when no simulation lies
// within hH. The caller empties `limits`. Returns 1.
int calcCILimits(const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts, const double& hF,
                 const double& H, const double& hH, const int& n, const MY_TArrayAsVector<double>& levels,
                 MY_TArrayAsVector<double>& limits);
int calcCILimits(const HetIndex& hets, const MY_TArrayAsVector<double>& fsts, const double& hF, const double& H,
                 const double& hH, const int& n, const MY_TArrayAsVector<double>& levels,
                 MY_TArrayAsVector<double>& limits);

// Earlier forms of the p-value. Both tails integrated on n midpoints each,
// the lower from 0 (from F - 0.1 when F < 0), the upper to 1.
// Tails divided by their sum; quantile = lower tail; the smaller tail.
double calcFSTpvalue3(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile);
// Tails as they are; quantile = lower tail (0 when n < 1); the smaller tail.
double calcFSTpvalue2(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile);
// Epanechnikov kernels in both dimensions (bandwidth hF over FST); the smaller tail.
double calcFSTpvalue(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                     const double& hF, const double& H, const double& hH, const int& n);
// The conditional density with Epanechnikov kernels in both dimensions at
// the n points j / (n - 1), appended with those points to the two arrays.
void calcFSTDensityWeightedByHeterozDistEpanechnikov(MY_TArrayAsVector<double>& density,
                                                     MY_TArrayAsVector<double>& grid,
                                                     const MY_TArrayAsVector<double>& hets,
                                                     const MY_TArrayAsVector<double>& fsts, const double& hF,
                                                     const double& H, const double& hH, const int& n);
