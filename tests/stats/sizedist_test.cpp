#include "stats/sizedist.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/haplotypes.h"

namespace {

using vs_test::HaplotypeList;

std::vector<LocusSize> sizes_of(HaplotypeList& h, int i, std::vector<int> usable = {1, 1, 1}) {
  return locus_sizes(&h.def(i), usable, 3, '?');
}

TEST(SizeDistance, SquaredDifferencesOrLociOfDifferentSize) {
  HaplotypeList h{{"100;104;?", 1}, {"102;104;110", 1}};
  h.build_alleles(';');
  const std::vector<LocusSize> a = sizes_of(h, 0);
  const std::vector<LocusSize> b = sizes_of(h, 1);
  EXPECT_TRUE(a[2].missing);
  EXPECT_DOUBLE_EQ(b[2].size, 110.0);
  // The missing third locus is skipped: (102 - 100)^2 + 0.
  PairValue d = size_distance(b, a, true);
  EXPECT_TRUE(d.ok());
  EXPECT_DOUBLE_EQ(d.distance, 4.0);
  EXPECT_DOUBLE_EQ(size_distance(b, a, false).distance, 1.0);
  // A locus that is not usable is missing in every haplotype.
  EXPECT_DOUBLE_EQ(size_distance(sizes_of(h, 1, {0, 1, 1}), sizes_of(h, 0, {0, 1, 1}), true).distance, 0.0);
  EXPECT_TRUE(sizes_of(h, 1, {1}).at(1).missing);
}

TEST(SizeDistance, NamesThatAreNoFiniteNumber) {
  // "abc" reads as 0; a size of -99999 is a size like any other, whichever
  // haplotype carries it.
  HaplotypeList h{{"abc;-99999;1", 1}, {"3;1;?", 1}};
  h.build_alleles(';');
  const std::vector<LocusSize> a = sizes_of(h, 0);
  const std::vector<LocusSize> b = sizes_of(h, 1);
  EXPECT_DOUBLE_EQ(size_distance(a, b, true).distance, 9.0 + 100000.0 * 100000.0);
  EXPECT_DOUBLE_EQ(size_distance(b, a, true).distance, 9.0 + 100000.0 * 100000.0);

  for (const char* name : {"inf", "nan", "-inf", "NaN", "1e400"}) {
    HaplotypeList bad{{"1;2;3", 1}, {"1;2;3", 1}, {"?;2;3", 1}};
    bad.def(0).content = (std::string(name) + ";2;3").c_str();
    bad.build_alleles(';');
    const PairValue r = size_distance(sizes_of(bad, 0), sizes_of(bad, 1), true);
    EXPECT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.distance, 0.0) << name;
    // Against a missing allele the name is never read as a size.
    EXPECT_TRUE(size_distance(sizes_of(bad, 0), sizes_of(bad, 2), true).ok()) << name;
  }
}

// The table gives every pair the distance of size_distance, 5 loci (two
// words of codes) with missing alleles, 0 against -0, sizes that differ by
// less than one, and a row with an infinite size whose pairs fail.
TEST(SizeTable, EveryPairAsSizeDistanceGivesIt) {
  HaplotypeList h{{"100;104;?;0;7.5", 1},    {"102;104;110;-0;7.25", 1}, {"?;?;?;?;?", 1},
                  {"100;104;110;0;7.5", 1},  {"101;103;110;3;?", 1},     {"inf;104;110;0;7.5", 1},
                  {"?;104;-110;0.5;7.25", 1}};
  h.build_alleles(';');
  const std::vector<int> usable = {1, 1, 1, 1, 1};
  const SizeTable table(h.list(), usable, 5, '?');
  EXPECT_FALSE(table.finite());
  const std::size_t n = h.list().size();
  for (const bool squared : {false, true})
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        SCOPED_TRACE(testing::Message() << i << " - " << j << (squared ? " squared" : ""));
        const PairValue want = size_distance(locus_sizes(&h.def(static_cast<int>(i)), usable, 5, '?'),
                                             locus_sizes(&h.def(static_cast<int>(j)), usable, 5, '?'), squared);
        const PairValue got = table.distance(i, j, squared);
        EXPECT_EQ(got.ok(), want.ok());
        EXPECT_EQ(got.distance, want.distance);
      }
  // Rows 0 and 1: the sizes differ at loci 1 and 5 (0 and -0 are one size).
  EXPECT_EQ(table.distance(0, 1, false).distance, 2.0);
  EXPECT_EQ(table.distance(0, 1, true).distance, 4.0 + 0.0625);
  EXPECT_FALSE(table.distance(5, 3, false).ok());
}

}  // namespace
