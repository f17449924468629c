// A sample of DNA sequences: each haplotype's allelic content is an aligned
// sequence. Adds the nucleotide comparison settings and results of the
// pairwise distances and the counters and per-site flags of the site census.
#pragma once

#include <array>
#include <fstream>
#include <vector>

#include "population/popgen.h"

class PopulDNA : public PopGenetics {
public:
  // The distance between two sequences, leaving its result in pairDistance
  // and pairVariance; 0 when it cannot be computed.
  using DistanceFunction = int (PopulDNA::*)(const char*, const char*);

  // An empty DNA sample with the defaults of initialize_DNA.
  PopulDNA();
  // A DNA sample holding a copy of the sample's data.
  explicit PopulDNA(const Population& p);
  PopulDNA(const PopulDNA& p) = default;
  PopulDNA& operator=(const PopulDNA& p) = default;
  // Takes the sample's data (the Population part).
  PopulDNA& operator=(const Population& p);
  ~PopulDNA() override = default;

  // PopGenetics::initialize(), then weights 1, census counters, diversity
  // results, pair results, frequencies and the distance choice at 0, the
  // eleven ambiguity codes, no site flags.
  void initialize_DNA();

  // Reference haplotype of the site census; 0: none is built.
  virtual int build_arbitrary_haplotype();

  // Pairwise distances.
  double transitionWeight = 1.0;
  double transversionWeight = 1.0;
  double deletionWeight = 1.0;
  int distanceMethod = 0;
  double gammaA = 0.0;
  DistanceFunction distanceFunction = nullptr;
  MY_TArrayAsVector<char> ambiguityCodes{11, 10};  // R Y M K S W H B V D N
  std::array<double, 4> nucleotideFrequencies{};   // C, T, A, G
  double gcFraction = 0.0;
  std::array<std::array<double, 4>, 4> pairCounts{};  // C, T, A, G; below the diagonal
  int pairSites = 0;
  int pairDifferences = 0;
  int pairTransitions = 0;
  int pairTransversions = 0;
  double pairDistance = 0.0;
  double pairVariance = 0.0;

  // Molecular diversity and the site census.
  double nucleotideDiversity = 0.0;
  double nucleotideDiversitySd = 0.0;
  int numTransitions = 0;
  int numTransversions = 0;
  int numSubstitutions = 0;
  int numIndels = 0;
  int numTransitionSites = 0;
  int numTransversionSites = 0;
  int numSubstitutionSites = 0;
  int numIndelSites = 0;
  int numObservedSites = 0;
  // One entry per site of the reference haplotype; empty until the census.
  std::vector<int> transitionFlags;
  std::vector<int> transversionFlags;  // 0, 1 or 2 (two transversion states)
  std::vector<int> indelFlags;
  std::vector<int> undeterminedFlags;
};
