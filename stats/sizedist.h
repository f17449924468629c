// Distance between microsatellite haplotypes from their allele sizes: the
// sum over loci of squared size differences, or the number of loci whose
// sizes differ.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "stats/distlist.h"
#include "stats/locuscodes.h"

class HaploDef;

// One locus of a microsatellite haplotype.
struct LocusSize {
  bool missing = true;
  double size = 0.0;
};

// The sizes at the first numLoci loci of a definition: missing where the
// locus is not flagged usable (or lies beyond the mask), the definition
// has no allele, or the allele's name is the missing-data character alone;
// else the name read as a number (allele_size_value).
std::vector<LocusSize> locus_sizes(const HaploDef* def, std::span<const int> usable, int numLoci, char missing);

// The same at locus l alone.
LocusSize locus_size(const HaploDef* def, std::span<const int> usable, int l, char missing);

// Distance of two haplotypes over the loci where neither is missing: with
// squared, the sum of squared size differences, else the number of loci of
// different size. Not ok (distance 0) when a size compared is not a finite
// number.
PairValue size_distance(std::span<const LocusSize> a, std::span<const LocusSize> b, bool squared);

// The sizes of many haplotypes (locus_sizes of each), laid out for the
// distances of all their pairs: a sample compares each of thousands of
// haplotypes with every other.
class SizeTable {
public:
  SizeTable(std::span<const PHaploDef> haplotypes, std::span<const int> usable, int numLoci, char missing);
  // Whether every size read is a finite number (else some pairs fail).
  bool finite() const { return oddRows_ == 0; }
  // size_distance of haplotypes i and j.
  PairValue distance(std::size_t i, std::size_t j, bool squared) const;

private:
  std::size_t loci_ = 0;
  std::vector<LocusSize> sizes_;  // row after row
  // Row after row, the size or NaN where missing, for the rows whose sizes
  // are all finite (odd_ 0): a locus counts where both sizes are numbers.
  std::vector<double> plain_;
  // The same rows as codes, one per distinct size of a locus (missing in
  // the odd rows): the loci of different size are counted 4 at a time.
  // None where a locus has too many sizes.
  std::optional<LocusCodes> codes_;
  std::vector<char> odd_;  // per row: holds a size that is no finite number
  std::size_t oddRows_ = 0;
};
