/*
 * Counts differing restriction sites between two haplotypes, and takes a census of which sites of
 * a reference are usable and polymorphic. The census walks the haplotypes once to raise flags per
 * site, then turns the flags of usable sites into counts. The comparison takes a site mask and its
 * usable count from the caller. Both apply one gap rule, set by gapsDiffer.
 */
#include "stats/rflpdist.h"

#include <algorithm>
#include <cmath>

// Nei and Tajima, Genetics 97 (1981): restriction-site differences and their binomial variance.
RflpPair rflp_compare(std::string_view s1, std::string_view s2, std::span<const int> usable, int numUsableSites,
                      char missing, bool gapsDiffer, int method) {
  RflpPair r;
  if (numUsableSites == 0) {
    r.comparable = false;
    return r;
  }
  const std::size_t L = std::min(s1.size(), usable.size());
  for (std::size_t k = 0; k < L; ++k) {
    if (!usable[k]) continue;
    // Counted before the symbols are looked at, so a site with missing data or an ignored gap
    // still enlarges the denominator of p.
    ++r.sites;
    const char a = s1[k];
    const char b = k < s2.size() ? s2[k] : '\0';
    if (a != b && a != missing && b != missing && (gapsDiffer || (a != '-' && b != '-'))) ++r.differences;
  }
  if (r.sites == 0) return r;
  // With 2 differences over 8 sites p is 0.25: the proportion has variance 0.25 * 0.75 / 8, about
  // 0.023, the count 0.25 * 0.75 * 8 = 1.5.
  const double p = static_cast<double>(r.differences) / r.sites;
  if (method == rflp_proportion) {
    r.distance = p;
    r.variance = p * (1 - p) / r.sites;
  } else {
    r.distance = r.differences;
    r.variance = (1 - p) * p * r.sites;
  }
  return r;
}

RflpSiteCensus rflp_site_census(std::string_view reference, std::span<const PHaploDef> haplotypes, char missing,
                                char separator, double sampleSize, double missingLevel, bool gapsDiffer,
                                std::span<const int> kept) {
  RflpSiteCensus c;
  // Sized here because the walk sizes only the SiteMask vectors, while the observers below write
  // to this one.
  c.substitutionFlags.assign(reference.size(), 0);
  walk_census_sites(c, reference, haplotypes, missing, separator, sampleSize, missingLevel,
                    [&c, gapsDiffer](std::size_t k, char r) {
                      return [&c, gapsDiffer, k, r](char s) {
                        if (r == '-' || s == '-') {
                          if (gapsDiffer) c.indelFlags[k] = 1;
                        } else {
                          c.substitutionFlags[k] = 1;
                        }
                      };
                    },
                    kept);
  for (std::size_t k = 0; k < reference.size(); ++k) {
    if (!c.usable[k]) continue;
    if (c.indelFlags[k]) {
      ++c.numIndels;
      ++c.numIndelSites;
    }
    if (c.substitutionFlags[k]) {
      ++c.numSubstitutionSites;
      c.substitutionSites[k] = 1;
    }
    // Comes last, as it reads the indel flag and may clear usable[k]. Without gapsDiffer no indel
    // is flagged, so each usable reference gap is dropped here.
    close_census_site(c, reference, k, c.indelFlags[k] || c.substitutionFlags[k]);
  }
  return c;
}

SymbolDifferences rflp_symbol_differences(char missing, bool gapsDiffer) {
  return SymbolDifferences::where('\0', [=](char a, char b) {
    return a != missing && b != missing && (gapsDiffer || (a != '-' && b != '-'));
  });
}

double whole_deletion_weight(double weight) {
  // The range of an unsigned 32-bit integer; outside it the conversion would be undefined.
  constexpr double kLargest = 4294967295.0;
  // Negated so that NaN, which fails every comparison, also gives 0.
  if (!(weight > 0)) return 0.0;
  if (weight >= kLargest) return kLargest;
  return std::trunc(weight);
}

const char* rflp_distance_name(int method) {
  return method == rflp_proportion ? "Proportion of difference" : "Pairwise difference";
}
