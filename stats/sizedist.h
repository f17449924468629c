// Distance between microsatellite haplotypes from their allele sizes: the
// sum over loci of squared size differences, or the number of loci whose
// sizes differ.
#pragma once

#include <span>
#include <vector>

#include "stats/distlist.h"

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
