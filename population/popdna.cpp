#include "population/popdna.h"

PopulDNA::PopulDNA() { initialize_DNA(); }

PopulDNA::PopulDNA(const Population& p) : PopulDNA() { Population::operator=(p); }

PopulDNA& PopulDNA::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

void PopulDNA::initialize_DNA() {
  PopGenetics::initialize();
  nucleotideDiversity = nucleotideDiversitySd = 0.0;
  meanPairwiseDiff = 0.0;
  transitionWeight = transversionWeight = deletionWeight = 1.0;
  numTransitions = numTransversions = numSubstitutions = numIndels = 0;
  numTransitionSites = numTransversionSites = numSubstitutionSites = numIndelSites = 0;
  numObservedSites = 0;
  ambiguityCodes.Reallocate(11);
  for (char code : {'R', 'Y', 'M', 'K', 'S', 'W', 'H', 'B', 'V', 'D', 'N'}) ambiguityCodes.Add(code);
  std::vector<int>().swap(transitionFlags);
  std::vector<int>().swap(transversionFlags);
  std::vector<int>().swap(indelFlags);
  std::vector<int>().swap(undeterminedFlags);
  nucleotideFrequencies.fill(0.0);
  for (auto& row : pairCounts) row.fill(0.0);
  pairSites = pairDifferences = pairTransitions = pairTransversions = 0;
  pairDistance = pairVariance = 0.0;
  gcFraction = 0.0;
  gammaA = 0.0;
  distanceFunction = nullptr;
  distanceMethod = 0;
}

int PopulDNA::build_arbitrary_haplotype() { return 0; }
