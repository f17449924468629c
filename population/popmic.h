// A microsatellite sample: one allele per locus, named by its size.
#pragma once

#include <fstream>

#include "population/popgen.h"

class PopulMicrosat : public PopGenetics {
public:
  PopulMicrosat();
  explicit PopulMicrosat(const Population& p);
  PopulMicrosat(const PopulMicrosat& p) = default;
  PopulMicrosat& operator=(const PopulMicrosat& p) = default;
  PopulMicrosat& operator=(const Population& p);
  ~PopulMicrosat() override = default;


  double geneDiversityOverLoci = 0.0;  // mean pairwise differences per usable locus
  double geneDiversityOverLociSd = 0.0;
  // 1: distance = sum of squared size differences; 0: loci of different size.
  int useSquaredSizeDifference = 1;
};
