/*
 * Tests whether a sample holds more alleles than its homozygosity predicts, and prints the outcome
 * as a text block and an optional batch line. Both test entry points first turn away samples with
 * a single allele, too many alleles or genes, or all copies distinct, and only then ask the
 * supplied source for theta. One shared computation then sets the result fields and one shared
 * printer writes them. A probability that cannot be had travels as the sentinel not_available up
 * to the output, where it becomes N.A.
 */
#include "stats/chakraborty.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "core/report.h"
#include "stats/sentinels.h"
#include "stats/theta.h"

// Chakraborty, American Journal of Human Genetics 47 (1990): the number of
// alleles against its Ewens distribution given theta from the homozygosity.

namespace ewens {

namespace {

constexpr const char* kWhere = "PopGenetics::Chakraborty_neutr_test";

// Written to the log, when one is set, and to the results; both callers then return with no batch
// line and no field set.
void warn_single_haplotype(std::ostream& out) {
  if (_AOS_)
    *_AOS_ << "\t\tWarning: Chakraborty's test of selective neutrality cannot be performed \n"
           << "\t\twhen there is a single haplotype in the sample. Skipping task...\n"
           << std::endl;
  out << "Warning: Chakraborty's test of selective neutrality cannot be performed \n"
      << "when there is a single haplotype in the sample. Skipping task...\n"
      << std::endl;
}

void print_all_distinct(std::ostream& out, double n, int k) {
  out << "No. of genes in sample   : " << Fixed{n, 12, 5} << "\n"
      << "No. of alleles in sample : " << std::setw(12) << k << "\n"
      << "\nThe test is impossible because all gene copies are different\n"
      << std::endl;
}

struct ChakrabortyValues {
  double pExactlyK;
  double pKOrMore;
  double expectedK;
};

ChakrabortyValues compute(BnumMat& b, int k, double n, double theta, ChakrabortyFields& f) {
  // The fraction is dropped for the distribution: a size of 20.7 is tested as 20 genes, though the
  // result block still prints 20.70000.
  const int genes = static_cast<int>(n);
  const ChakrabortyProbabilities p = chakraborty_probabilities(b, k, genes, theta);
  // The negated comparison also catches a theta that is not a number. The probabilities are
  // already not_available by then; the expected number is still computed.
  if (!(theta <= ewens_theta_limit)) {
    log_stream() << "\t\tChakraborty's test not computed: theta(Hom) = " << theta << " is above "
                 << ewens_theta_limit << "\n";
    report(WARNING, my_string(kWhere), 105);
  }
  const ChakrabortyValues v{p.exactlyK, p.kOrMore, expected_num_alleles(theta, genes)};
  f.chakrabortyPValue = v.pKOrMore;
  f.expectedNumAlleles = v.expectedK;
  return v;
}

// A probability, or "N.A." in its place: right-aligned in 12 with 5
// decimals, or as a batch field.
void put_probability(std::ostream& out, double p) {
  // Exact comparison works because the sentinel is passed along unchanged, never computed with.
  if (p == not_available)
    out << std::right << std::setw(12) << "N.A.";
  else
    out << Fixed{p, 12, 5};
}
void put_probability_field(std::ostream& batch, double p) {
  if (p == not_available)
    batch << "N.A.";
  else
    batch << p;
}

// The closing lines of a result block, labels padded to `width` before the
// colon, and the batch line.
void put_results(std::ostream& out, std::ostream* batch, const my_string& sampleName, double n, int k,
                 const char* homozygosityLabel, std::size_t width, double homozygosity, const ChakrabortyValues& v) {
  // Pads but never cuts: with width 29 the colon lines up with those of the count lines printed by
  // the caller.
  auto label = [width](const char* text) {
    std::string padded(text);
    padded.resize(std::max(width, padded.size()), ' ');
    return padded + ":";
  };
  out << label(homozygosityLabel) << Fixed{homozygosity, 12, 5} << "\n"
      << label("Exp. No. of alleles") << Fixed{v.expectedK, 12, 5} << "\n"
      << label("P(exactly k alleles)");
  put_probability(out, v.pExactlyK);
  out << "\n" << label("P(k or more alleles)");
  put_probability(out, v.pKOrMore);
  out << "\n" << std::endl;
  if (!batch) return;
  put_batch_prefix(*batch, sampleName);
  *batch << static_cast<int>(n) << "\t" << k << "\t" << std::fixed << std::setprecision(5) << homozygosity << "\t"
         << v.expectedK << "\t";
  // The fixed five-decimal format set on the batch stream above still governs this number and the
  // next.
  put_probability_field(*batch, v.pExactlyK);
  *batch << "\t";
  put_probability_field(*batch, v.pKOrMore);
  *batch << "\n";
}

}  // namespace

ChakrabortyProbabilities chakraborty_probabilities(BnumMat& b, int k, int n, double theta) {
  if (!(theta <= ewens_theta_limit)) return {not_available, not_available};
  // Without mutation a sample has one allele for certain: k = 1 gives 1 and 1, k = 3 gives 0 and
  // 0.
  if (theta <= 0.0) return {k == 1 ? 1.0 : 0.0, k <= 1 ? 1.0 : 0.0};
  // The tails stay logarithms until the final exp; a negative n is raised to row 0.
  const EwensLogTails t = ewens_log_tails(b.log_row(std::max(n, 0)), k, theta);
  return {static_cast<double>(std::exp(t.exactly)), static_cast<double>(std::exp(t.atLeast))};
}

// May return not_available, so check for it before comparing with a significance level.
double chakraborty_p_value(BnumMat& b, int k, int n, double theta) {
  return chakraborty_probabilities(b, k, n, theta).kOrMore;
}

void chakraborty_test(std::ostream& out, std::ostream* batch, double sampleSize, int k, const my_string& sampleName,
                      const HomozygosityThetaSource& thetaHom, ChakrabortyFields fields, BnumMat& b) {
  const double n = sampleSize;
  if (k <= 1) {
    warn_single_haplotype(out);
    return;
  }
  // Compared with the untruncated size: n = 10 with k = 10 stops here, n = 10.5 goes on.
  if (k == n) {
    print_all_distinct(out, n, k);
    return;
  }
  if (n >= 5000 || k > 999) {
    out << "Chakraborty neutrality test not possible with more than " << 1000 << " alleles or\n"
        << "more than " << 5000 << " gene copy.\n"
        << std::endl;
    return;
  }
  // Called only after the checks above, so a skipped sample costs no theta estimate.
  const HomozygosityTheta h = thetaHom();
  const ChakrabortyValues v = compute(b, k, n, h.theta, fields);
  // Optional output, left alone when null; it can receive not_available too.
  if (fields.probKOrMore) *fields.probKOrMore = v.pKOrMore;
  out << "No. of genes in sample       :" << Fixed{n, 12, 5} << "\n"
      << "No. of alleles in sample (k) :" << std::setw(12) << k << "\n";
  put_results(out, batch, sampleName, n, k, "Observed Homozygosity", 29, h.homozygosity, v);
}

void chakraborty_test_classes(std::ostream& out, std::ostream* batch, double sampleSize, int k, int numOriginal,
                              const my_string& sampleName, const HomozygosityThetaSource& thetaHom,
                              ChakrabortyFields fields, BnumMat& b) {
  const double n = sampleSize;
  if (k <= 1) {
    warn_single_haplotype(out);
    return;
  }
  if (k > 1000 || n > 5000) {
    out << "Chakraborty neutrality test not possible with more than " << 1000 << " alleles or \n"
        << "with more than " << 5000 << " gene copies" << std::endl;
    return;
  }
  // Truncated first, so n = 10.5 with k = 10 counts as all distinct.
  if (static_cast<int>(n) == k) {
    print_all_distinct(out, n, k);
    return;
  }
  const HomozygosityTheta h = thetaHom();
  const ChakrabortyValues v = compute(b, k, n, h.theta, fields);
  out << "Haplotype real differences were checked before tests\n\n"
      << "No. of genes in sample                    :" << Right{n, 12, 5} << "\n"
      << "No. of original haplotypes in sample      :" << std::setw(12) << numOriginal << "\n"
      << "No. of different haplotypes in sample (k) :" << std::setw(12) << k << "\n";
  put_results(out, batch, sampleName, n, k, "Obs. Homozygosity", 42, h.homozygosity, v);
}

}  // namespace ewens
