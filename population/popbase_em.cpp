// The sample's entry to the EM estimation of haplotype frequencies.
#include "config/settings.h"
#include "phase/em_engine.h"
#include "population/popbase.h"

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
  o.numStarts = numStarts;
  o.maxIterations = maxIterations;
  o.epsilon = epsilon;
  o.inbreeding = inbreeding;
  o.mergeRecords = s.EMCheckPhenRedundancy != 0;
  o.recessive = recessive;
  o.alleleDB = alleleDB;
  o.missing = profile.MissingData;
  o.compact = compact != 0;
  o.stop = &s.stop_requested;
  const EmResult r = em_haplotype_frequencies(records, set, o, F);
  if (r.stopped) return r.lnLikelihood;
  numMaxima = r.numMaxima;
  if (inbreeding != 0 && F == 0.0) F = r.F;
  return r.lnLikelihood;
}
