/*
 * Reconciles the counts a sample announces with its haplotype list and picks the census its data
 * call for. check_sequence_sample runs the count check, which may correct the sample, then the
 * length check, and fails if either complains. evaluate_sample_polymorphism stands apart from
 * these checks.
 */
#include "population/samplecheck.h"

#include "core/cstring.h"
#include "input/hapdef.h"
#include "config/settings.h"
#include "population/popgen.h"

bool check_sample_counts(Population& p, const char* where, const char* where111, ErrorType severity111) {
  const long m = p.haplotypes.count();
  if (m == 0) return true;
  double sum = 0.0;
  // A null entry adds no copies, yet still counts in m.
  for (long i = 0; i < m; ++i)
    if (p.haplotypes[i]) sum += p.haplotypes[i]->count;
  bool consistent = true;
  // Written as a negation so that NaN is replaced along with zero and negative sizes.
  if (!(p.sampleSize > 0)) {
    p.sampleSize = sum;
  } else if (p.sampleSize != sum) {
    p.sampleSize = sum;
    report(WARNING, my_string(where), 110);
    consistent = false;
  }
  if (p.numHaplotypes == 0) {
    p.numHaplotypes = static_cast<int>(m);
  } else if (p.numHaplotypes != m) {
    if (p.profile.GenotypicData && p.profile.GameticPhase) {
      p.numHaplotypes = static_cast<int>(m);
    } else {
      report(severity111, my_string(where111), 111);
      consistent = false;
    }
  }
  return consistent;
}

bool check_equal_lengths(const Population& p, const char* where, int lengthMessage) {
  const long m = p.haplotypes.count();
  auto length = [&p](long i) {
    const PHaploDef* h = p.haplotypes[i];
    // A missing entry or definition has length 0, so it differs from a first haplotype with
    // content.
    return h && h->def ? h->def->content.view().size() : 0;
  };
  for (long i = 1; i < m; ++i) {
    if (length(i) != length(0)) {
      report(WARNING, my_string(where), lengthMessage);
      return false;
    }
  }
  return true;
}

int check_sequence_sample(Population& p, const char* where, const char* where111, int lengthMessage) {
  if (p.haplotypes.count() == 0) return 1;
  const bool consistent = check_sample_counts(p, where, where111, WARNING);
  // Runs even after a count mismatch, so one call can report both kinds of trouble.
  if (!check_equal_lengths(p, where, lengthMessage)) return 0;
  return consistent ? 1 : 0;
}

int evaluate_sample_polymorphism(PopGenetics& p, const settings& options,
                                 const std::function<int()>& haplotypeCensus) {
  p.missingLevel = options.AllowedLevelOfMissingData;
  if (!p.profile.GenotypicData || p.profile.GameticPhase || p.haplotypesFromGenotypes) return haplotypeCensus();
  p.compare_phenotypes();
  return 1;
}
