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

}  // namespace
