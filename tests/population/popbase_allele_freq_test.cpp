/*
 * Checks how update_allele_freq turns the haplotype or genotype counts of a sample into allele
 * frequencies, written as the counts of the alleles in the database the sample points to. A sample
 * without data makes the call fail and leaves the database as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/numerics_support.h"
#include "pop_support.h"

namespace {

TEST(SampleAlleleFrequencies, FromHaplotypesAndFromGenotypes) {
  vs_test::SampleOf<PopGenetics> sample({{"AC", 3}, {"BC", 1}});
  sample.p.alleleDB = &sample.data.db;
  TAlleleDB& db = sample.data.db;
  double one = 1.0;
  db.InsertAllPos(0, my_string("Z"), one);  // in the database, not in the sample
  db(0, my_string("Z"))->count = 0.7;
  // Three copies of AC and one of BC make A 3/4 and B 1/4. Z, which no haplotype holds, keeps its
  // 0.7 instead of dropping to 0.
  ASSERT_TRUE(sample.p.update_allele_freq());
  EXPECT_DOUBLE_EQ(db(0, my_string("A"))->count, 0.75);
  EXPECT_DOUBLE_EQ(db(0, my_string("B"))->count, 0.25);
  EXPECT_DOUBLE_EQ(db(1, my_string("C"))->count, 1.0);
  EXPECT_DOUBLE_EQ(db(0, my_string("Z"))->count, 0.7);

  // Unphased genotypes: a homozygote of count 3 weighs 6, a heterozygote of count 2 gives 2 to each.
  TAlleleDB locus;
  for (const char* n : {"A", "B"}) locus.InsertAllPos(0, my_string(n), 1.0);
  PopGenetics g;
  g.alleleDB = &locus;
  g.profile.GenotypicData = 1;
  g.profile.GameticPhase = 0;
  for (const auto& [a, b, n] : {std::tuple{"A", "A", 3.0}, std::tuple{"A", "B", 2.0}}) {
    auto* r = new TPhenotype(my_string("r"), n);
    for (int c = 0; c < 2; ++c) {
      TPopHaplotype h(' ');
      h.alleles.Add(locus(0, my_string(c == 0 ? a : b)));
      r->set_pseudo_hapl(h, c);
    }
    g.phenotypes.items.Add(r);
  }
  // A gets 6 + 2 = 8 of the 10 gene copies, B the other 2; the starting counts of 1.0 are
  // replaced, not added to.
  ASSERT_TRUE(g.update_allele_freq());
  EXPECT_DOUBLE_EQ(locus(0, my_string("A"))->count, 0.8);
  EXPECT_DOUBLE_EQ(locus(0, my_string("B"))->count, 0.2);
}

TEST(SampleAlleleFrequencies, ASampleWithoutDataFails) {
  vs_test::SampleOf<PopGenetics> donor({{"AC", 1}});
  PopGenetics empty;
  empty.alleleDB = &donor.data.db;
  donor.data.db(0, my_string("A"))->count = 0.4;
  numtest::RecordedReports reports;
  EXPECT_FALSE(empty.update_allele_freq());
  EXPECT_TRUE(reports.only(ERROR, "Population::update_allele_freq()", 158));
  EXPECT_EQ(donor.data.db(0, my_string("A"))->count, 0.4);
}

}  // namespace
