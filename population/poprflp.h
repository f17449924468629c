// A sample of RFLP haplotypes: one symbol per restriction site (0 absent,
// 1 present, '-' deleted, the MissingData character unknown). Adds the
// settings and results of the pairwise comparison and the counters and
// per-site flags of the site census.
#pragma once

#include <fstream>
#include <vector>

#include "population/popgen.h"

class PopulRFLP : public PopGenetics {
public:
  // The comparison of two haplotypes, leaving its result in pairDistance
  // and pairVariance; 0 when it cannot be made.
  using DistanceFunction = int (PopulRFLP::*)(const char*, const char*);

  PopulRFLP();
  explicit PopulRFLP(const Population& p);
  PopulRFLP(const PopulRFLP& p) = default;
  PopulRFLP& operator=(const PopulRFLP& p) = default;
  PopulRFLP& operator=(const Population& p);
  ~PopulRFLP() override = default;

  // PopGenetics::initialize(), then the defaults of the fields below.
  void initialize_RFLP();

  // Reference haplotype of the site census; 0: none is built.
  virtual int build_arbitrary_haplotype();

  double nucleotideDiversity = 0.0;
  double nucleotideDiversitySd = 0.0;
  double deletionWeight = 1.0;  // > 0: a gap against a site state is a difference
  int numObservedSites = 0;
  int numIndels = 0;
  int numIndelSites = 0;
  int numSubstitutionSites = 0;
  // One entry per site of the reference haplotype; empty until the census.
  std::vector<int> substitutionFlags;
  std::vector<int> indelFlags;
  int pairDifferences = 0;
  int pairSites = 0;
  double pairDistance = 0.0;
  double pairVariance = 0.0;
  int distanceMethod = 0;  // 1: proportion of differences, else their number
  DistanceFunction distanceFunction = nullptr;
};
