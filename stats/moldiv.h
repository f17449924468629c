// Molecular diversity of a DNA sample: the reference sequence and the site
// census that decide which sites are usable and polymorphic, and the mean
// number of pairwise differences and the nucleotide diversity with their
// sampling variances.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"
#include "stats/nucdist.h"
#include "stats/sitecensus.h"

// Reference sequence of a sample: a copy of the first sequence in which each
// site takes the first symbol, in list order, that is neither missing data
// nor (with ambiguityUnknown) an ambiguity code; when no sequence before the
// last has one, the last sequence's symbol (that of the first when the last
// is too short). Sites holding the locus separator (0: none) in the first
// sequence, and every site of a one-sequence list, stay as they are. Empty
// for an empty list.
std::string reference_sequence(std::span<const std::string_view> sequences, char missing, char separator,
                               bool ambiguityUnknown = true);

// What the site census saw at each site of the reference sequence, and its counts.
struct SiteCensus : SiteMask {
  std::vector<int> transitionFlags;
  std::vector<int> transversionFlags;  // 0, 1, or 2 for two different transversion states
  std::vector<int> undeterminedFlags;

  int numTransitions = 0;
  int numTransversions = 0;
  int numSubstitutions = 0;
  int numTransitionSites = 0;
  int numTransversionSites = 0;
};

// Site census of the haplotypes against the reference sequence. A site is
// unusable when its reference symbol is missing data or the locus separator,
// or when its share of missing gene copies (over sampleSize) exceeds
// missingLevel; a usable site whose reference is '-' without any indel is
// dropped as well. Classes whose weight is not positive make no site
// polymorphic. A haplotype shorter than the reference shows nothing at the
// sites it lacks. A site whose entry in `kept` is 0 is unusable (see
// walk_census_sites).
SiteCensus dna_site_census(std::string_view reference, std::span<const PHaploDef> haplotypes, char missing,
                           char separator, double sampleSize, double missingLevel, const SubstitutionWeights& w,
                           std::span<const int> kept = {});

struct MolecularDiversity {
  double meanPairwiseDiff = 0.0;
  double meanPairwiseDiffSd = 0.0;
  double nucleotideDiversity = 0.0;
  double nucleotideDiversitySd = 0.0;
};

// Sum over the pairs of haplotypes i > j of n_i n_j d(i, j), d read from the
// lower triangle of the distance matrix.
double weighted_pair_distance_sum(std::span<const PHaploDef> haplotypes, const RectMat& distances);

// Mean number of pairwise differences (from the weighted sum of pairwise
// distances) and the mean per usable site, each with its sampling
// variance, for sampleSize gene copies; all 0 for fewer than two gene
// copies or no usable site.
MolecularDiversity diversity_from_pair_sum(double sum, int numUsableSites, double sampleSize);

// Mean number of pairwise differences and nucleotide diversity of a sample
// of sampleSize gene copies, from its distance matrix. Per-site distances
// (methods 1 to 6) are turned into differences over the usable sites. All 0
// for fewer than two gene copies or no usable site.
MolecularDiversity molecular_diversity(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                       int distanceMethod, int numUsableSites, double sampleSize);
// The same from the weighted sum of the pairwise distances, had from a
// matrix or pair by pair without one (CopyPairSums).
MolecularDiversity molecular_diversity(double pairSum, int distanceMethod, int numUsableSites, double sampleSize);
