/*
 * Turns a sum of pairwise distances into a sample's four diversity results. The matrix route
 * fetches the sum, computing the distances on demand, then passes it to the function that scales
 * it and writes through `out`.
 */
#include "population/samplediv.h"

#include <optional>

#include "core/report.h"
#include "stats/moldiv.h"
#include "population/popgen.h"

int sample_molecular_diversity(PopGenetics& p, settings& options, const char* whereEmpty, const char* whereNoMatrix,
                               double sumFactor, DiversityFields out) {
  std::optional<CopyPairSums> pairs = p.current_pair_sums();
  if (!pairs && p.compute_pair_distances(&options, 0)) pairs = p.current_pair_sums();
  // Tested before the missing sums, so an empty list gives 108 and 0, not 122 and 1.
  if (p.haplotypes.count() == 0) {
    report(ERROR, my_string(whereEmpty), 108);
    return 0;
  }
  if (!pairs) {
    report(ERROR, my_string(whereNoMatrix), 122);
    return 1;
  }
  return sample_molecular_diversity_from_sum(p, pairs->weightedSum, sumFactor, out);
}

int sample_molecular_diversity_from_sum(PopGenetics& p, double pairSum, double sumFactor, DiversityFields out) {
  if (p.haplotypes.count() == 0 || sequence_of(*p.haplotypes[0]).empty()) return 1;
  // A zero factor gives 0 outright, so an infinite or NaN pairSum cannot turn the product into
  // NaN.
  const double sum = sumFactor == 0 ? 0.0 : sumFactor * pairSum;
  const MolecularDiversity d = diversity_from_pair_sum(sum, p.numUsableSites, p.sampleSize);
  out.mean = d.meanPairwiseDiff;
  out.meanSd = d.meanPairwiseDiffSd;
  out.perSite = d.nucleotideDiversity;
  out.perSiteSd = d.nucleotideDiversitySd;
  return 1;
}
