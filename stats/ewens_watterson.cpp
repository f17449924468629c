/*
 * Judges a sample's allele counts by setting them against random samples with the same numbers of
 * gene copies and alleles. ew_neutrality_tests hands over to run_tests, which turns away samples
 * it cannot handle, fits the Stirling table, simulates and then prints. One set of draws serves
 * both p-values and the expected frequencies, so the two tests share their random samples. The
 * table must be fitted before a draw reads it, and results reach the caller through the references
 * held in EwensFields. The table printers at the end also serve callers outside the test.
 */
#include "stats/ewens_watterson.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "config/settings.h"
#include "core/report.h"
#include "config/sample_element.h"
#include "stats/theta.h"

// Watterson, Genetics 88 (1978) and Slatkin, Genetical Research 64 (1994): the
// homozygosity test and the exact test of the Ewens configuration.

namespace ewens {

namespace {

// Both limits are inclusive: 1000 alleles or 5000 gene copies still go on to the table checks in
// run_tests.
constexpr int kMaxAlleles = 1000;
constexpr int kMaxGenes = 5000;
constexpr const char* kWhere = "PopGenetics::neutrality_tests";

void put_rule(std::ostream& os) { os << "\n" << std::string(60, '-') << "\n"; }

// The integer parts of the class values that are allele counts of n genes,
// in list order (decreasing).
std::vector<int> observed_counts(const std::vector<double>& values, double n) {
  std::vector<int> counts;
  for (double v : values) {
    const double j = std::floor(v);
    // Flooring comes first, so 3.7 counts as 3, while a value below 1 becomes 0 and is dropped, as
    // is one above n. List order is kept because slatkin_statistic finds equal counts by their
    // being neighbours.
    if (j >= 1.0 && j <= n) counts.push_back(static_cast<int>(j));
  }
  return counts;
}

// The cases without simulation: all gene copies distinct or one allele.
void print_impossible(std::ostream& out, std::ostream* batch, const EwensSample& sample, bool showOrig, int k,
                      bool allDistinct) {
  const double n = sample.sampleSize;
  out << "No. of genes in sample   : " << n << "\n";
  if (showOrig)
    out << (allDistinct ? "No. of original alleles in sample      :" : "No. of original alleles in sample   :")
        << sample.numOriginalHaplotypes << "\n";
  out << "No. of alleles in sample : " << k << "\n";
  if (allDistinct)
    out << "\nThe test is impossible because all gene copies are different";
  else
    out << "\nThe test is impossible because there is only one allele in \n"
        << "the sample";
  put_rule(out);
  out << std::endl;
  // The batch stream is optional; a null pointer means that the text block above is the whole
  // output.
  if (!batch) return;
  put_batch_prefix(*batch, sample.name);
  *batch << static_cast<int>(n) << "\t";
  if (showOrig) *batch << sample.numOriginalHaplotypes << "\t";
  *batch << k
         << (allDistinct ? "\tEwens-Watterson test is impossible because all gene copies are different\n"
                         : "\tEwens-Watterson test is impossible because there is only one allele in the sample\n");
}

void print_results(std::ostream& out, std::ostream* batch, const EwensSample& sample, bool fromMatrix,
                   bool showOrig, int k, int nSim, double observedF, const EwensFields& f) {
  const double n = sample.sampleSize;
  if (fromMatrix) {
    out << "Haplotype real differences were checked before tests\n\n"
        << "No. of genes in sample                 :" << Right{n, 12, 5} << "\n";
    if (showOrig) out << "No. of original haplotypes in sample   :" << std::setw(12) << sample.numOriginalHaplotypes << "\n";
    out << "No. of different haplotypes in sample  :" << std::setw(12) << k << "\n";
  } else {
    out << "Original haplotype definition was used for the tests\n\n"
        << "No. of genes in sample                 :" << std::setw(12) << static_cast<int>(n) << "\n"
        << "No. of haplotypes in sample            :" << std::setw(12) << sample.numHaplotypes << "\n";
  }
  // The less-than sign is written as an entity, so the line reads correctly where the output is
  // parsed as markup.
  out << "Observed F value                       :" << Fixed{observedF, 12, 5} << "\n"
      << "Expected F value                       :" << Fixed{f.ewExpectedF, 12, 5} << "\n"
      << "No. of simulated samples               :" << std::setw(12) << nSim << "\n"
      << "Ewens-Watterson test:" << "\n"
      << "Pr(rand F &lt;= obs F)                    :" << Fixed{f.ewPValue, 12, 5} << "\n"
      << "Slatkin's Exact test P-value           :" << Fixed{f.slatkinPValue, 12, 5} << "\n";
  if (!batch) return;
  put_batch_prefix(*batch, sample.name);
  *batch << static_cast<int>(n) << "\t";
  // The number of batch columns depends on the mode: two counts with original haplotypes shown,
  // otherwise one. Code that reads the batch line has to allow for both.
  if (fromMatrix) {
    if (showOrig) *batch << sample.numOriginalHaplotypes << "\t";
    *batch << k << "\t";
  } else {
    *batch << sample.numHaplotypes << "\t";
  }
  *batch << std::fixed << std::setprecision(5) << observedF << "\t" << f.ewExpectedF << "\t" << f.ewPValue << "\t"
         << f.slatkinPValue << "\n";
}

// The order matters: the cheap refusals come first, then the observed statistics, the table, the
// draws and the printing. `f` is const, but its members are references, so assigning to them
// changes the caller's fields.
void run_tests(settings& s, std::ostream& out, std::ostream* batch, const HaplClassList& observed,
               const EwensSample& sample, const EwensFields& f, BnumMat& b, int& bExist) {
  const double n = sample.sampleSize;
  const int k = static_cast<int>(observed.count());
  const bool fromMatrix = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
  const bool showOrig = fromMatrix && !sample.genotypicData;

  // With no variation in what could be drawn, a p-value would say nothing. One gene copy with one
  // allele meets both conditions and gets the text for distinct copies.
  if (k == n || k == 1) {
    print_impossible(out, batch, sample, showOrig, k, k == n);
    return;
  }
  // Checked before the table is fitted, so an oversized sample costs no table work. This exit
  // writes to `out` alone and adds no batch line.
  if (k > kMaxAlleles || n > kMaxGenes) {
    out << "No. of genes in sample   : " << n << "\n"
        << "No. of alleles in sample : " << k << "\n"
        << "\nThe test is impossible because the number of genes is bigger than " << kMaxGenes
        << "\n or the number of Alleles is bigger than " << kMaxAlleles << " .";
    put_rule(out);
    out << std::endl;
    return;
  }

  const std::vector<double> values = class_values(observed);
  const bool slatkin = sample.doSlatkinTest != 0;
  // Stored before the table checks, so the observed statistic and observed F are set even when the
  // simulation then proves impossible.
  if (slatkin) f.slatkinObservedStatistic = slatkin_statistic(observed_counts(values, n));
  const double observedF = sum_squared_frequencies(values, n);
  f.ewObservedF = observedF;

  const int genes = static_cast<int>(n);
  // Inside the size limits the draws can still lack what they read: every
  // row of the table up to n, which passes the double range for some
  // samples (1600 gene copies in 800 alleles, for one).
  const char* reason = nullptr;
  int msgNo = 0;
  // Tested ahead of the table, so the fit is not attempted for a configuration that cannot exist.
  // In the next branch the fit has to succeed before the rows are scanned for values that are not
  // finite.
  if (k > genes) {
    reason = "more alleles than gene copies";
    msgNo = 179;
  } else if (!fit_stirling_table(b, bExist, n, k) || !stirling_table_finite(b, 1, genes, k)) {
    reason = "the Stirling numbers of its random samples pass the range of double precision";
    msgNo = 105;
  }
  if (reason) {
    out << "Watterson F-test of selective neutrality is not possible with " << genes << " gene copies in " << k
        << " alleles:\n"
        << reason << std::endl;
    log_stream() << "\t\tEwens-Watterson test not computed: " << genes << " gene copies in " << k << " alleles, "
                 << reason << "\n";
    report(WARNING, my_string(kWhere), msgNo);
    return;
  }

  // A negative setting becomes 0, which draws nothing and returns below before the divisions by
  // nSim.
  const int nSim = std::max(s.NumIterationsNeutralityTests, 0);
  // One unit of work stands for a hundred samples: 1000 samples call this 10 times, after samples
  // 0, 100 and so on up to 900. Its result carries the user's stop request into the sampling loop.
  auto progress = [&s] {
    settings::global_work_done += 1.0;
    settings::print_message();
    return s.stop_requested != 0;
  };
  // The pointer doubles as a switch: null leaves Slatkin's comparison out, otherwise it points to
  // the observed statistic stored above.
  EwensSimulation sim = simulate_ewens_samples(b, genes, k, nSim, observedF,
                                               slatkin ? &f.slatkinObservedStatistic : nullptr, progress);
  // A stopped run may hold fewer than nSim samples, so its sums cannot be divided by nSim. It
  // leaves without printing, and the expected F and p-values stay as they were.
  if (sim.stopped || nSim == 0) return;

  f.ewExpectedF = sim.sumF / nSim;
  // The cast avoids integer division, which would cut 37 of 1000 down to 0 instead of 0.037.
  f.ewPValue = static_cast<double>(sim.countF) / nSim;
  if (slatkin) f.slatkinPValue = static_cast<double>(sim.countSlatkin) / nSim;
  // Works by reference on the running sums, and has to come before print_exp_freq, which expects
  // finished entries.
  for (AHaplFreq& e : sim.expected) e.calc_mean_freq(nSim, genes);

  print_results(out, batch, sample, fromMatrix, showOrig, k, nSim, observedF, f);
  f.ewObservedF = observedF;
  print_obs_hapl_freq(out, observed, genes, sample.name);
  print_exp_freq(out, sim.expected, sample.name);
}

}  // namespace

// Walks the list one run of equal counts at a time. For counts 3, 1, 1 the run of one 3 gives ln 3
// and the run of two 1s gives ln 2!, so the result is -(1.0986 + 0.6931) = -1.7918. An unsorted
// list would split runs and change the factorial terms.
double slatkin_statistic(const std::vector<int>& countsDecreasing) {
  double stat = 0.0;
  std::size_t i = 0;
  while (i < countsDecreasing.size()) {
    const int j = countsDecreasing[i];
    std::size_t run = i + 1;
    while (run < countsDecreasing.size() && countsDecreasing[run] == j) ++run;
    // Keeps a count of 0 away from the logarithm.
    if (j >= 1) {
      const int a = static_cast<int>(run - i);
      // lgamma(a + 1) is ln a!, taken directly so that a large factorial is never formed.
      stat -= a * std::log(static_cast<double>(j)) + std::lgamma(a + 1.0);
    }
    i = run;
  }
  return stat;
}

// The slack is absolute for observed values up to 1 in size and relative beyond: an observed -50
// allows 5e-11. Without it, two equal configurations whose sums were rounded differently could
// miss being a tie and lower the p-value.
bool at_most(double random, double observed) {
  return random <= observed + 1e-12 * std::max(1.0, std::fabs(observed));
}

double draw_random_sample(const BnumMat& b, int n, std::vector<AHaplFreq>& expected, std::vector<int>& counts,
                          UniformSource uniform) {
  draw_configuration(b, n, static_cast<int>(expected.size()), counts, uniform);
  // Drawn alleles have no identity, so samples are matched by rank. Sorting makes expected[0]
  // collect the largest count of each draw, and it also gives slatkin_statistic the order it
  // needs.
  std::sort(counts.begin(), counts.end(), std::greater<int>());
  double f = 0.0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    const double c = counts[r];
    // `expected` is indexed without a check and must be at least as long as `counts`. With n = 10
    // and counts 6, 3, 1, rank 0 gains 6 and 36, and F becomes 0.36 + 0.09 + 0.01 = 0.46.
    expected[r].sum += c;
    expected[r].sumSquares += c * c;
    const double p = c / n;
    f += p * p;
  }
  return f;
}

EwensSimulation simulate_ewens_samples(const BnumMat& b, int n, int k, int nSim, double observedF,
                                       const double* observedSlatkin, const std::function<bool()>& progress,
                                       UniformSource uniform) {
  EwensSimulation sim;
  // The clamp stops a negative k from turning into a huge unsigned size.
  sim.expected.assign(static_cast<std::size_t>(std::max(k, 0)), AHaplFreq());
  std::vector<int> counts;
  counts.reserve(static_cast<std::size_t>(std::max(k, 0)));
  for (int i = 0; i < nSim; ++i) {
    const double f = draw_random_sample(b, n, sim.expected, counts, uniform);
    sim.sumF += f;
    if (at_most(f, observedF)) ++sim.countF;
    // `counts` still holds the sample just drawn, already sorted, so both statistics describe the
    // same configuration.
    if (observedSlatkin && at_most(slatkin_statistic(counts), *observedSlatkin)) ++sim.countSlatkin;
    sim.done = i + 1;
    // Sample 0 is included, so a stop request is noticed after the first draw. `done` is set
    // beforehand and stays right when the loop breaks here.
    if (i % 100 == 0 && progress && progress()) {
      sim.stopped = true;
      break;
    }
  }
  return sim;
}

void ew_neutrality_tests(settings& s, std::ostream& out, std::ostream* batch, const HaplClassList& observed,
                         const EwensSample& sample, EwensFields fields, BnumMat& b, int& bExist) {
  if (s.stop_requested) return;
  try {
    run_tests(s, out, batch, observed, sample, fields, b, bExist);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(kWhere);
  }
}

void print_exp_freq(std::ostream& os, const std::vector<AHaplFreq>& expected, const my_string& sampleName) {
  const std::string rule(62, '-');
  SampleElement element(os, "expHapFreq", sampleName);
  element.open();
  os << "\n" << rule << "\n"
     << "Expected haplotype frequencies under the infinite-allele model\n"
     << "as predicted by Ewens' (1972) sampling distribution\n"
     << rule << "\n"
     << std::right << std::setw(10) << "All.#" << std::setw(12) << "Rel. freq." << std::setw(12) << "s.d."
     << std::setw(16) << "Abs. Freq." << std::setw(12) << "s.d." << "\n"
     << rule << "\n";
  for (std::size_t i = 0; i < expected.size(); ++i) os << std::setw(10) << i + 1 << expected[i];
  os << rule << "\n" << std::endl;
  element.close();
}

}  // namespace ewens

namespace {

// The observed table: one row per class value (a value below 1 is a share
// of the n gene copies), with the rule under the header `headerRule` dashes
// long, and the "Total" line when asked for.
void print_observed_table(std::ostream& os, const std::vector<double>& values, int n, const my_string& sampleName,
                          std::size_t headerRule, bool withTotal) {
  using ewens::Fixed;
  const std::string rule(45, '-');
  SampleElement element(os, "obsHapFreq", sampleName);
  element.open();
  os << "\n" << rule << "\n"
     << "Observed haplotype frequencies\n"
     << rule << "\n"
     << std::right << std::setw(10) << "All.#" << std::setw(12) << "Rel. freq." << std::setw(16) << "Abs. Freq."
     << "\n"
     << std::string(headerRule, '-') << "\n";
  double totalFreq = 0.0;
  double totalCount = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    double count = values[i];
    // A share is turned back into whole copies, rounded to nearest: 0.128 of 20 is 2.56 and
    // becomes 3. The frequency is then taken from the rounded count, 0.15, so the two columns
    // agree. A value of exactly 1 is read as one copy.
    if (count < 1.0) count = std::floor(count * n + 0.5);
    const double freq = count / n;
    totalFreq += freq;
    totalCount += count;
    os << std::setw(10) << i + 1 << Fixed{freq, 12, 7} << Fixed{count, 16, 4} << "\n";
  }
  os << rule << "\n";
  // Closing comes before the total, so the "Total" line lies outside the element and the element
  // holds the class rows alone.
  element.close();
  if (withTotal)
    os << std::setw(10) << "Total" << Fixed{totalFreq, 12, 7} << Fixed{totalCount, 16, 4} << "\n" << rule << "\n";
  os << std::endl;
}

}  // namespace

void print_obs_hapl_freq(std::ostream& os, const HaplClassList& list, const int& n, const my_string& sampleName) {
  print_observed_table(os, ewens::class_values(list), n, sampleName, 45, true);
}

void print_obs_hapl_freq(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& haplotypes, const int& n,
                         const my_string& sampleName) {
  print_observed_table(os, ewens::haplotype_counts(haplotypes), n, sampleName, 62, false);
}
