// The sample's entry to the EM estimation of haplotype frequencies.
#include "config/settings.h"
#include "phase/em_engine.h"
#include "population/popbase.h"

namespace {

// The engine on a sample's records with its allele database, recessive
// flag, missing-data character and the run's stop flag.
double run_em(const Population& p, TPhenDB& records, TPopHaploDB& set, settings& s, int& numMaxima,
              const int& inbreeding, double& F, const int& compact, const int& numStarts, const int& maxIterations,
              const double& epsilon, EmOptions& o) {
  o.numStarts = numStarts;
  o.maxIterations = maxIterations;
  o.epsilon = epsilon;
  o.inbreeding = inbreeding;
  o.mergeRecords = s.EMCheckPhenRedundancy != 0;
  o.recessive = p.recessive;
  o.alleleDB = p.alleleDB;
  o.missing = p.profile.MissingData;
  o.compact = compact != 0;
  o.stop = &s.stop_requested;
  const EmResult r = em_haplotype_frequencies(records, set, o, F);
  if (r.stopped) return r.lnLikelihood;
  numMaxima = r.numMaxima;
  if (inbreeding != 0 && F == 0.0) F = r.F;
  return r.lnLikelihood;
}

}  // namespace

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

