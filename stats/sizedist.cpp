/*
 * Reads allele names as numeric sizes and derives distances between haplotypes from them. The
 * table converts its haplotypes once, in the constructor, into parallel row-after-row layouts that
 * distance only reads. It picks a path per pair: size_distance when either row holds a non-finite
 * size, locus codes for counting unequal loci, plain doubles otherwise.
 */
#include "stats/sizedist.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "input/alldb.h"
#include "stats/locuscensus.h"
#include "stats/locusdiv.h"
#include "stats/record_alleles.h"

LocusSize locus_size(const HaploDef* def, std::span<const int> usable, int l, char missing) {
  // The mask's length is tested before it is indexed; a rejected locus comes back as the default
  // LocusSize, which is missing.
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
    // This skip comes first, so a non-finite size facing a missing locus does not fail the pair.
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

SizeTable::SizeTable(std::span<const PHaploDef> haplotypes, std::span<const int> usable, int numLoci, char missing)
    : loci_(static_cast<std::size_t>(std::max(numLoci, 0))) {
  sizes_.reserve(haplotypes.size() * loci_);
  plain_.reserve(haplotypes.size() * loci_);
  for (const PHaploDef& h : haplotypes) {
    const std::vector<LocusSize> row = locus_sizes(h.def, usable, numLoci, missing);
    bool odd = false;
    for (const LocusSize& z : row) {
      sizes_.push_back(z);
      plain_.push_back(z.missing ? std::numeric_limits<double>::quiet_NaN() : z.size);
      odd = odd || (!z.missing && !std::isfinite(z.size));
    }
    odd_.push_back(odd ? 1 : 0);
    if (odd) ++oddRows_;
  }
  // Codes of the finite sizes; 0 and -0 are one size.
  codes_ = LocusCodes::of<double>(odd_.size(), loci_, [&](std::size_t r, std::size_t l) -> std::optional<double> {
    // Reads plain_ and odd_, so the loop above must have filled them. Once odd rows are excluded,
    // z != z holds only for the NaN that marks a missing locus.
    const double z = plain_[r * loci_ + l];
    if (odd_[r] || z != z) return std::nullopt;
    return z == 0 ? 0.0 : z;
  });
}

PairValue SizeTable::distance(std::size_t i, std::size_t j, bool squared) const {
  if (odd_[i] || odd_[j])
    return size_distance(std::span(sizes_).subspan(i * loci_, loci_), std::span(sizes_).subspan(j * loci_, loci_),
                         squared);
  PairValue r;
  // Codes tell only whether two sizes are equal, so squared differences need the sizes themselves.
  if (!squared && codes_) {
    r.distance = codes_->differences(i, j);
    return r;
  }
  const double* a = plain_.data() + i * loci_;
  const double* b = plain_.data() + j * loci_;
  if (squared) {
    // Added locus after locus, as size_distance adds them.
    double sum = 0.0;
    for (std::size_t l = 0; l < loci_; ++l) {
      const double d = a[l] - b[l];
      // A missing size makes d NaN, which fails d == d: rows 12, NaN, 15 and 10, 11, 15 give 4 + 0
      // + 0 = 4.
      sum += d == d ? d * d : 0.0;
    }
    r.distance = sum;
    return r;
  }
  int differ = 0;
  // NaN compares unequal to everything, so without the two self-comparisons a missing locus would
  // count as a difference.
  for (std::size_t l = 0; l < loci_; ++l) differ += (a[l] == a[l]) & (b[l] == b[l]) & (a[l] != b[l]);
  r.distance = differ;
  return r;
}
