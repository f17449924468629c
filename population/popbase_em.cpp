// The sample's entry to the EM estimation of haplotype frequencies.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "config/settings.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/em_engine.h"
#include "stats/em_equilibrium.h"
#include "population/popbase.h"

namespace {

// The engine on a sample's records with its allele database, recessive
// flag, missing-data character and the run's stop flag.
double run_em(const Population& p, TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
              const int& inbreeding, double& F, const int& compact, const int& numStarts, const int& maxIterations,
              const double& epsilon, EmOptions& o) {
  // The caller has already put what sets its model apart into the options, previous haplotypes or
  // rootF; the settings shared by the entry points are added here.
  o.numStarts = numStarts;
  o.maxIterations = maxIterations;
  o.epsilon = epsilon;
  o.inbreeding = inbreeding;
  o.mergeRecords = s.EMCheckPhenRedundancy != 0;
  o.recessive = p.recessive;
  o.alleleDB = p.alleleDB;
  o.missing = p.profile.MissingData;
  o.compact = compact != 0;
  // The flag's address is passed rather than its value, so a stop requested while the engine runs
  // can still be seen.
  o.stop = &s.stop_requested;
  const EmResult r = em_haplotype_frequencies(records, set, o, F);
  // A stopped run returns early and leaves the caller's numMaxima and F unassigned here.
  if (r.stopped) return r.lnLikelihood;
  numMaxima = r.numMaxima;
  // An F of 0 on entry with inbreeding on takes the estimate; a nonzero F is kept as the caller
  // gave it.
  if (inbreeding != 0 && F == 0.0) F = r.F;
  return r.lnLikelihood;
}

}  // namespace

// The form without a previous haplotype set: it forwards null for both the set and its mask.
double Population::calc_ML_hapl_freq_hill95_LD(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                               const int& inbreeding, double& F, const int& compact,
                                               const int& numStarts, const int& maxIterations, const double& epsilon) {
  return calc_ML_hapl_freq_hill95_LD(records, set, s, numMaxima, inbreeding, F, nullptr, nullptr, compact, numStarts,
                                     maxIterations, epsilon);
}

double Population::calc_ML_hapl_freq_hill95_LD(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                               const int& inbreeding, double& F, TPopHaploDB* previous,
                                               const std::vector<int>* previousMask, const int& compact,
                                               const int& numStarts, const int& maxIterations, const double& epsilon) {
  EmOptions o;
  o.previous = previous;
  o.previousMask = previousMask;
  return run_em(*this, records, set, s, numMaxima, inbreeding, F, compact, numStarts, maxIterations, epsilon, o);
}

double Population::calc_ML_hapl_freq_HWD_LD(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                            const int& inbreeding, double& F, const int& compact,
                                            const int& numStarts, const int& maxIterations,
                                            const double& epsilon) {
  EmOptions o;
  o.rootF = true;
  return run_em(*this, records, set, s, numMaxima, inbreeding, F, compact, numStarts, maxIterations, epsilon, o);
}


// Fits allele frequencies locus by locus under linkage equilibrium, then carries them back to
// haplotypes, genotypes and records. The database objects are first turned into plain indices for
// the fit, and the same numbering maps the fitted frequencies back to the alleles.
double Population::calc_ML_hapl_freq_hill95_LE(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                               const int& inbreeding, double& F, TPopHaploDB* /*previous*/,
                                               const std::vector<int>* /*previousMask*/, const int& compact,
                                               const int& numStarts, const int& maxIterations,
                                               const double& epsilon) {
  if (s.stop_requested) return -1000.0;
  if (s.EMCheckPhenRedundancy) records.check_pheno_redundancy();
  // The genotypes have to exist before the fit, since the last loop sums their probabilities, and
  // building them also fills the haplotype set.
  for (long r = 0; r < records.items.count(); ++r) records.items[r]->build_genotypes(set, alleleDB, recessive, false);
  if (compact) set.compact(alleleDB, profile.MissingData);

  // The records as allele indices, numbered per locus in order of appearance.
  std::vector<EquilibriumRecord> data;
  std::vector<std::vector<TAllele*>> alleles;
  try {
    std::vector<std::unordered_map<TAllele*, int>> index;
    // Gives an allele its index at locus l, growing the tables when a new locus appears. Records
    // A/B and then B/C number A, B, C as 0, 1, 2 and yield the pairs 0,1 and 1,2.
    auto number = [&](std::size_t l, TAllele* a) {
      if (l >= index.size()) {
        index.resize(l + 1);
        alleles.resize(l + 1);
      }
      // The current list length is offered as the index; emplace ignores it if the allele is
      // already known, so the map and the list stay in step.
      const auto found = index[l].emplace(a, static_cast<int>(alleles[l].size()));
      if (found.second) alleles[l].push_back(a);
      return found.first->second;
    };
    for (long r = 0; r < records.items.count(); ++r) {
      const TPhenotype& p = *records.items[r];
      EquilibriumRecord e;
      e.count = p.count;
      // The shorter of the two lists sets the number of loci. A record lacking either list gets
      // none, yet still enters the data with its count.
      const int L = p.alleles[0] && p.alleles[1] ? std::min(p.alleles[0]->num_loci(), p.alleles[1]->num_loci()) : 0;
      for (int l = 0; l < L; ++l) {
        e.first.push_back(number(static_cast<std::size_t>(l), p.alleles[0]->allele(l)));
        e.second.push_back(number(static_cast<std::size_t>(l), p.alleles[1]->allele(l)));
      }
      data.push_back(std::move(e));
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Population::calc_ML_hapl_freq_hill95_LE()");
  }
  std::vector<int> numAlleles;
  for (const auto& locus : alleles) numAlleles.push_back(static_cast<int>(locus.size()));

  EquilibriumOptions o;
  o.numStarts = numStarts;
  o.maxIterations = maxIterations;
  o.epsilon = epsilon;
  o.inbreeding = inbreeding;
  // With inbreeding off the fit gets 0, whatever the caller's F holds.
  o.F = inbreeding != 0 ? F : 0.0;
  // The callback advances the progress total by 100 at each call and returns true to ask the fit
  // to stop.
  const EquilibriumFit fit = em_equilibrium_frequencies(data, numAlleles, o, [&s] {
    settings::global_work_done += 100.0;
    settings::print_message();
    return s.stop_requested != 0;
  });
  if (fit.stopped) return -1000.0;
  // Without fitted frequencies the likelihood is returned as it is, before any allele, genotype or
  // record probability is written.
  if (fit.freq.empty()) return fit.lnLikelihood;

  // Haplotypes at the products of their allele frequencies; the genotypes
  // and records at the probabilities of the fitted model.
  // An allele no record shows (a substituted recessive one) has frequency 0.
  for (long h = 0; h < set.items.count(); ++h)
    for (int l = 0; l < set.items[h]->num_loci(); ++l)
      if (TAllele* a = set.items[h]->allele(l)) a->expFreq = 0.0;
  // This comes after the zeroing above, which would otherwise wipe the fitted values. Index k
  // follows the order in which number() met the alleles.
  for (std::size_t l = 0; l < alleles.size(); ++l)
    for (std::size_t k = 0; k < alleles[l].size(); ++k) alleles[l][k]->expFreq = fit.freq[l][k];
  // It must run between the two steps around it: it needs the allele frequencies just set, and the
  // genotype loop reads the haplotype frequencies.
  set.comp_link_equil_hapl_freq();
  for (long r = 0; r < records.items.count(); ++r) {
    TPhenotype& p = *records.items[r];
    double P = 0.0;
    for (long g = 0; g < p.genotypes.count(); ++g) {
      TGenotype& x = *p.genotypes[g];
      const double p1 = x.first->freq;
      const double p2 = x.second->freq;
      // Homozygotes are recognised by both sides pointing to the same haplotype. With F = 0.1, a
      // homozygote at frequency 0.3 gets 0.03 + 0.9 * 0.09 = 0.111, and a heterozygote at 0.3 and
      // 0.2 gets 2 * 0.9 * 0.06 = 0.108.
      x.probability = x.first == x.second ? fit.F * p1 + (1.0 - fit.F) * p1 * p1 : 2.0 * (1.0 - fit.F) * p1 * p2;
      P += x.probability;
    }
    // A record's probability is the sum over all the genotypes built for it, so one without
    // genotypes gets 0.
    p.probability = P;
  }
  numMaxima = fit.numMaxima;
  records.inbreeding = fit.F;
  records.lastLnLikelihood = fit.lnLikelihood;
  // As in run_em, a nonzero F from the caller is left alone.
  if (inbreeding != 0 && F == 0.0) F = fit.F;
  return fit.lnLikelihood;
}

// Shares the fit above; the two null arguments fill parameters it ignores.
double Population::calc_ML_hapl_freq_HWD_LE(TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
                                            const int& inbreeding, double& F, const int& compact,
                                            const int& numStarts, const int& maxIterations,
                                            const double& epsilon) {
  return calc_ML_hapl_freq_hill95_LE(records, set, s, numMaxima, inbreeding, F, nullptr, nullptr, compact, numStarts,
                                     maxIterations, epsilon);
}
