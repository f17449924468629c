// The Ewens-Watterson homozygosity test of selective neutrality and
// Slatkin's exact test, both by Monte-Carlo sampling of Ewens
// configurations with the observed number of alleles.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include "stats/ewens.h"

class settings;

namespace ewens {

// Log of the Ewens probability of a configuration given its number of
// alleles, up to a constant: -sum over j of (a_j ln j + ln a_j!), where a_j
// counts the alleles with j copies. Counts in decreasing order; counts
// below 1 are not alleles.
double slatkin_statistic(const std::vector<int>& countsDecreasing);

// Whether a random statistic counts as not above the observed one; values
// equal up to rounding are ties, and ties count.
bool at_most(double random, double observed);

struct EwensSimulation {
  int done = 0;           // samples drawn
  double sumF = 0.0;      // sum of their F
  long countF = 0;        // samples with F <= observed F
  long countSlatkin = 0;  // samples whose statistic is <= the observed one
  std::vector<AHaplFreq> expected;  // per rank: sums of the rank's count and its square
  bool stopped = false;
};

// Draws one configuration of n gene copies in expected.size() alleles, adds
// its counts rank by rank (largest first) to the running sums of `expected`
// and returns its F; `counts` is left holding the counts, largest first.
double draw_random_sample(const BnumMat& b, int n, std::vector<AHaplFreq>& expected, std::vector<int>& counts,
                          UniformSource uniform = stream_uniform);

// Draws nSim configurations of n gene copies in k alleles (table covering
// row n and column k). F of a sample is the sum of its squared allele
// frequencies. Slatkin's statistic is compared only when observedSlatkin
// is given. `progress` runs after samples 0, 100, 200, ...; when it
// returns true the sampling stops there.
EwensSimulation simulate_ewens_samples(const BnumMat& b, int n, int k, int nSim, double observedF,
                                       const double* observedSlatkin, const std::function<bool()>& progress,
                                       UniformSource uniform = stream_uniform);

// What the test reads from the sample.
struct EwensSample {
  double sampleSize;
  int numHaplotypes;
  int numOriginalHaplotypes;
  bool genotypicData;  // the profile's GenotypicData
  int doSlatkinTest;
  const my_string& name;
};

// The sample's result fields the test writes.
struct EwensFields {
  double& ewObservedF;
  double& ewExpectedF;
  double& ewPValue;
  double& slatkinPValue;
  double& slatkinObservedStatistic;
};

// The Ewens-Watterson and Slatkin tests on the observed classes, with
// NumIterationsNeutralityTests random samples: the result block into
// `out`, the ewens.sum line into `batch` when given, the observed and
// expected frequency tables. Samples the tests cannot handle get their
// text and leave the p-values and expected F not available.
void ew_neutrality_tests(settings& s, std::ostream& out, std::ostream* batch, const HaplClassList& observed,
                         const EwensSample& sample, EwensFields fields, BnumMat& b, int& bExist);

// The table of expected class frequencies (entries after calc_mean_freq).
void print_exp_freq(std::ostream& os, const std::vector<AHaplFreq>& expected, const my_string& sampleName);

}  // namespace ewens

// The table of observed class frequencies of a sample of n gene copies.
void print_obs_hapl_freq(std::ostream& os, const HaplClassList& list, const int& n, const my_string& sampleName);
// The same table from a sample's haplotype list, with a longer rule under
// the header and no total line.
void print_obs_hapl_freq(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& haplotypes, const int& n,
                         const my_string& sampleName);
