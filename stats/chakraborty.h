// Chakraborty's test of selective neutrality: the probability of k or more
// alleles in the sample given theta estimated from the homozygosity.
#pragma once

#include <functional>
#include <iosfwd>

#include "stats/ewens.h"

namespace ewens {

// P(K = k) and P(K >= k) for k alleles in n gene copies given theta, both
// from the row of log Stirling numbers that `b` keeps for n, exact at any
// n and k: not_available for theta above ewens_theta_limit (or no number),
// a single allele for sure when theta <= 0.
struct ChakrabortyProbabilities {
  double exactlyK;
  double kOrMore;
};
ChakrabortyProbabilities chakraborty_probabilities(BnumMat& b, int k, int n, double theta);
// Its P(K >= k).
double chakraborty_p_value(BnumMat& b, int k, int n, double theta);

// What the test needs at the point where it can run: theta(Hom) and the
// homozygosity it came from (computing them may update sample fields, so
// it is asked for only then).
struct HomozygosityTheta {
  double theta;
  double homozygosity;
};
using HomozygosityThetaSource = std::function<HomozygosityTheta()>;

// The sample's result fields the test writes. probKOrMore is written by
// the test on the sample's own haplotypes only.
struct ChakrabortyFields {
  double& chakrabortyPValue;
  double* probKOrMore;
  double& expectedNumAlleles;
};

// The test on the sample's own k haplotypes: warnings to the log and
// `out` for k <= 1, the all-distinct block for k = n, a refusal for
// n >= 5000 or k > 999; otherwise the result block and the chakra.sum line
// into `batch` when given. A theta(Hom) above ewens_theta_limit leaves
// both probabilities not available ("N.A."), with WARNING 105.
void chakraborty_test(std::ostream& out, std::ostream* batch, double sampleSize, int k, const my_string& sampleName,
                      const HomozygosityThetaSource& thetaHom, ChakrabortyFields fields, BnumMat& b);

// The test on k merged haplotype classes (differences checked on the
// distance matrix): refusal for n > 5000 or k > 1000, numOriginal the
// haplotypes before merging.
void chakraborty_test_classes(std::ostream& out, std::ostream* batch, double sampleSize, int k, int numOriginal,
                              const my_string& sampleName, const HomozygosityThetaSource& thetaHom,
                              ChakrabortyFields fields, BnumMat& b);

}  // namespace ewens
