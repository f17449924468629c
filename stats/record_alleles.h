// The allele records of a haplotype definition and of a genotype, locus by
// locus, as the per-sample statistics read them.
#pragma once

#include <cstddef>

#include "input/hapdef.h"
#include "phase/pheno.h"

// The allele of a definition at locus l; null outside it.
inline TAllele* allele_at(const HaploDef* def, int l) {
  if (!def || l < 0 || l >= def->num_loci()) return nullptr;
  return def->haplovect[l];
}

// The allele at locus l of chromosome c (0 or 1) of a genotype; null outside it.
inline TAllele* allele_at(const TPhenotype& g, int c, int l) {
  const auto& list = g.alleles[static_cast<std::size_t>(c)];
  return list ? list->allele(l) : nullptr;
}
