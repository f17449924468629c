// The frame of a site census shared by the sequence kinds of data (DNA and
// RFLP): which sites of the reference haplotype are usable, the share of
// missing gene copies per site, and the reference gaps that no haplotype
// contradicts, which are no sites at all. What a differing symbol means is
// the kind's own affair.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "stats/byteblock.h"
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
// sites it lacks. A site whose entry in `kept` is 0 is unusable as well:
// haplotypes merged for being identical once such sites were dropped no
// longer show the missing data that dropped them.
template <class Site>
void walk_census_sites(SiteMask& c, std::string_view reference, std::span<const PHaploDef> haplotypes,
                       char missing, char separator, double sampleSize, double missingLevel, Site site,
                       std::span<const int> kept = {}) {
  const std::size_t L = reference.size();
  c.usable.assign(L, 1);
  c.polymorphic.assign(L, 0);
  c.missingFraction.assign(L, 0.0);
  c.indelFlags.assign(L, 0);
  c.substitutionSites.assign(L, 0);
  c.numObservedSites = static_cast<int>(L);
  const std::vector<std::string_view> seqs = sequences_of(haplotypes);
  // The sites are walked a block at a time, every haplotype passing through
  // a block before the next (each site still sees the haplotypes in their
  // order); 64 symbols are compared with the reference's at once, and a
  // site's observer is made when the site first shows another symbol.
  constexpr std::size_t kBlock = 1024;
  using Observer = decltype(site(std::size_t{0}, char{0}));
  std::vector<Observer> observers;
  // Room for one block, or the whole reference when it is shorter, left
  // unset: each block sets what it reads.
  const std::size_t room = std::min(L, kBlock);
  const auto observerOf = std::make_unique_for_overwrite<int[]>(room);
  const auto walked = std::make_unique_for_overwrite<char[]>(room);
  const auto missingCopies = std::make_unique_for_overwrite<double[]>(room);
  for (std::size_t b = 0; b < L; b += kBlock) {
    const std::size_t e = std::min(L, b + kBlock);
    observers.clear();
    std::fill_n(observerOf.get(), e - b, -1);
    const char* ref = reference.data() + b;
    // Mostly the reference shows neither missing data nor a separator.
    const bool plain = std::memchr(ref, missing, e - b) == nullptr &&
                       (separator == 0 || std::memchr(ref, separator, e - b) == nullptr);
    if (plain) std::fill_n(walked.get(), e - b, char(1));
    for (std::size_t k = b; k < e && !plain; ++k) {
      const char r = reference[k];
      const bool isSeparator = separator != 0 && r == separator;
      walked[k - b] = !(r == missing || isSeparator);
      if (walked[k - b]) continue;
      c.usable[k] = 0;
      c.missingFraction[k] = 1.0;
      if (isSeparator) --c.numObservedSites;
    }
    bool anyMissing = false;
    for (std::size_t h = 0; h < seqs.size(); ++h) {
      if (seqs[h].size() <= b) continue;
      const std::size_t n = std::min(seqs[h].size(), e) - b;
      const char* own = seqs[h].data() + b;
      // 64 symbols at a time against the reference's: the missing ones
      // counted in place, each other one shown to its site's observer.
      const std::string_view ownText(own, n);
      const std::string_view refText(ref, n);
      for (std::size_t at = 0; at < n; at += SymbolBlock::size) {
        const SymbolBlock x(ownText, at);
        const std::uint64_t differs = ~x.equal(SymbolBlock(refText, at));
        if (differs == 0) continue;
        const std::uint64_t missed = differs & x.equal(missing);
        for (std::uint64_t rest = missed; rest != 0; rest &= rest - 1) {
          const std::size_t j = at + static_cast<std::size_t>(std::countr_zero(rest));
          if (!walked[j]) continue;
          // The block's copies are counted from its first missing symbol on.
          if (!anyMissing) std::fill_n(missingCopies.get(), e - b, 0.0);
          anyMissing = true;
          missingCopies[j] += haplotypes[h].count;
        }
        for (std::uint64_t rest = differs & ~missed; rest != 0; rest &= rest - 1) {
          const std::size_t j = at + static_cast<std::size_t>(std::countr_zero(rest));
          if (!walked[j]) continue;
          int& o = observerOf[j];
          if (o < 0) {
            o = static_cast<int>(observers.size());
            observers.push_back(site(b + j, ref[j]));
          }
          observers[static_cast<std::size_t>(o)](own[j]);
        }
      }
    }
    // Without missing data a walked site keeps its share 0 and stays usable,
    // as the shares below would leave it.
    const double none = sampleSize != 0 ? 0.0 / sampleSize : 0.0;
    if (!anyMissing && none == 0.0 && !std::signbit(none) && !(none > missingLevel)) continue;
    if (!anyMissing) std::fill_n(missingCopies.get(), e - b, 0.0);
    for (std::size_t k = b; k < e; ++k) {
      if (!walked[k - b]) continue;
      c.missingFraction[k] = sampleSize != 0 ? missingCopies[k - b] / sampleSize : 0.0;
      if (c.missingFraction[k] > missingLevel) c.usable[k] = 0;
    }
  }
  for (std::size_t k = 0; k < L && k < kept.size(); ++k)
    if (!kept[k]) c.usable[k] = 0;
}

// Closes usable site k of the second walk once its counts are made: marks
// it polymorphic when it is, counts it usable, and takes a reference gap
// without an indel back from the usable and observed sites.
inline void close_census_site(SiteMask& c, std::string_view reference, std::size_t k, bool polymorphic) {
  if (polymorphic) {
    c.polymorphic[k] = 1;
    ++c.numPolymorphicSites;
  }
  ++c.numUsableSites;
  // A gap in the reference that no haplotype contradicts is no site at all.
  if (reference[k] == '-' && !c.indelFlags[k]) {
    --c.numUsableSites;
    --c.numObservedSites;
    c.usable[k] = 0;
  }
}
