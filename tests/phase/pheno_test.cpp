/*
 * Checks how a phenotype record and its database compare, copy, clear, print and count, without
 * running any estimation. Records are built from two chromosomes whose entries point at alleles
 * held by an ABCD fixture, so the fixture is declared first and outlives them. Ownership runs
 * through the tests: alleles and population haplotypes are borrowed, while genotype records and
 * chromosome lists are duplicated with the phenotype.
 */
#include "phase/pheno.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/alldb.h"
#include "phase_fixtures.h"

namespace {

using Alleles = phasetest::ABCD;
using phasetest::hap;

// A record with the two given chromosomes.
TPhenotype pheno_record(std::vector<TAllele*> first, std::vector<TAllele*> second, double count = 1.0) {
  std::unique_ptr<TPhenotype> p(phasetest::new_record(first, second, count));
  // The return value is copied before the unique_ptr deletes the original, so the result relies on
  // the copy constructor giving it chromosome lists of its own.
  return *p;
}

TEST(Phenotype, Defaults) {
  TPhenotype p;
  EXPECT_EQ(p.name, "UNKNOWN");
  EXPECT_EQ(p.count, 0.0);
  EXPECT_EQ(p.numGenotypes, 0);
  EXPECT_EQ(p.alleles[0], nullptr);
  EXPECT_EQ(p.num_loci(), 0);
  TPhenotype q(my_string("x"), 2.5);
  EXPECT_EQ(q.name, "x");
  EXPECT_EQ(q.count, 2.5);
  EXPECT_TRUE(q.content[0].is_null());
}

TEST(Phenotype, EqualityTakesEachLocusAsAnUnorderedPair) {
  Alleles x;
  TPhenotype p = pheno_record({x.a(), x.c()}, {x.b(), x.d()});
  EXPECT_TRUE(p == pheno_record({x.b(), x.c()}, {x.a(), x.d()}));  // b/a, c/d
  EXPECT_TRUE(p == pheno_record({x.a(), x.d()}, {x.b(), x.c()}));  // a/b, d/c
  EXPECT_FALSE(p == pheno_record({x.a(), x.c()}, {x.a(), x.d()}));
  // Without allele lists only the counts are compared.
  TPhenotype u(my_string("u"), 2.0);
  // The names u and v differ, yet the records are equal: the name takes no part.
  TPhenotype v(my_string("v"), 2.0);
  EXPECT_TRUE(u == v);
  v.count = 3;
  EXPECT_FALSE(u == v);
}

TEST(Phenotype, PseudoHaplotypesAndHeterozygousLoci) {
  Alleles x;
  TPhenotype p = pheno_record({x.a(), x.c()}, {x.b(), x.c()});
  ASSERT_EQ(p.num_loci(), 2);
  EXPECT_EQ(p.alleles[1]->allele(0), x.b());
  EXPECT_FALSE(p.alleles[0]->alleles.ownsElements);
  // Locus 0 is a/b and locus 1 is c/c, giving 1; the call also stores the result in
  // numHeterozygousLoci.
  EXPECT_EQ(p.count_hetero_loci(), 1);
  EXPECT_EQ(p.numHeterozygousLoci, 1);
  TPopHaplotype* before = p.alleles[0].get();
  p.set_pseudo_hapl(hap({x.b(), x.d()}), 2);  // neither chromosome
  EXPECT_EQ(p.alleles[0].get(), before);
  EXPECT_EQ(p.alleles[0]->allele(0), x.a());

  TPopHaplotype h1 = hap({x.a(), x.c()});
  TPopHaplotype h2 = hap({x.b(), x.d()});
  // The number 7 becomes the name and the count starts at 1. Both loci differ between h1 and h2,
  // yet numHeterozygousLoci stays 0, because construction does not run the count.
  TPhenotype q(&h1, &h2, 7);
  EXPECT_EQ(q.name, "7");
  EXPECT_EQ(q.count, 1.0);
  EXPECT_EQ(q.numHeterozygousLoci, 0);
  EXPECT_EQ(q.alleles[1]->allele(1), x.d());
  TPhenotype half(&h1, nullptr, 1);
  EXPECT_EQ(half.alleles[1], nullptr);
}

TEST(Phenotype, CopiesShareHaplotypesButNotGenotypeRecords) {
  Alleles x;
  TPopHaplotype h1 = hap({x.a(), x.c()});
  TPopHaplotype h2 = hap({x.b(), x.d()});
  TPhenotype p = pheno_record({x.a(), x.c()}, {x.b(), x.d()}, 3.0);
  p.content = {my_string("a c"), my_string("b d")};
  p.redundant = 1;
  for (double prob : {0.1, 0.2, 0.3}) {
    // The genotypes point at h1 and h2 on the stack, so deleting a genotype record must leave its
    // haplotypes alone.
    auto* g = new TGenotype;
    g->first = &h1;
    g->second = &h2;
    g->probability = prob;
    p.genotypes.Add(g);
  }
  TPhenotype q;
  q = p;
  ASSERT_EQ(q.genotypes.count(), 3);
  EXPECT_EQ(q.genotypes[2]->first, &h1);
  EXPECT_NE(q.genotypes[2], p.genotypes[2]);
  q.genotypes[2]->probability = 0.9;
  EXPECT_EQ(p.genotypes[2]->probability, 0.3);
  EXPECT_NE(q.alleles[0].get(), p.alleles[0].get());
  EXPECT_TRUE(*q.alleles[0] == *p.alleles[0]);
  EXPECT_EQ(q.content[1], "b d");
  EXPECT_EQ(q.redundant, 1);
  EXPECT_EQ(q.count, 3.0);

  q.delete_pheno();
  EXPECT_TRUE(q.name.is_null());
  EXPECT_TRUE(q.content[0].is_null());
  EXPECT_EQ(q.genotypes.count(), 0);
  ASSERT_NE(q.alleles[0], nullptr);  // the list stays, empty
  EXPECT_EQ(q.alleles[0]->num_loci(), 0);
  EXPECT_EQ(q.count, 3.0);
  EXPECT_EQ(x.a()->name, "a");  // alleles are never deleted
}

TEST(Phenotype, MoreProbableGenotypesOrderFirst) {
  TGenotype likely;
  likely.probability = 0.5;
  TGenotype rare;
  rare.probability = 0.1;
  // The comparison is reversed: the larger probability counts as the smaller element, so an
  // ascending sort puts the likeliest genotype at the front.
  EXPECT_TRUE(likely < rare);
  EXPECT_FALSE(rare < likely);
}

TEST(Phenotype, Printed) {
  Alleles x;
  TPhenotype p = pheno_record({x.a(), x.c()}, {x.b(), x.d()}, 2.0);
  p.name = "ind1";
  std::ostringstream os;
  os << p;
  // The name is right-aligned in 15 columns (11 + 4) and the count in 13 (8 + 5), then a space;
  // the second chromosome is indented by 15 + 13 + 1 = 29 to line up.
  EXPECT_EQ(os.str(), std::string(11, ' ') + "ind1" + std::string(8, ' ') + "2.000 a c \n" + std::string(29, ' ') +
                          "b d \n");
}

TEST(PhenotypeDB, CountsFrequenciesAndCopies) {
  Alleles x;
  TPhenDB db;
  EXPECT_EQ(db.num_loci(), 0);
  EXPECT_EQ(db.nb_individuals(), 0);
  db.items.Add(new TPhenotype(pheno_record({x.a(), x.c()}, {x.b(), x.d()}, 2.6)));
  db.items.Add(new TPhenotype(pheno_record({x.a(), x.c()}, {x.a(), x.c()}, 1.6)));
  EXPECT_EQ(db.num_loci(), 2);
  // Counts are truncated one by one before summing: 2.6 and 1.6 give 2 + 1 = 3, whereas rounding
  // would give 5 and truncating the total 4.2 would give 4.
  EXPECT_EQ(db.nb_individuals(), 3);
  db.convert_freq_to_real();
  EXPECT_DOUBLE_EQ(db.items[0]->relativeFreq, 2.6 / 4.2);
  EXPECT_DOUBLE_EQ(db.items[1]->relativeFreq, 1.6 / 4.2);

  db.lastLnLikelihood = -3;
  db.inbreeding = 0.1;
  db.frequencyOverlap = 0.7;
  db.numCorrectPhase = 2;
  TPhenDB copy(db);
  ASSERT_EQ(copy.count(), 2);
  EXPECT_NE(copy.items[0], db.items[0]);
  EXPECT_TRUE(*copy.items[0] == *db.items[0]);
  EXPECT_EQ(copy.lastLnLikelihood, -3);
  EXPECT_EQ(copy.inbreeding, 0.1);
  EXPECT_EQ(copy.numCorrectPhase, 2);
  EXPECT_EQ(copy.frequencyOverlap, 0.0);  // not copied

  // Counts summing to 0 give frequencies 0, not a division by zero.
  TPhenDB zero;
  zero.items.Add(new TPhenotype(my_string("z"), 0.0));
  zero.convert_freq_to_real();
  EXPECT_EQ(zero.items[0]->relativeFreq, 0.0);
}

}  // namespace
