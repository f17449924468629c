#include "population/popsta.h"

#include <vector>

#include "population/distlist.h"
#include "population/locuscensus.h"
#include "population/popallelic.h"
#include "population/samplecheck.h"
#include "population/samplediv.h"

PopulStandard::PopulStandard(const Population& p) {
  PopGenetics::initialize();
  Population::operator=(p);
}

PopulStandard& PopulStandard::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

int PopulStandard::check_data() {
  return check_sample_counts(*this, "PopulStandard::check_data()", "PopulStandard::check_data()", WARNING) ? 1 : 0;
}

int PopulStandard::evaluate_polymorphism(const settings& options) {
  return evaluate_sample_polymorphism(*this, options, [this] {
    compare_haplotypes();
    return 1;
  });
}

int PopulStandard::compute_distance_matrix(std::fstream* stream, settings* options, int /*flag*/) {
  const std::vector<PHaploDef> entries = haplotype_entries();
  const int L = entries.empty() || !entries.front().def ? 0 : entries.front().def->num_loci();
  const char missing = profile.MissingData;
  return allelic_distance_matrix(*this, stream, options, "PopulStandard::compute_distance_matrix()",
                                 {static_cast<double>(missing)}, [&](int i) {
    fill_distance_row(*distMatrix, i, 1.0, maxDistance, [&](int j) {
      const HaploDef* a = entries[static_cast<std::size_t>(i)].def;
      const HaploDef* b = entries[static_cast<std::size_t>(j)].def;
      return PairValue{a && b ? static_cast<double>(allele_differences(*a, *b, usableSites, L, missing)) : 0.0};
    });
    return true;
  });
}

int PopulStandard::compute_molecular_diversity(settings& options) {
  return sample_molecular_diversity(*this, options, "PopulStandard::compute_molecular_diversity(settings& www)",
                                    "PopulStandard::compute_molecular_diversity()", 1.0,
                                    {meanLocusDifferences, meanLocusDifferencesSd, geneDiversityOverLoci,
                                     geneDiversityOverLociSd});
}
