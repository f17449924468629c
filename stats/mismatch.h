// The mismatch distribution of a sample: the numbers of pairs of gene copies
// per number of differences, its moments and raggedness, the moment
// estimates of a sudden expansion, the distribution they predict and a
// chi-square test of the fit.
#pragma once

#include <iosfwd>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"

// Pairs of gene copies per class 0 .. 2 maxDistance (class = integer part of
// the distance): n_i n_j pairs for haplotypes i > j, n_i (n_i - 1) / 2 for
// each haplotype with itself (distance on the diagonal). Distances outside
// the classes are not counted.
std::vector<int> observed_mismatch(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                   int maxDistance);

struct MismatchMoments {
  double pairs = 0.0;  // T, the number of pairs
  double mean = 0.0;
  double variance = 0.0;
  double theta0 = 0.0;
  double tau = 0.0;
  double raggedness = 0.0;
};
// Moments over classes 0 .. maxDistance of the observed counts (as far as
// the array reaches).
MismatchMoments mismatch_moments(std::span<const int> observed, int maxDistance);

// Expected pairs per class 0 .. 2 maxDistance after a sudden expansion of
// age tau from theta0 (theta1 infinite); a constant-size population when
// tau <= 0. lastClass is the last class above 1e-5 when both tau and theta0
// are positive, else 0.
struct ExpectedMismatch {
  std::vector<double> expected;
  int lastClass = 0;
};
ExpectedMismatch expected_mismatch(double pairs, double theta0, double tau, int maxDistance);

// Chi-square test of the observed against the expected counts over classes
// 0 .. lastClass, pooling neighbouring classes with expected counts below
// 5 (a class missing from either array counts 0). The p-value is
// not_available when no degree of freedom remains or no class was expected
// (lastClass 0).
struct MismatchFit {
  double chi2 = 0.0;
  int df = 0;
  double pValue = -1.0;
};
MismatchFit mismatch_fit(std::span<const int> observed, std::span<const double> expected, int lastClass);

// Everything above for one sample, maxDistance > 0.
struct MismatchDistribution {
  std::vector<int> observed;
  std::vector<double> expected;
  MismatchMoments moments;
  int lastClass = 0;
  MismatchFit fit;
};
MismatchDistribution mismatch_distribution(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                           int maxDistance);
// The same from the pairs per class 0 .. 2 maxDistance (observed_mismatch,
// or CopyPairSums::mismatch without a matrix).
MismatchDistribution mismatch_distribution(std::vector<int> observed, int maxDistance);

// The distances gene copy by gene copy, copies in haplotype order: per copy
// a line with its distance to every earlier copy, then to itself, each
// fixed with 1 decimal in 6 columns.
void write_mismatch_listing(std::ostream& os, std::span<const PHaploDef> haplotypes, const RectMat& distances);
