// Bootstrap standard deviations of EM haplotype frequencies and the EM of
// single loci and pairs of loci.
#include <ios>
#include <ostream>
#include <string>

#include "config/settings.h"
#include "core/public.h"
#include "phase/pheno.h"
#include "population/popbase.h"

// Estimates haplotype frequencies for chosen loci, adds bootstrap deviations and prints a report
// for each choice. The bootstrap draws new samples from the estimate, reruns the EM on each and
// accumulates the results in the estimate itself. The walks over single loci and pairs hand each
// choice to the same subset routine, and a stop request ends the work between steps.
void Population::calc_sd_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& estimate, settings& s, const int& /*starts*/,
                                   const int& replicates, const int& maxIterations, const double& epsilon) {
  // Frequencies stay below 2: only what the replicates need is copied.
  double all = 2.0;
  TPopHaploDB working;
  working.assign_kept(estimate, all);
  const int individuals = phenotypes.nb_individuals();
  int done = 0;
  for (int r = 0; r < replicates; ++r) {
    TPhenDB replicate(individuals, estimate);
    // The same working set serves each replicate, so it is cleaned before the EM fills it again.
    working.cleanDB(all);
    replicate.convert_freq_to_real();
    int maxima = 0;
    double F = 0.0;
    // Ten arguments select the overload without a previous set: the first 0 turns inbreeding off,
    // the second turns compaction off. The number of starts comes from the settings, not from the
    // unnamed parameter.
    calc_ML_hapl_freq_hill95_LD(replicate, working, s, maxima, 0, F, 0, s.NumInitCondBootstrapEM, maxIterations,
                                epsilon);
    // A replicate cut short by a stop request holds no estimate.
    if (s.stop_requested) break;
    estimate.sums_hapl_frequencies(working, 1e-7);
    ++done;
  }
  // The divisor is the number of finished replicates, not the number asked for: a stop during the
  // eighth leaves 7.
  estimate.calc_sd(done);
}

// The list starts with the number of loci, followed by their zero-based indices; 2, 0, 3 means the
// first and fourth loci and prints as 1 , 4.
int Population::calc_subset_hapl_freq(std::ostream& out, const std::vector<int>& list, const TPhenDB& phenotypes,
                                      settings& s, const int& starts, const int& replicates,
                                      const int& maxIterations, const double& epsilon) {
  TPhenDB subset;
  subset.create_temp_PhenDB(list, phenotypes);
  TPopHaploDB set;
  int maxima = 0;
  double F = 0.0;
  const double lnL = calc_ML_hapl_freq_hill95_LD(subset, set, s, maxima, 0, F, 0, starts, maxIterations, epsilon);
  // Both stop checks come before any output, so a stopped subset leaves no partial report. The
  // return value is 0 either way and cannot tell the two cases apart.
  if (s.stop_requested) return 0;
  calc_sd_hapl_freq(subset, set, s, starts, replicates, maxIterations, 1e-7);
  if (s.stop_requested) return 0;

  const int n = list.empty() ? 0 : list[0];
  out << "Allele frequencies for ";
  if (n == 1) {
    out << "the locus " << list[1] + 1 << "\n" << std::string(32, '-') << "\n";
  } else {
    out << "the pair of loci( ";
    for (int k = 1; k <= n; ++k) out << (k > 1 ? " , " : "") << list[static_cast<std::size_t>(k)] + 1;
    out << " )\n" << std::string(39, '-') << "\n";
  }
  out << "\nNo. of gene copies in sample                : " << static_cast<int>(sampleSize) << "\n";
  out << "No. of random initial conditions for EM     : " << starts << "\n";
  if (replicates > 0)
    out << "No. of bootstrap replicates                 : " << replicates << std::endl;
  else
    out << "No bootstrap confidence interval estimation" << std::endl;
  out << "No. of different maximum likelihoods found  : " << maxima << "\n";
  out << "Epsilon value for stopping iterations       : ";
  add_scientific_notation(out);
  out << s.EpsilonValue << "\n";
  out << "Logarithm of the sample maximum-likelihood  : ";
  add_fixed_notation(out);
  out << lnL << "\n";
  // The last argument is true from two replicates on, since a single one shows no spread.
  set.print(out, 1, s.FrequencyThreshold, replicates > 1);
  out << "\n\n";
  return 0;
}

namespace {

// The first record stands for the whole database; with no records the result is 0 and the loops
// below do nothing.
int loci_of_first_record(const TPhenDB& phenotypes) {
  return phenotypes.count() > 0 ? phenotypes.items[0]->num_loci() : 0;
}

}  // namespace

void Population::calc_all_sites(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& starts,
                                const int& replicates, const int& maxIterations, const double& epsilon) {
  const int L = loci_of_first_record(phenotypes);
  for (int l = 0; l < L && !s.stop_requested; ++l)
    calc_subset_hapl_freq(out, {1, l}, phenotypes, s, starts, replicates, maxIterations, epsilon);
}

// Each unordered pair is visited once, lower locus first: three loci give 1 , 2, then 1 , 3, then
// 2 , 3 in the printed numbering. After a stop the outer loop runs out without further estimates.
void Population::calc_all_pairs(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& starts,
                                const int& replicates, const int& maxIterations, const double& epsilon) {
  const int L = loci_of_first_record(phenotypes);
  for (int i = 1; i < L; ++i)
    for (int j = 0; j < i && !s.stop_requested; ++j)
      calc_subset_hapl_freq(out, {2, j, i}, phenotypes, s, starts, replicates, maxIterations, epsilon);
}
