#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/numerics_support.h"
#include "input/alldb.h"
#include "phase/pheno.h"
#include "phase_fixtures.h"

namespace {

// Alleles a, b (locus 0) and c, d, e (locus 1).
struct LikelihoodAlleles {
  TAlleleDB db;
  LikelihoodAlleles() {
    for (const char* n : {"a", "b"}) db.InsertAllPos(0, my_string(n), 1.0);
    for (const char* n : {"c", "d", "e"}) db.InsertAllPos(1, my_string(n), 1.0);
  }
  TAllele* a() { return db(0, 0); }
  TAllele* b() { return db(0, 1); }
  TAllele* c() { return db(1, 0); }
  TAllele* d() { return db(1, 1); }
  TAllele* e() { return db(1, 2); }
};

using phasetest::hap;

TPhenotype* likelihood_record(const std::vector<TAllele*>& first, const std::vector<TAllele*>& second, double count = 1.0) {
  return phasetest::new_record(first, second, count);
}

TEST(Likelihood, LogLikelihoodAndItsSentinel) {
  TPhenDB db;
  EXPECT_EQ(db.calc_ln_likelihood(), 0.0);
  for (double n : {2.0, 3.0}) {
    auto* p = new TPhenotype(my_string("x"), n);
    p->probability = 0.5;
    db.items.Add(p);
  }
  EXPECT_NEAR(db.calc_ln_likelihood(), 5 * std::log(0.5), 1e-12);
  EXPECT_NEAR(db.lastLnLikelihood, 5 * std::log(0.5), 1e-12);
  db.items.Add(new TPhenotype(my_string("y"), 1.0));  // probability 0
  EXPECT_EQ(db.calc_ln_likelihood(), -3.4028234663852886e38);
  EXPECT_EQ(db.lastLnLikelihood, -3.4028234663852886e38);
  // ln(6! / (2! 3! 1!)) = ln 60 over the integer counts.
  EXPECT_NEAR(db.calc_ln_multinom(), std::log(60.0), 1e-12);
}

TEST(Likelihood, LinkageEquilibrium) {
  LikelihoodAlleles x;
  x.a()->count = 0.3;
  x.b()->count = 0.7;
  x.c()->count = 0.5;
  TPhenDB db;
  db.items.Add(likelihood_record({x.a(), x.c()}, {x.b(), x.c()}, 2.0));
  // 0.3 x 0.7 x 2 x 0.5 x 0.5
  EXPECT_NEAR(db.items[0]->link_equil_pheno_prob(), 0.105, 1e-12);
  EXPECT_NEAR(db.link_equil_ln_likelihood(), 2 * std::log(0.105), 1e-12);
  // An unselected allele leaves its locus out, with a warning.
  x.a()->selected = 0;
  {
    numtest::RecordedReports reports;
    EXPECT_NEAR(db.items[0]->link_equil_pheno_prob(), 2 * 0.25, 1e-12);
    EXPECT_TRUE(reports.only(WARNING, "TPhenotype::link_equil_pheno_prob()", 115));
  }
  x.a()->selected = 1;
  x.c()->count = 0.0;
  EXPECT_EQ(db.link_equil_ln_likelihood(), -3.4028234663852886e38);
}

TEST(Likelihood, DegreesOfFreedom) {
  LikelihoodAlleles x;
  TPhenDB db;
  EXPECT_EQ(db.get_num_of_deg_freed(), 1);  // (0 - 1)(0 - 1)
  db.items.Add(likelihood_record({x.a(), x.c()}, {x.b(), x.d()}));
  db.items.Add(likelihood_record({x.a(), x.e()}, {x.a(), x.c()}));
  EXPECT_EQ(db.get_num_of_deg_freed(), 2);  // loci of 2 and 3 alleles
  db.items.Add(likelihood_record({x.a()}, {x.b()}));
  EXPECT_EQ(db.get_num_of_deg_freed(), 1);
}

TEST(Likelihood, GenotypeProbabilitiesAndGeneCounting) {
  LikelihoodAlleles x;
  TPopHaploDB set;
  TPopHaplotype* h1 = set.insert(hap({x.a(), x.c()}), 0.1);
  TPopHaplotype* h2 = set.insert(hap({x.b(), x.d()}), 0.2);
  TPopHaplotype* h3 = set.insert(hap({x.a(), x.d()}), 0.3);
  TPopHaplotype* h4 = set.insert(hap({x.b(), x.c()}), 0.4);
  TPhenDB db;
  TPhenotype* p = likelihood_record({x.a(), x.c()}, {x.b(), x.d()}, 2.0);
  db.items.Add(p);
  p->genotypes.Add(new TGenotype{h1, h2, 0, 0});
  p->genotypes.Add(new TGenotype{h3, h4, 0, 0});
  db.update_genotypes();
  EXPECT_NEAR(p->genotypes[0]->probability, 0.04, 1e-12);
  EXPECT_NEAR(p->genotypes[1]->probability, 0.24, 1e-12);
  EXPECT_NEAR(p->probability, 0.28, 1e-12);
  EXPECT_NEAR(p->genotypes[0]->relativeProbability, 1.0 / 7, 1e-12);
  EXPECT_NEAR(p->genotypes[1]->relativeProbability, 6.0 / 7, 1e-12);

  // Gene counting: 2 x 1/7 to h1 and h2, 2 x 6/7 to h3 and h4.
  db.update_hapl_freq(set);
  EXPECT_NEAR(h1->freq, 2.0 / 7, 1e-12);
  EXPECT_NEAR(h4->freq, 12.0 / 7, 1e-12);
  p->update_hapl_freq_in_genotypes();
  EXPECT_NEAR(h2->freq, 4.0 / 7, 1e-12);

  // A homozygote counts p squared once, and twice into its haplotype.
  TPhenotype* q = likelihood_record({x.a(), x.c()}, {x.a(), x.c()});
  db.items.Add(q);
  h1->freq = 0.5;
  q->singleHomozygousGenotype = 1;
  q->genotypes.Add(new TGenotype{h1, h1, 0, 0});
  q->update_gen_prob();
  EXPECT_NEAR(q->probability, 0.25, 1e-12);
  EXPECT_EQ(q->genotypes[0]->relativeProbability, 1.0);
  h1->freq = 0;
  q->update_hapl_freq_in_genotypes();
  EXPECT_EQ(h1->freq, 2.0);
}

TEST(Likelihood, HardyWeinbergRatio) {
  TAlleleDB adb;
  for (const char* n : {"a", "b", "?"}) adb.InsertAllPos(0, my_string(n), 1.0);
  TAllele* a = adb(0, 0);
  TAllele* b = adb(0, 1);
  TAllele* miss = adb(0, 2);
  TPhenDB db;
  db.items.Add(likelihood_record({a}, {a}, 30));
  db.items.Add(likelihood_record({a}, {b}, 40));
  db.items.Add(likelihood_record({b}, {b}, 30));
  db.items.Add(likelihood_record({miss}, {a}, 7));  // missing data take no part
  int df = -1;
  // 2[(G1 - N ln N) - (H ln 2 + G2 - 2N ln 2N)] with G1 = 60 ln 30 + 40 ln 40,
  // N = 100, H = 40, G2 = 200 ln 100: 4.0271027.
  EXPECT_NEAR(db.hw_chi_stat(&adb, 0, '?', df), 4.0271027, 1e-6);
  EXPECT_EQ(df, 1);

  TPhenDB mono;
  mono.items.Add(likelihood_record({a}, {a}, 5));
  EXPECT_EQ(mono.hw_chi_stat(&adb, 0, '?', df), 0.0);
  EXPECT_EQ(df, 0);

  numtest::RecordedReports reports;
  TPhenDB two;
  two.items.Add(likelihood_record({a, a}, {b, b}));
  EXPECT_EQ(two.hw_chi_stat(&adb, 0, '?', df), -1000.0);
  EXPECT_TRUE(reports.only(ERROR, "TPhenDB::hw_chi_stat()", 118));
}

TEST(Likelihood, OverlapOfHaplotypeFrequencies) {
  LikelihoodAlleles x;
  // The records' own lists: ac twice, bd once, bc once, over 2 x 2 lists.
  TPhenDB db;
  db.items.Add(likelihood_record({x.a(), x.c()}, {x.b(), x.d()}));
  db.items.Add(likelihood_record({x.a(), x.c()}, {x.b(), x.c()}));
  TPopHaploDB set;
  set.insert(hap({x.a(), x.c()}), 0.4);  // |0.4 - 0.5|
  set.insert(hap({x.b(), x.d()}), 0.25);  // |0.25 - 0.25|
  set.insert(hap({x.a(), x.d()}), 0.35);  // absent from the records: 0.35
  // bc (0.25) is absent from the set. x = 0.1 + 0 + 0.25 + 0.35 = 0.7.
  EXPECT_NEAR(db.compute_IF_coeff(&set), 1 - 0.7 / 2, 1e-12);
  EXPECT_NEAR(db.frequencyOverlap, 0.65, 1e-12);
  // A second comparison with other records: marks left by the first must
  // not hide ac. T = {bd: 1}; x = |0.25 - 1| + 0.4 + 0.35 = 1.5.
  TPhenDB other;
  other.items.Add(likelihood_record({x.b(), x.d()}, {x.b(), x.d()}));
  EXPECT_NEAR(other.compute_IF_coeff(&set), 0.25, 1e-12);
}

}  // namespace
