#include "population/poprflp.h"

PopulRFLP::PopulRFLP() { initialize_RFLP(); }

PopulRFLP::PopulRFLP(const Population& p) : PopulRFLP() { Population::operator=(p); }

PopulRFLP& PopulRFLP::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

void PopulRFLP::initialize_RFLP() {
  PopGenetics::initialize();
  meanPairwiseDiff = 0.0;
  nucleotideDiversity = nucleotideDiversitySd = 0.0;
  deletionWeight = 1.0;
  numObservedSites = numIndels = numIndelSites = numSubstitutionSites = 0;
  std::vector<int>().swap(substitutionFlags);
  std::vector<int>().swap(indelFlags);
  pairDifferences = pairSites = 0;
  pairDistance = pairVariance = 0.0;
  distanceMethod = 0;
  distanceFunction = nullptr;
}

int PopulRFLP::build_arbitrary_haplotype() { return 0; }
