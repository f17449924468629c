// A sample of RFLP haplotypes: one symbol per restriction site (0 absent,
// 1 present, '-' deleted, the MissingData character unknown). Adds the
// settings and results of the pairwise comparison and the counters and
// per-site flags of the site census.
#pragma once

#include <fstream>
#include <iosfwd>
#include <vector>

#include "population/popgen.h"
#include "stats/rflpdist.h"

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

  // PopGenetics::initialize(), then the defaults of the fields below.
  void initialize_RFLP();

  // 1 when the sample is consistent: sample size and number of haplotypes
  // agree with the list (corrected when they do not) and every haplotype
  // has the length of the first.
  int check_data() override;
  // The reference haplotype of the site census, built once: per site the
  // first symbol in list order that is not missing. 0 for an empty list.
  virtual int build_arbitrary_haplotype();
  // Site census against the reference haplotype: usable and polymorphic
  // sites, substitution and indel sites. 0 without a reference.
  int compare_RFLP_haplotypes();
  // The census of the data kind; 0 when no reference haplotype can be built.
  int evaluate_polymorphism(const settings& options) override;
  // distMatrix with the selected comparison between every pair of
  // haplotypes (standard deviations above the diagonal); with `flag` set,
  // proportions are scaled to the usable sites. A given stream gets the
  // matrix. 0 when a comparison cannot be made or the stop flag is set.
  int compute_distance_matrix(std::fstream* stream, settings* options, int flag) override;
  // The same distances summed pair by pair, no matrix kept; under a count
  // of differences over the rows of entries that hold the same symbols
  // wherever the haplotypes differ (difference_rows).
  int compute_pair_distances(settings* options, int flag) override;
  // Mean number of pairwise differences and gene diversity over sites with
  // their standard deviations, from the sums over pairs of the current
  // distances (computed first when there are none).
  int compute_molecular_diversity(settings& options);

  // Number / proportion of differing sites of two haplotypes over the
  // usable sites into the pair fields; 0 when the sample has no usable site.
  int diff_no_weight(const char* s1, const char* s2);
  int p_diff(const char* s1, const char* s2);
  // The comparison of a method code (other codes: differences).
  static DistanceFunction distance_function_of(int method);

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

private:
  // One comparison into the pair fields.
  RflpPair compare_pair(int method, const char* s1, const char* s2);
  // The distances of either, kept in a matrix or not (`keep`).
  int build_distances(std::fstream* stream, settings* options, int flag, bool keep);
};
