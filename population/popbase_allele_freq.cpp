// A sample's own allele frequencies, written into the shared allele
// database for the linkage tests of genotypic data.
#include <vector>

#include "config/errors.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "population/popbase.h"

// Tallies each locus's alleles by pointer, from unphased records or from haplotypes, then stores
// every tally divided by the locus total in the allele's count. Loci are handled one after
// another, so a failure at one leaves the earlier loci already rewritten.
bool Population::update_allele_freq() {
  if (!alleleDB) return false;
  const bool records = profile.GenotypicData != 0 && profile.GameticPhase == 0;
  for (int j = 0; j < alleleDB->num_loci(); ++j) {
    std::vector<TAllele*> met;
    std::vector<double> weight;
    auto add = [&met, &weight](TAllele* a, double w) {
      if (!a) return;
      for (std::size_t i = 0; i < met.size(); ++i)
        if (met[i] == a) {
          weight[i] += w;
          return;
        }
      met.push_back(a);
      weight.push_back(w);
    };
    if (records) {
      for (int r = 0; r < phenotypes.count(); ++r) {
        const TPhenotype& p = *phenotypes.items[r];
        // Both lists of a record add its count, so a homozygote weighs double: A/A counted 3 and
        // A/B counted 1 give A 7 and B 1, stored as 0.875 and 0.125.
        for (const auto& list : p.alleles)
          if (list && j < list->num_loci()) add(list->allele(j), p.count);
      }
    } else {
      for (long h = 0; h < haplotypes.count(); ++h) {
        const PHaploDef* e = haplotypes[h];
        if (e && e->def && j < e->def->num_loci()) add(e->def->haplovect[j], e->count);
      }
    }
    double total = 0.0;
    for (double w : weight) total += w;
    if (met.empty() || !(total > 0.0)) {
      report(ERROR, my_string("Population::update_allele_freq()"), 158);
      return false;
    }
    for (std::size_t i = 0; i < met.size(); ++i) met[i]->count = weight[i] / total;
  }
  return true;
}
