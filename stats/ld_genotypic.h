// Likelihood-ratio test of linkage disequilibrium between two loci of
// genotypes of unknown phase: S = -2 (lnL(LD) - lnL(LE)), its null
// distribution from permuted (or resampled) data sets analysed in batches
// whose spread gives the standard deviation of P.
#pragma once

#include <vector>

// n = floor(sqrt(R)) batches of floor(R / n) + 1 replicates; no batch for R < 1.
struct LdBatchPlan {
  long batches = 0;
  long length = 0;
  long replicates() const { return batches * length; }
};
LdBatchPlan ld_batch_plan(long R);

// Equal statistics within this distance are ties.
inline constexpr double kLdTie = 1e-10;
// Likelihoods at or beyond this size mark a genotype of zero probability.
inline constexpr double kLdImpossible = 3.4028234663852886e38;

// S <= 0 when the EM reaches the equilibrium likelihood: a replicate is at
// least as extreme as the observed data when its S is lower, or tied.
bool ld_at_least_as_extreme(double observedS, double replicateS);

// Mean of the batch values and its standard deviation over batches (0 for
// fewer than two batches).
struct LdPValue {
  double P = 1.0;
  double sd = 0.0;
};
LdPValue ld_batch_p_value(const std::vector<double>& batchValues);

// Outcome of one pair test.
struct LdPairTest {
  enum class Status {
    tested,
    untested,  // a monomorphic locus
    failed,    // no frequencies, bad locus list, no memory or no replicate
    stopped,
  };
  Status status = Status::untested;
  double P = 1.0;
  double sd = 0.0;
  long done = 0;
  double statistic = 0.0;  // |S| of the observed data
  double lnLD = 0.0;
  double lnLE = 0.0;
  int df = 0;
  bool counts() const { return status == Status::tested; }
};

// Linked-locus counts of the pairs found significant: a pair (a, b) adds one
// to both loci when its test ran and its P is below `level`.
struct LdPairP {
  int a = 0;
  int b = 0;
  double P = 1.0;
};
std::vector<int> ld_linked_counts(int numLoci, const std::vector<LdPairP>& tested, double level);
