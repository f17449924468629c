// A sample of DNA sequences: each haplotype's allelic content is an aligned
// sequence. Adds the nucleotide comparison settings and results of the
// pairwise distances and the counters and per-site flags of the site census.
#pragma once

#include <array>
#include <fstream>
#include <vector>

#include "stats/nucdist.h"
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

  // The per-sample driver: the selected within-sample tasks in their fixed
  // order, each printing its section into the result document and its
  // batch lines, results left in the sample. Returns early when the stop
  // flag is found set.
  void test_methods(settings& options) override;
  // The sudden- and spatial-expansion fits of the sample's mismatch
  // distribution, printed into `out`, their results kept in the sample;
  // each returns the fit's failed flag.
  int est_demog_mis(settings& options, std::ostream& out);
  int est_spatial_mis(settings& options, std::ostream& out);

  // PopGenetics::initialize(), then weights 1, census counters, diversity
  // results, pair results, frequencies and the distance choice at 0, the
  // eleven ambiguity codes, no site flags.
  void initialize_DNA();

  // 1 when the sample is consistent: sample size and number of haplotypes
  // agree with the list (corrected when they do not) and every sequence has
  // the length of the first.
  int check_data() override;
  // The reference haplotype of the site census, built once: per site the
  // first symbol in list order that is neither ambiguous nor missing. 0 for
  // an empty list.
  virtual int build_arbitrary_haplotype();
  // Site census against the reference haplotype: usable and polymorphic
  // sites, transitions, transversions and indels. 0 without a reference.
  int compare_DNA_sequences();
  // The census of the data kind; 0 when no reference haplotype can be built.
  int evaluate_polymorphism(const settings& options) override;
  // distMatrix with the selected distance between every pair of haplotypes
  // (standard deviations above the diagonal); with `flag` set, per-site
  // distances are scaled to the usable sites. A given stream gets the matrix.
  // 0 when a distance cannot be computed or the stop flag is set.
  int compute_distance_matrix(std::fstream* stream, settings* options, int flag) override;
  // The same distances summed pair by pair, no matrix kept; under a count
  // of differences over the rows of entries that hold the same symbols
  // wherever the sequences differ (difference_rows): copies of one sequence
  // with missing data here and there make one row.
  int compute_pair_distances(settings* options, int flag) override;

private:
  // The distances of either, kept in a matrix or not (`keep`).
  int build_distances(std::fstream* stream, settings* options, int flag, bool keep);

public:
  // Mean number of pairwise differences and nucleotide diversity with their
  // standard deviations, from the sums over pairs of the current distances
  // (computed first when there are none).
  int compute_molecular_diversity(settings& options);

  // Comparison code of two sequence symbols (0 none, 1 transition, 2
  // transversion, 3 indel, 4 undetermined).
  int compare_nucleotides(const char& a, const char& b) const;
  // True when the text is exactly one ambiguity code.
  static bool isAmbiguous(const my_string& text);
  // Nucleotide composition of the sample (C, T, A, G) and its GC share, once
  // per object; 0 for an empty list.
  int comp_nucl_freq();
  // Frequencies of C, T, A, G (the order of nucleotideFrequencies) among
  // the nucleotide letters of two sequences at the usable sites, each letter
  // of either sequence counting once. The sample's composition is left as
  // it is: a pair is not the sample.
  std::array<double, 4> compute_pairwise_nucl_freq(const char* s1, const char* s2) const;

  // Distances between two sequences over the usable sites, leaving the
  // distance, its variance and the counts of the comparison in the pair
  // fields; 0 (after a message) when the distance is undefined.
  int diff_dist(const char* s1, const char* s2);
  int p_dist(const char* s1, const char* s2);
  int jk_dist(const char* s1, const char* s2);
  int kim2p_dist(const char* s1, const char* s2);
  int tajnei_dist(const char* s1, const char* s2);
  int tamura_dist(const char* s1, const char* s2);
  int tamnei_dist(const char* s1, const char* s2);
  // The distance operation of a method code (other codes: differences).
  static DistanceFunction distance_function_of(int method);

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

private:
  // The distance settings of the sample for a method.
  DnaDistanceSettings distance_settings(int method) const;
  // One distance between two sequences into the pair fields.
  int pair_distance(int method, const char* s1, const char* s2);
};
