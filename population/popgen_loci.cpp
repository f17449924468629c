// PopGenetics members over the loci of a sample: the per-locus allele
// numbers and heterozygosities with their table, and the census of
// polymorphic loci of haplotypes and of genotypes.
#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

#include "config/datatype.h"
#include "core/report.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "stats/locuscensus.h"
#include "stats/locusdiv.h"
#include "population/popgen.h"
#include "stats/record_alleles.h"

namespace {

// Counts every locus of a sample into its per-locus lists, the pooled
// database and the project's per-sample frequencies; `count(l, tally)`
// feeds locus l. Returns one row per locus for the table and the summaries.
template <class Count>
std::vector<LocusRow> count_loci(PopGenetics& p, bool genotypeForm, bool sizes, Count count) {
  const int L = p.numLoci != 0 ? p.numLoci : p.num_loci();
  p.locusGeneCopies.Reallocate(L);
  p.locusNumAlleles.Reallocate(L);
  p.locusObsHet.Reallocate(L);
  p.locusExpHet.Reallocate(L);
  if (ProfileSettings::DataType == MICROSAT) {
    p.locusMinSize.Reallocate(L);
    p.locusMaxSize.Reallocate(L);
    p.locusMeanSize.Reallocate(L);
    p.locusSizeRange.Reallocate(L);
    p.locusGarzaWilliamson.Reallocate(L);
  }
  // The first sample of a pass makes the pooled loci; the others add to them.
  if (PopGenetics::globalAllelicDB.num_loci() == 0) PopGenetics::globalAllelicDB.resize(L);

  std::vector<LocusRow> rows;
  rows.reserve(static_cast<std::size_t>(std::max(L, 0)));
  LocusAlleleTally tally;
  for (int l = 0; l < L; ++l) {
    tally.clear();
    count(l, tally);
    store_sample_frequencies(tally, p.sampleIndex);
    LocusRow r;
    r.geneCopies = tally.gene_copies();
    r.numAlleles = tally.num_alleles();
    r.obsHet = genotypeForm ? tally.observed_heterozygosity() : 0.0;
    r.expHet = tally.expected_heterozygosity();
    r.polymorphic = l < static_cast<int>(p.polymorphicLoci.size()) && p.polymorphicLoci[static_cast<std::size_t>(l)] != 0;
    p.locusNumAlleles.Add(r.numAlleles);
    p.locusGeneCopies.Add(static_cast<int>(std::min<long long>(r.geneCopies, INT_MAX)));
    if (genotypeForm) p.locusObsHet.Add(r.obsHet);
    p.locusExpHet.Add(r.expHet);
    if (sizes) {
      r.sizes = allele_size_stats(tally);
      p.locusMinSize.Add(r.sizes.minSize);
      p.locusMaxSize.Add(r.sizes.maxSize);
      p.locusMeanSize.Add(r.sizes.meanSize);
      p.locusSizeRange.Add(r.sizes.range);
      p.locusGarzaWilliamson.Add(r.sizes.garzaWilliamson);
    }
    rows.push_back(r);
  }
  return rows;
}

void store_locus_summary(PopGenetics& p, const LocusSummary& s) {
  p.meanGeneCopies = s.geneCopies.mean;
  p.sdGeneCopies = s.geneCopies.sd;
  p.meanNumAlleles = s.numAlleles.mean;
  p.sdNumAlleles = s.numAlleles.sd;
  p.meanExpHet = s.expHet.mean;
  p.sdExpHet = s.expHet.sd;
  if (ProfileSettings::DataType != MICROSAT) return;
  p.meanSizeRange = s.sizeRange.mean;
  p.sdSizeRange = s.sizeRange.sd;
  p.meanGarzaWilliamson = s.garzaWilliamson.mean;
  p.sdGarzaWilliamson = s.garzaWilliamson.sd;
}

}  // namespace

void PopGenetics::OutputAllelelNumberAndHetPerLocusHapl(std::ostream& os, const settings& /*options*/,
                                                        bool /*sizes1*/, bool /*sizes2*/, bool /*print*/) {
  const TDataType type = ProfileSettings::DataType;
  if (type == FREQUENCY) return;
  const bool microsat = type == MICROSAT;
  const char missing = profile.MissingData;
  const bool dna = type == DNA;
  LocusAllelePool met(missing, dna);
  // The definitions and copies gathered once, not looked up at every locus.
  std::vector<std::pair<const HaploDef*, int>> entries;
  entries.reserve(static_cast<std::size_t>(haplotypes.count()));
  for (long i = 0; i < haplotypes.count(); ++i) entries.emplace_back(haplotypes[i]->def, haplotypes[i]->count);
  const std::vector<LocusRow> rows = count_loci(*this, false, microsat, [&](int l, LocusAlleleTally& tally) {
    met.clear();
    for (const auto& [def, copies] : entries)
      if (TAllele* a = allele_at(def, l)) met.add(a, copies);
    met.pool(globalAllelicDB, l);
    met.tally(tally);
  });
  write_locus_table(os, rows, false, microsat);
  store_locus_summary(*this, stored_locus_summary(rows, false, dna, microsat));
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusDipl(TPhenDB& /*genotypes*/, std::ostream& os,
                                                        const settings& /*options*/, bool sizes1, bool sizes2,
                                                        bool print) {
  const TDataType type = ProfileSettings::DataType;
  if (type == FREQUENCY) return;
  const bool sizes = type == MICROSAT && (sizes1 || sizes2);
  const char missing = profile.MissingData;
  const bool dna = type == DNA;
  // The sample's own genotypes are counted (the callers pass them).
  LocusAllelePool met(missing, dna);
  const std::vector<LocusRow> rows = count_loci(*this, true, sizes, [&](int l, LocusAlleleTally& tally) {
    met.clear();
    for (long g = 0; g < phenotypes.items.count(); ++g) {
      const TPhenotype& genotype = *phenotypes.items[g];
      const int w = static_cast<int>(genotype.count);
      TAllele* a1 = allele_at(genotype, 0, l);
      TAllele* a2 = allele_at(genotype, 1, l);
      const bool usable1 = a1 && met.add(a1, w);
      const bool usable2 = a2 && met.add(a2, w);
      tally.add_genotype(a1, usable1, a2, usable2, w);
    }
    met.pool(globalAllelicDB, l);
  });
  if (print) write_locus_table(os, rows, true, sizes);
  store_locus_summary(*this, stored_locus_summary(rows, true, dna, sizes));
}

int PopGenetics::compare_haplotypes() {
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopGenetics::compare_haplotypes()"), 108);
    return 0;
  }
  LocusCensus c = haplotype_locus_census(haplotype_entries(), profile.MissingData, sampleSize, missingLevel);
  usableSites = std::move(c.usable);
  polymorphicLoci = std::move(c.polymorphic);
  missingFraction = std::move(c.missingFraction);
  numUsableSites = c.numUsable;
  numPolymorphicSites = c.numPolymorphic;
  return 1;
}

int PopGenetics::compare_phenotypes() {
  const int L = alleleDB ? alleleDB->num_loci() : 0;
  std::vector<GenotypeNames> names;
  names.reserve(static_cast<std::size_t>(phenotypes.items.count()));
  for (long g = 0; g < phenotypes.items.count(); ++g) {
    const TPhenotype& genotype = *phenotypes.items[g];
    GenotypeNames n;
    for (int l = 0; l < L; ++l) {
      const TAllele* a1 = allele_at(genotype, 0, l);
      const TAllele* a2 = allele_at(genotype, 1, l);
      // A genotype lacking a locus shows nothing from there on.
      if (a1 && n.first.size() == static_cast<std::size_t>(l)) n.first.push_back(a1->name.view());
      if (a2 && n.second.size() == static_cast<std::size_t>(l)) n.second.push_back(a2->name.view());
    }
    names.push_back(std::move(n));
  }
  polymorphicLoci = genotype_polymorphic_loci(names, L, profile.MissingData);
  numPolymorphicSites = static_cast<int>(std::count(polymorphicLoci.begin(), polymorphicLoci.end(), 1));
  return 1;
}
