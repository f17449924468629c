#include "stats/sizedist.h"

#include <algorithm>
#include <cmath>

#include "input/alldb.h"
#include "stats/locuscensus.h"
#include "stats/locusdiv.h"
#include "stats/record_alleles.h"

LocusSize locus_size(const HaploDef* def, std::span<const int> usable, int l, char missing) {
  if (l < 0 || l >= static_cast<int>(usable.size()) || !usable[static_cast<std::size_t>(l)]) return {};
  const TAllele* a = allele_at(def, l);
  if (!a || is_missing_name(a->name.view(), missing)) return {};
  return {false, allele_size_value(a->name.view())};
}

std::vector<LocusSize> locus_sizes(const HaploDef* def, std::span<const int> usable, int numLoci, char missing) {
  std::vector<LocusSize> sizes(static_cast<std::size_t>(std::max(numLoci, 0)));
  for (int l = 0; l < numLoci && l < static_cast<int>(usable.size()); ++l)
    sizes[static_cast<std::size_t>(l)] = locus_size(def, usable, l, missing);
  return sizes;
}

// Slatkin, Genetics 139 (1995): squared differences in allele size under stepwise mutation.
PairValue size_distance(std::span<const LocusSize> a, std::span<const LocusSize> b, bool squared) {
  PairValue r;
  const std::size_t L = std::min(a.size(), b.size());
  for (std::size_t l = 0; l < L; ++l) {
    if (a[l].missing || b[l].missing) continue;
    // A name read as infinite or not a number is no allele size.
    if (!std::isfinite(a[l].size) || !std::isfinite(b[l].size)) return PairValue{0.0, 0.0, false};
    const double d = a[l].size - b[l].size;
    if (squared)
      r.distance += d * d;
    else if (std::fabs(d) > 0)
      r.distance += 1;
  }
  return r;
}
