#include "population/samplediv.h"

#include <vector>

#include "core/report.h"
#include "stats/moldiv.h"
#include "population/popgen.h"

int sample_molecular_diversity(PopGenetics& p, settings& options, const char* whereEmpty, const char* whereNoMatrix,
                               double sumFactor, DiversityFields out) {
  if (!p.distMatrix) p.compute_distance_matrix(nullptr, &options, 0);
  if (p.haplotypes.count() == 0) {
    report(ERROR, my_string(whereEmpty), 108);
    return 0;
  }
  if (!p.distMatrix) {
    report(ERROR, my_string(whereNoMatrix), 122);
    return 1;
  }
  const std::vector<PHaploDef> entries = p.distance_row_entries();
  if (sequence_of(entries.front()).empty()) return 1;
  return sample_molecular_diversity_from_sum(p, weighted_pair_distance_sum(entries, *p.distMatrix), sumFactor, out);
}

int sample_molecular_diversity_from_sum(PopGenetics& p, double pairSum, double sumFactor, DiversityFields out) {
  if (p.haplotypes.count() == 0 || sequence_of(*p.haplotypes[0]).empty()) return 1;
  const double sum = sumFactor == 0 ? 0.0 : sumFactor * pairSum;
  const MolecularDiversity d = diversity_from_pair_sum(sum, p.numUsableSites, p.sampleSize);
  out.mean = d.meanPairwiseDiff;
  out.meanSd = d.meanPairwiseDiffSd;
  out.perSite = d.nucleotideDiversity;
  out.perSiteSd = d.nucleotideDiversitySd;
  return 1;
}
