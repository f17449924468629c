#include "stats/locusdiv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "input/alldb.h"

namespace {

TAllele allele(const char* name) { return TAllele(my_string(name), 0, 0); }

TEST(UsableAlleles, MissingDataAndAmbiguityCodes) {
  EXPECT_FALSE(is_usable_allele("?", '?', false));
  EXPECT_FALSE(is_usable_allele("N", '?', true));
  EXPECT_FALSE(is_usable_allele("Rx", '?', true));
  EXPECT_TRUE(is_usable_allele("N", '?', false));
  EXPECT_TRUE(is_usable_allele("-", '?', true));
  EXPECT_TRUE(is_usable_allele("A", '?', true));
}

TEST(LocusTally, HaplotypeForm) {
  TAllele a = allele("a"), b = allele("b");
  LocusAlleleTally t;
  t.add(&a, 3);
  t.add(&b, 1);
  t.add(&a, 2);  // the same record again
  EXPECT_EQ(t.num_alleles(), 2);
  EXPECT_EQ(t.gene_copies(), 6);
  EXPECT_EQ(t.copies(), (std::vector<double>{5, 1}));
  EXPECT_DOUBLE_EQ(t.frequency(0), 5.0 / 6.0);
  // Nei (1987): (1 - (25 + 1) / 36) 6 / 5.
  EXPECT_DOUBLE_EQ(t.expected_heterozygosity(), (1 - 26.0 / 36.0) * 6.0 / 5.0);
  // Two records of the same name are two alleles.
  TAllele a2 = allele("a");
  t.add(&a2, 1);
  EXPECT_EQ(t.num_alleles(), 3);
}

TEST(LocusTally, GenotypeForm) {
  TAllele a = allele("a"), b = allele("b"), missing = allele("?");
  LocusAlleleTally t;
  t.add_genotype(&a, true, &a, true, 2);
  t.add_genotype(&a, true, &b, true, 1);
  t.add_genotype(&b, true, &missing, false, 1);  // one copy, not typed
  EXPECT_EQ(t.gene_copies(), 7);
  EXPECT_EQ(t.copies(), (std::vector<double>{5, 2}));
  EXPECT_DOUBLE_EQ(t.observed_heterozygosity(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(t.expected_heterozygosity(), (1 - 29.0 / 49.0) * 7.0 / 6.0);
}

// Gene copies summed past the int range.
TEST(LocusTally, CopiesBeyondTheIntRange) {
  TAllele a = allele("a"), b = allele("b");
  LocusAlleleTally t;
  t.add(&a, 2000000000);
  t.add(&b, 2000000000);
  EXPECT_EQ(t.gene_copies(), 4000000000LL);
  EXPECT_DOUBLE_EQ(t.frequency(0), 0.5);
  // (1 - 1/2) n / (n - 1), n = 4e9.
  EXPECT_NEAR(t.expected_heterozygosity(), 0.5 * 4e9 / (4e9 - 1), 1e-12);
  LocusAlleleTally g;
  g.add_genotype(&a, true, &b, true, 2000000000);
  EXPECT_EQ(g.gene_copies(), 4000000000LL);
  EXPECT_DOUBLE_EQ(g.observed_heterozygosity(), 1.0);
}

TEST(LocusTally, FewGeneCopies) {
  TAllele a = allele("a");
  LocusAlleleTally one;
  one.add(&a, 1);
  EXPECT_EQ(one.expected_heterozygosity(), 0.0);
  const LocusAlleleTally none;
  EXPECT_EQ(none.gene_copies(), 0);
  EXPECT_EQ(none.expected_heterozygosity(), 0.0);
  EXPECT_EQ(none.observed_heterozygosity(), 0.0);
  const AlleleSizeStats s = allele_size_stats(none);
  EXPECT_EQ(s.minSize, INT_MAX);
  EXPECT_EQ(s.maxSize, -INT_MAX);
  EXPECT_EQ(s.range, 0);
  EXPECT_EQ(s.garzaWilliamson, 0.0);
}

TEST(AlleleSizes, RangeMeanAndGarzaWilliamson) {
  EXPECT_EQ(allele_size("152"), 152);
  EXPECT_EQ(allele_size("12.6"), 13);
  EXPECT_EQ(allele_size("-3.7"), -3);
  EXPECT_EQ(allele_size("abc"), 0);
  EXPECT_EQ(allele_size("1e300"), 0);
  TAllele a = allele("152"), b = allele("156"), c = allele("150");
  LocusAlleleTally t;
  t.add(&a, 2);
  t.add(&b, 1);
  t.add(&c, 1);
  const AlleleSizeStats s = allele_size_stats(t);
  EXPECT_EQ(s.minSize, 150);
  EXPECT_EQ(s.maxSize, 156);
  EXPECT_EQ(s.range, 6);
  EXPECT_DOUBLE_EQ(s.meanSize, 152 * 0.5 + 156 * 0.25 + 150 * 0.25);
  EXPECT_DOUBLE_EQ(s.garzaWilliamson, 3.0 / 7.0);
}

TEST(MeanAndSd, VarianceWithFactor) {
  EXPECT_EQ(mean_and_sd(std::vector<double>{}).mean, 0.0);
  const MeanSd one = mean_and_sd(std::vector<double>{5});
  EXPECT_EQ(one.mean, 5.0);
  EXPECT_EQ(one.sd, 0.0);  // m = 1: no division by m - 1
  const MeanSd three = mean_and_sd(std::vector<double>{1, 2, 3});
  EXPECT_DOUBLE_EQ(three.mean, 2.0);
  EXPECT_DOUBLE_EQ(three.sd, 1.0);
  EXPECT_EQ(mean_and_sd(std::vector<double>{2, 2}).sd, 0.0);
}

LocusRow row(int n, int k, double he, bool poly, int range = 0) {
  LocusRow r;
  r.geneCopies = n;
  r.numAlleles = k;
  r.expHet = he;
  r.polymorphic = poly;
  r.sizes.range = range;
  r.sizes.garzaWilliamson = k / (range + 1.0);
  return r;
}

TEST(LocusSummaries, StoredMeansByCase) {
  const std::vector<LocusRow> three{row(10, 3, 0.6, true, 4), row(8, 1, 0.0, false), row(6, 2, 0.4, true, 2)};
  // Over all loci: n 10, 8, 6; k 3, 1, 2; He 0.6, 0, 0.4.
  const LocusSummary s = stored_locus_summary(three, false, false, true);
  EXPECT_DOUBLE_EQ(s.geneCopies.mean, 8.0);
  EXPECT_DOUBLE_EQ(s.geneCopies.sd, 2.0);
  EXPECT_DOUBLE_EQ(s.numAlleles.mean, 2.0);
  EXPECT_DOUBLE_EQ(s.numAlleles.sd, 1.0);
  EXPECT_DOUBLE_EQ(s.expHet.mean, 1.0 / 3.0);
  EXPECT_NEAR(s.expHet.sd, std::sqrt(0.14 / 1.5), 1e-12);
  // Sizes over the polymorphic loci: ranges 4 and 2, statistics 3/5 and 2/3.
  EXPECT_DOUBLE_EQ(s.sizeRange.mean, 3.0);
  EXPECT_NEAR(s.sizeRange.sd, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(s.garzaWilliamson.mean, (0.6 + 2.0 / 3.0) / 2, 1e-15);
  // Genotypes of DNA data: He and k over the polymorphic loci, as printed.
  const LocusSummary g = stored_locus_summary(three, true, true, false);
  EXPECT_DOUBLE_EQ(g.expHet.mean, 0.5);
  EXPECT_NEAR(g.expHet.sd, std::sqrt(0.02), 1e-12);
  EXPECT_DOUBLE_EQ(g.numAlleles.mean, 2.5);
  EXPECT_EQ(g.sizeRange.mean, 0.0);  // sizes not computed

  // One locus: its own values when polymorphic, else zeros and its k.
  const LocusSummary onePoly =
      stored_locus_summary(std::vector<LocusRow>{row(10, 3, 0.6, true, 4)}, false, false, true);
  EXPECT_EQ(onePoly.expHet.mean, 0.6);
  EXPECT_EQ(onePoly.geneCopies.mean, 10.0);
  EXPECT_EQ(onePoly.numAlleles.mean, 3.0);
  EXPECT_EQ(onePoly.sizeRange.mean, 4.0);
  EXPECT_EQ(onePoly.expHet.sd, 0.0);
  const LocusSummary oneMono =
      stored_locus_summary(std::vector<LocusRow>{row(8, 1, 0.0, false)}, false, false, true);
  EXPECT_EQ(oneMono.expHet.mean, 0.0);
  EXPECT_EQ(oneMono.geneCopies.mean, 0.0);
  EXPECT_EQ(oneMono.numAlleles.mean, 1.0);
  // No polymorphic locus among several: k of the first locus.
  const LocusSummary none =
      stored_locus_summary(std::vector<LocusRow>{row(8, 3, 0.0, false), row(8, 1, 0.0, false)}, false, false, false);
  EXPECT_EQ(none.numAlleles.mean, 3.0);
  EXPECT_EQ(none.geneCopies.mean, 0.0);
  EXPECT_EQ(none.geneCopies.sd, 0.0);
}

TEST(LocusTable, HaplotypeForm) {
  const std::vector<LocusRow> rows{row(4, 2, 2.0 / 3.0, true), row(4, 1, 0.0, false)};
  std::ostringstream os;
  write_locus_table(os, rows, false, false);
  const std::string rule(49, '-');
  const std::string expected = "\n\nResults are only shown for polymorphic loci\n" + rule + "\n" +
                               "           Num.\n           gene     Num.        Exp.\n" +
                               "Locus#    copies   alleles       Het\n" + rule + "\n" +
                               "     1         4         2   0.66667\n" + rule + "\n" +
                               "  Mean     4.000     2.000   0.66667\n" +
                               "  s.d.     0.000     0.000   0.00000\n" + "\n" + rule + "\n" + "\n";
  EXPECT_EQ(os.str(), expected);
}

TEST(LocusTable, GenotypeFormWithSizes) {
  LocusRow r = row(4, 2, 0.5, true, 3);
  r.obsHet = 0.25;
  std::ostringstream os;
  write_locus_table(os, std::vector<LocusRow>{r}, true, true);
  const std::string rule(69, '-');
  const std::string expected =
      "\n\nResults are only shown for polymorphic loci\n" + rule + "\n" +
      "           Num.\n           gene     Num.        Obs.      Exp.   Allelic        G-W\n" +
      "Locus#    copies   alleles      Het.       Het     range       stat.\n" + rule + "\n" +
      "     1         4         2   0.25000   0.50000         3     0.50000\n" + rule + "\n" +
      "\n";  // one locus: no mean rows
  EXPECT_EQ(os.str(), expected);
}

}  // namespace

namespace {

// Names and counts of the alleles of locus l, in database order.
std::vector<std::pair<std::string, double>> pooled_alleles(const TAlleleDB& db, int l) {
  std::vector<std::pair<std::string, double>> v;
  const TLocus* locus = db.locus_at(l);
  for (int i = 0; i < locus->num_alleles(); ++i) v.emplace_back(locus->alleles[i]->name.str(), locus->alleles[i]->count);
  return v;
}

TEST(LocusAllelePool, PoolsAndTalliesEachAlleleOnce) {
  // Haplotypes in the order met: C x2, N x1 (ambiguity), A x3, C x1, ? x2, N x1.
  TAllele c = allele("C"), n = allele("N"), a = allele("A"), q = allele("?");
  LocusAllelePool met('?', true);
  EXPECT_TRUE(met.add(&c, 2));
  EXPECT_FALSE(met.add(&n, 1));
  EXPECT_TRUE(met.add(&a, 3));
  EXPECT_TRUE(met.add(&c, 1));
  EXPECT_FALSE(met.add(&q, 2));
  EXPECT_FALSE(met.add(&n, 1));

  TAlleleDB db;
  db.InsertAllPos(0, my_string("A"), 4.0);  // from an earlier sample
  met.pool(db, 0);
  // New alleles follow in the order met; alleles that are not usable exist with no copies.
  const std::vector<std::pair<std::string, double>> expected{{"A", 7.0}, {"C", 3.0}, {"N", 0.0}, {"?", 0.0}};
  EXPECT_EQ(pooled_alleles(db, 0), expected);

  LocusAlleleTally t;
  met.tally(t);
  EXPECT_EQ(t.alleles(), (std::vector<TAllele*>{&c, &a}));
  EXPECT_EQ(t.copies(), (std::vector<double>{3, 3}));
  EXPECT_EQ(t.gene_copies(), 6);
}

TEST(LocusAllelePool, NextLocusIsAddedAndAFartherOneRefused) {
  TAllele g = allele("G");
  LocusAllelePool met('?', true);
  met.add(&g, 2);
  met.add(&g, 5);
  TAlleleDB db;
  met.pool(db, 0);
  ASSERT_EQ(db.num_loci(), 1);
  EXPECT_EQ(pooled_alleles(db, 0), (std::vector<std::pair<std::string, double>>{{"G", 7.0}}));
  met.pool(db, 3);  // no locus 1 or 2 yet: nothing enters
  EXPECT_EQ(db.num_loci(), 1);
}

TEST(LocusAllelePool, OneAlleleCountedAsThePoolCountsIt) {
  // A locus where 4 haplotypes carry 9 copies of one allele: counted
  // directly, as through the pool and the tally; an ambiguity code pools
  // with no copies and gives an empty row.
  TAllele t = allele("T"), n = allele("N");
  t.popFreq.assign(2, -1.0);
  TAlleleDB db;
  db.InsertAllPos(0, my_string("T"), 1.0);  // from an earlier sample
  LocusRow r;
  count_one_allele(db, 0, t, 9, 4, 1, '?', true, r);
  EXPECT_EQ(pooled_alleles(db, 0), (std::vector<std::pair<std::string, double>>{{"T", 10.0}}));
  EXPECT_EQ(r.geneCopies, 9);
  EXPECT_EQ(r.numAlleles, 1);
  EXPECT_EQ(r.expHet, 0.0);
  EXPECT_EQ(t.popFreq, (TAllele::FrequencyList{-1.0, 1.0}));

  LocusRow none;
  count_one_allele(db, 1, n, 3, 2, 1, '?', true, none);
  EXPECT_EQ(pooled_alleles(db, 1), (std::vector<std::pair<std::string, double>>{{"N", 0.0}}));
  EXPECT_EQ(none.geneCopies, 0);
  EXPECT_EQ(none.numAlleles, 0);
  EXPECT_EQ(none.expHet, 0.0);
  LocusRow refused;
  count_one_allele(db, 5, t, 9, 4, 1, '?', true, refused);  // beyond the next locus: refused
  EXPECT_EQ(db.num_loci(), 2);
}

}  // namespace
