// Small building blocks of the phase tests: haplotypes and genotype records
// over alleles of a test allele database.
#pragma once

#include <vector>

#include "input/alldb.h"
#include "phase/pheno.h"

namespace phasetest {

// A haplotype of the given alleles and frequency, separator ' '.
inline TPopHaplotype hap(const std::vector<TAllele*>& alleles, double freq = 0.0) {
  TPopHaplotype h(' ');
  for (TAllele* a : alleles) h.alleles.Add(a);
  h.freq = freq;
  return h;
}

// A new record with the two given chromosomes, for a database to own.
inline TPhenotype* new_record(const std::vector<TAllele*>& first, const std::vector<TAllele*>& second,
                              double count = 1.0, const char* name = "ind") {
  auto* p = new TPhenotype(my_string(name), count);
  p->set_pseudo_hapl(hap(first), 0);
  p->set_pseudo_hapl(hap(second), 1);
  return p;
}

// Alleles a, b (locus 0) and c, d (locus 1).
struct ABCD {
  TAlleleDB db;
  ABCD() {
    for (const char* n : {"a", "b"}) db.InsertAllPos(0, my_string(n), 1.0);
    for (const char* n : {"c", "d"}) db.InsertAllPos(1, my_string(n), 1.0);
  }
  TAllele* a() { return db(0, 0); }
  TAllele* b() { return db(0, 1); }
  TAllele* c() { return db(1, 0); }
  TAllele* d() { return db(1, 1); }
};

}  // namespace phasetest
