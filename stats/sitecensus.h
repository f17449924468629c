// The frame of a site census shared by the sequence kinds of data (DNA and
// RFLP): which sites of the reference haplotype are usable, the share of
// missing gene copies per site, and the reference gaps that no haplotype
// contradicts, which are no sites at all. What a differing symbol means is
// the kind's own affair.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "stats/nucdist.h"

struct SiteMask {
  std::vector<int> usable;              // 1 when the site is used
  std::vector<int> polymorphic;         // 1 when it counts as polymorphic
  std::vector<double> missingFraction;  // share of gene copies with missing data
  std::vector<int> indelFlags;
  std::vector<char> substitutionSites;  // 1 where the site is polymorphic for substitutions

  int numIndels = 0;
  int numIndelSites = 0;
  int numSubstitutionSites = 0;
  int numObservedSites = 0;
  int numPolymorphicSites = 0;
  int numUsableSites = 0;
};

// First walk of a census over the L sites of the reference: every site
// usable, then a site whose reference symbol is missing data or the locus
// separator (0: none) becomes unusable with missing share 1, a separator
// site not being observed either. At the other sites, site(k, r) gives the
// observer of that site, called with every haplotype symbol that is
// neither missing data nor r; the share of missing gene copies (over
// sampleSize, unless that is 0) above missingLevel makes the site
// unusable. A haplotype shorter than the reference shows nothing at the
// sites it lacks.
template <class Site>
void walk_census_sites(SiteMask& c, std::string_view reference, std::span<const PHaploDef> haplotypes,
                       char missing, char separator, double sampleSize, double missingLevel, Site site) {
  const std::size_t L = reference.size();
  c.usable.assign(L, 1);
  c.polymorphic.assign(L, 0);
  c.missingFraction.assign(L, 0.0);
  c.indelFlags.assign(L, 0);
  c.substitutionSites.assign(L, 0);
  c.numObservedSites = static_cast<int>(L);
  const std::vector<std::string_view> seqs = sequences_of(haplotypes);
  for (std::size_t k = 0; k < L; ++k) {
    const char r = reference[k];
    const bool isSeparator = separator != 0 && r == separator;
    if (r == missing || isSeparator) {
      c.usable[k] = 0;
      c.missingFraction[k] = 1.0;
      if (isSeparator) --c.numObservedSites;
      continue;
    }
    auto see = site(k, r);
    double missingCopies = 0.0;
    for (std::size_t h = 0; h < seqs.size(); ++h) {
      if (k >= seqs[h].size()) continue;
      const char s = seqs[h][k];
      if (s == missing)
        missingCopies += haplotypes[h].count;
      else if (s != r)
        see(s);
    }
    c.missingFraction[k] = sampleSize != 0 ? missingCopies / sampleSize : 0.0;
    if (c.missingFraction[k] > missingLevel) c.usable[k] = 0;
  }
}

// Closes usable site k of the second walk once its counts are made: marks
// it polymorphic when it is, counts it usable, and takes a reference gap
// without an indel back from the usable and observed sites.
void close_census_site(SiteMask& c, std::string_view reference, std::size_t k, bool polymorphic);
