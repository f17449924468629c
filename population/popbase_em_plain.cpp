// Gene-counting EM of haplotype frequencies without inbreeding, run from
// random starts through the phenotype database's own update steps
// (Excoffier and Slatkin 1995).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "config/settings.h"
#include "core/report.h"
#include "phase/pheno.h"
#include "population/popbase.h"

// Runs the EM from numStarts random starting points and leaves the set at the frequencies of the
// start with the highest likelihood. Genotypes are built once, then each iteration updates the
// genotypes, turns them into gene counts and rescales those to frequencies. Convergence is tested
// against the epsilon in the settings. A stop request gives -1000, and with no starts the result
// is the sentinel with zero maxima.
double Population::calc_ML_hapl_freq(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                     const int& compact, const int& numStarts, const int& maxIterations,
                                     const double& /*unused*/) {
  if (s.stop_requested) return -1000.0;
  records.build_all_genotypes(set, alleleDB, recessive);
  if (compact) set.compact(alleleDB, profile.MissingData);
  const long H = set.count();
  double copies = 0.0;
  // Each individual carries two gene copies: records counted 3 and 2 give 10.
  for (long r = 0; r < records.items.count(); ++r) copies += 2.0 * records.items[r]->count;
  std::vector<double> bestFreq;
  std::vector<double> bestPrev;
  try {
    bestFreq.assign(static_cast<std::size_t>(H), 0.0);
    bestPrev.assign(static_cast<std::size_t>(H), 0.0);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Population::calc_ML_hapl_freq()");
  }
  std::vector<double> maxima;
  double bestL = LN_LIKELIHOOD_SENTINEL;
  bool haveBest = false;
  bool lastBelowBest = false;
  for (int t = 0; t < numStarts; ++t) {
    set.assign_rand_init_freq(1000);
    // A start after one that ended below the best gets a short run only.
    const int limit = lastBelowBest ? std::min(maxIterations, 202) : maxIterations;
    for (int it = 0; it < limit; ++it) {
      records.update_genotypes();
      records.update_hapl_freq(set);
      // The update leaves gene counts: frequencies are over the database's gene copies.
      for (long h = 0; h < H; ++h) set.items[h]->freq = copies > 0.0 ? set.items[h]->freq / copies : 0.0;
      if (set.convergence(s.EpsilonValue)) break;
    }
    // The last iteration changed the frequencies after the genotypes were updated, so they are
    // brought up to date before the likelihood is taken.
    records.update_genotypes();
    const double L = records.calc_ln_likelihood();
    // Compared with the best of the earlier starts, before this one can replace it. A short run
    // that matches or beats the best gives the next start its full length again.
    lastBelowBest = haveBest && L < bestL;
    if (!haveBest || L > bestL) {
      haveBest = true;
      bestL = L;
      for (long h = 0; h < H; ++h) {
        bestFreq[static_cast<std::size_t>(h)] = set.items[h]->freq;
        bestPrev[static_cast<std::size_t>(h)] = set.items[h]->prevFreq;
      }
    }
    // Likelihoods closer than 0.001 count as one maximum: -120.5000 and -120.5004 are the same,
    // -120.6 is another.
    bool known = false;
    for (double m : maxima)
      if (std::fabs(m - L) < 0.001) known = true;
    if (!known) maxima.push_back(L);
    settings::global_work_done += 100.0;
    settings::print_message();
    if (s.stop_requested) return -1000.0;
  }
  numMaxima = static_cast<int>(maxima.size());
  if (haveBest)
    for (long h = 0; h < H; ++h) {
      set.items[h]->freq = bestFreq[static_cast<std::size_t>(h)];
      set.items[h]->prevFreq = bestPrev[static_cast<std::size_t>(h)];
    }
  return bestL;
}
