// Which loci of a sample are polymorphic and usable, from its haplotypes or
// its genotypes, and the distance between haplotypes that counts only
// whether they differ (the distance of conventional F-statistics).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"

class HaploDef;

// Whether an allele name stands for missing data: the missing-data
// character alone.
bool is_missing_name(std::string_view name, char missing);

// Census of the loci of a haplotype list (the loci of its first haplotype).
// An allele is missing when its name is exactly the missing-data character.
// A locus is polymorphic when two non-missing allele names differ, whatever
// the counts; it is usable when its share of missing gene copies (over
// sampleSize, unless that is 0) is at most missingLevel. numPolymorphic
// counts the usable polymorphic loci only.
struct LocusCensus {
  std::vector<int> usable;
  std::vector<int> polymorphic;
  std::vector<double> missingFraction;
  int numUsable = 0;
  int numPolymorphic = 0;
};
LocusCensus haplotype_locus_census(std::span<const PHaploDef> haplotypes, char missing, double sampleSize,
                                   double missingLevel);
// Locus l of a census once its missing copies and polymorphism are counted:
// the missing copies become a share, and the locus usable or not.
void settle_locus(LocusCensus& c, std::size_t l, double sampleSize, double missingLevel);

// Allele names of one genotype at every locus, first and second haplotype.
struct GenotypeNames {
  std::vector<std::string_view> first;
  std::vector<std::string_view> second;
};
// Polymorphic flags of numLoci loci of a genotype list: a locus is
// polymorphic once two alleles whose names do not begin with the
// missing-data character differ. Loci a genotype lacks show nothing.
std::vector<int> genotype_polymorphic_loci(std::span<const GenotypeNames> genotypes, int numLoci, char missing);

// Number of the first numLoci loci flagged usable at which the two
// haplotypes carry different allele records, neither missing.
int allele_differences(const HaploDef& a, const HaploDef& b, std::span<const int> usable, int numLoci, char missing);

// 1 when the two haplotypes carry different allele records, neither
// missing, at one of the first numLoci loci flagged usable; else 0.
double allele_difference_distance(const HaploDef& a, const HaploDef& b, std::span<const int> usable,
                                  int numLoci, char missing);

// Row i of the conventional-F matrix: cells (i, j), j < i, get 1 when every
// pair differs (sequence data) or else the allele difference above; 0 on
// the diagonal. The upper triangle is left as it is.
void conventional_distance_row(std::span<const PHaploDef> haplotypes, int i, bool sequenceData,
                               std::span<const int> usable, char missing, RectMat& m);
