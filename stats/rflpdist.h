// RFLP haplotypes, one symbol per restriction site ('0' absent, '1'
// present, '-' deleted, the missing-data symbol unknown): the site census
// against a reference haplotype and the pairwise comparison, as the number
// or the proportion of differing sites with its sampling variance.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "stats/sitecensus.h"
#include "stats/zerodist.h"

// Distance method codes of an RFLP sample; any code but 1 gives differences.
enum RflpDistanceMethod { rflp_differences = 0, rflp_proportion = 1 };

// One comparison of two haplotypes.
struct RflpPair {
  int differences = 0;
  int sites = 0;  // sites compared
  double distance = 0.0;
  double variance = 0.0;
  bool comparable = true;  // false when the sample has no usable site
  bool ok() const { return comparable; }
};

// Compares s1 with s2 at the usable positions k < length of s1 (positions
// beyond the mask are not usable; s2 reads as NUL beyond its end). Every
// such position is compared; it differs when the symbols differ, neither is
// missing data and, unless gapsDiffer, neither is '-'. Differences: the
// count d with variance (1 - p) p x sites; proportion: p = d / sites with
// variance p (1 - p) / sites; both 0 when no site was compared. Not
// comparable (and all 0) when numUsableSites is 0.
RflpPair rflp_compare(std::string_view s1, std::string_view s2, std::span<const int> usable, int numUsableSites,
                      char missing, bool gapsDiffer, int method);

// The symbols of restriction sites that rflp_compare counts as different:
// different symbols, neither missing data, nor a gap unless gapsDiffer.
SymbolDifferences rflp_symbol_differences(char missing, bool gapsDiffer);

// The deletion weight as a whole number of the unsigned 32-bit range, as
// the molecular diversity task takes it: the whole-number part from 0 up,
// 0 for a negative value (or one that is not a number), the largest value
// of the range for a larger one. Only its sign matters to a comparison.
double whole_deletion_weight(double weight);

// The name of a distance method code, and whether a code gives proportions.
const char* rflp_distance_name(int method);

struct RflpSiteCensus : SiteMask {
  std::vector<int> substitutionFlags;
};

// Site census of the haplotypes against the reference haplotype (the frame
// of walk_census_sites). With gapsDiffer, a gap against a site state either
// way flags an indel; another site state, neither being '-', flags a
// substitution. A usable site with a flag is polymorphic; indel and
// substitution sites are counted apart. A site whose entry in `kept` is 0
// is unusable.
RflpSiteCensus rflp_site_census(std::string_view reference, std::span<const PHaploDef> haplotypes, char missing,
                                char separator, double sampleSize, double missingLevel, bool gapsDiffer,
                                std::span<const int> kept = {});
