// A sample of standard allelic data (also frequency data and any other data
// type): one allele per locus, compared by identity.
#pragma once

#include <fstream>

#include "population/popgen.h"

class PopulStandard : public PopGenetics {
public:
  PopulStandard() = default;
  explicit PopulStandard(const Population& p);
  PopulStandard(const PopulStandard& p) = default;
  PopulStandard& operator=(const PopulStandard& p) = default;
  PopulStandard& operator=(const Population& p);
  ~PopulStandard() override = default;


  double geneDiversityOverLoci = 0.0;  // mean pairwise differences per usable locus
  double geneDiversityOverLociSd = 0.0;
  double meanLocusDifferences = 0.0;   // mean number of pairwise differences
  double meanLocusDifferencesSd = 0.0;
};
