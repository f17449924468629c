// Null distributions of the neutrality tests by coalescent simulation:
// what a simulated sample shows, read straight from the states of its tips
// where they differ, and the tally of the replicates against the observed
// value of a test statistic.
#pragma once

#include <span>

#include "stats/locusdiv.h"

// Weights of a difference between two simulated states. States 0 and 1 (A
// and G) and states 2 and 3 (C and T) differ by a transition, any other two
// different states by a transversion. A weight that is not positive makes
// that kind of difference count for nothing, as in the number of
// differences between two sequences.
struct StateDifferenceWeights {
  double transition = 1.0;
  double transversion = 1.0;
};

// Diversity of a simulated sample of numTips gene copies, each tip its own
// gene copy. A simulated sequence has neither gaps nor missing data, so
// these are the numbers the site census and the distance matrix give for
// the same sample read back as sequences: the segregating sites (every
// difference between simulated states is a substitution), the mean number
// of weighted pairwise differences and the number of distinct sequences.
struct TipDiversity {
  int segregatingSites = 0;
  double meanPairwiseDiff = 0.0;
  int numHaplotypes = 0;
};

// `rows` holds numTips rows of numSites states each, row t the states of tip
// t at the sites where the tips are not all alike (sites where they are add
// nothing to any of the three numbers). The mean is 0 below two tips.
TipDiversity tip_diversity(int numTips, int numSites, std::span<const int> rows, StateDifferenceWeights w);

// Replicates of a test statistic simulated under the null model, against
// its observed value: the replicates used, those at most the observed value
// and those at most 0, and running sums of the theta that each replicate
// gives and of a companion value (Tajima's D, or the number of haplotypes
// for Fu's Fs).
struct NullDistribution {
  int used = 0;
  int atMostObserved = 0;
  int atMostZero = 0;
  double sumTheta = 0.0;
  double sumThetaSquares = 0.0;
  double sumCompanion = 0.0;
  double sumCompanionSquares = 0.0;

  void add(double statistic, double observed, double theta, double companion);
  // Share of the replicates used with a statistic at most the observed one;
  // not_available when no replicate was used.
  double p_value() const;
  // Share of the replicates used with a statistic at most 0; not_available
  // when none was used.
  double share_at_most_zero() const;
  MeanSd theta() const { return mean_and_sd_of_sums(sumTheta, sumThetaSquares, used); }
  MeanSd companion() const { return mean_and_sd_of_sums(sumCompanion, sumCompanionSquares, used); }
  // Whether the thetas / the companion values of the replicates have a
  // positive variance (never below two replicates).
  bool theta_varies() const { return variance_of_sums(sumTheta, sumThetaSquares, used) > 0; }
  bool companion_varies() const { return variance_of_sums(sumCompanion, sumCompanionSquares, used) > 0; }
};
