/*
 * Decides which loci vary and have few enough missing alleles, then uses such flags to compare
 * haplotypes. The haplotype census gathers missing copies and polymorphism locus by locus and
 * passes each locus to settle_locus for the verdict. Genotypes have a separate scan that works on
 * names alone and yields only polymorphic flags. The distance functions take the usable flags from
 * their caller and reduce the count of differing loci to 0 or 1 for a matrix row.
 */
#include "stats/locuscensus.h"

#include "input/alldb.h"
#include "input/hapdef.h"
#include "stats/record_alleles.h"

bool is_missing_name(std::string_view name, char missing) { return name.size() == 1 && name[0] == missing; }

LocusCensus haplotype_locus_census(std::span<const PHaploDef> haplotypes, char missing, double sampleSize,
                                   double missingLevel) {
  LocusCensus c;
  const int L = haplotypes.empty() || !haplotypes.front().def ? 0 : haplotypes.front().def->num_loci();
  c.usable.assign(L, 1);
  c.polymorphic.assign(L, 0);
  c.missingFraction.assign(L, 0.0);
  for (int l = 0; l < L; ++l) {
    const TAllele* reference = nullptr;
    for (const PHaploDef& h : haplotypes) {
      const TAllele* a = allele_at(h.def, l);
      if (!a) continue;
      if (is_missing_name(a->name.view(), missing)) {
        // Holds a sum of gene copies until settle_locus divides it by the sample size.
        c.missingFraction[l] += h.count;
        continue;
      }
      // One reference is enough: if two names at the locus differ, at least one of them differs
      // from the first.
      if (!reference)
        reference = a;
      else if (a->name.view() != reference->name.view())
        c.polymorphic[l] = 1;
    }
    settle_locus(c, static_cast<std::size_t>(l), sampleSize, missingLevel);
  }
  return c;
}

// Call once per locus: it divides the missing copies in place and adds to the running totals. It
// only ever clears usable, which must therefore start at 1. With 3 missing copies of 20 the share
// is 0.15, usable at a level of 0.15 but not at 0.1.
void settle_locus(LocusCensus& c, std::size_t l, double sampleSize, double missingLevel) {
  if (sampleSize != 0) c.missingFraction[l] /= sampleSize;
  if (c.missingFraction[l] <= missingLevel) {
    ++c.numUsable;
    if (c.polymorphic[l]) ++c.numPolymorphic;
  } else {
    c.usable[l] = 0;
  }
}

std::vector<int> genotype_polymorphic_loci(std::span<const GenotypeNames> genotypes, int numLoci, char missing) {
  std::vector<int> polymorphic(numLoci > 0 ? numLoci : 0, 0);
  // Looser than is_missing_name: any name that begins with the missing character counts as
  // missing, while an empty name counts as an allele.
  auto isMissing = [missing](std::string_view n) { return !n.empty() && n.front() == missing; };
  for (int j = 0; j < numLoci && !genotypes.empty(); ++j) {
    const std::vector<std::string_view>& first = genotypes.front().first;
    std::string_view reference = j < static_cast<int>(first.size()) ? first[j] : std::string_view();
    bool present = j < static_cast<int>(first.size()) && !isMissing(reference);
    for (const GenotypeNames& g : genotypes) {
      for (const std::vector<std::string_view>* side : {&g.first, &g.second}) {
        if (j >= static_cast<int>(side->size())) continue;
        const std::string_view a = (*side)[j];
        if (isMissing(a) || (present && a == reference)) continue;
        if (present) {
          polymorphic[j] = 1;
          // Leaves only the loop over the two sides; the test after it ends the scan of the
          // genotypes.
          break;
        }
        reference = a;
        present = true;
      }
      if (polymorphic[j]) break;
    }
  }
  return polymorphic;
}

int allele_differences(const HaploDef& a, const HaploDef& b, std::span<const int> usable, int numLoci, char missing) {
  int differences = 0;
  for (int l = 0; l < numLoci && l < static_cast<int>(usable.size()); ++l) {
    if (!usable[l] || l >= a.num_loci() || l >= b.num_loci()) continue;
    const TAllele* x = a.haplovect[l];
    const TAllele* y = b.haplovect[l];
    // Alleles are compared by record address, so a shared record is settled without reading names.
    if (!x || !y || x == y) continue;
    if (!is_missing_name(x->name.view(), missing) && !is_missing_name(y->name.view(), missing)) ++differences;
  }
  return differences;
}

double allele_difference_distance(const HaploDef& a, const HaploDef& b, std::span<const int> usable,
                                  int numLoci, char missing) {
  return allele_differences(a, b, usable, numLoci, missing) > 0 ? 1.0 : 0.0;
}

void conventional_distance_row(std::span<const PHaploDef> haplotypes, int i, bool sequenceData,
                               std::span<const int> usable, char missing, RectMat& m) {
  const int numLoci = haplotypes.empty() || !haplotypes.front().def ? 0 : haplotypes.front().def->num_loci();
  for (int j = 0; j < i; ++j) {
    const HaploDef* a = haplotypes[i].def;
    const HaploDef* b = haplotypes[j].def;
    // A haplotype without a definition is at distance 0 from the others, except with sequence
    // data, where definitions are not consulted.
    m(i, j) = sequenceData ? 1.0 : (a && b ? allele_difference_distance(*a, *b, usable, numLoci, missing) : 0.0);
  }
  m(i, i) = 0.0;
}
