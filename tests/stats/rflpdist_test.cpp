#include "stats/rflpdist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/haplotypes.h"

namespace {

using vs_test::HaplotypeList;

struct CompareCase {
  const char* s1;
  const char* s2;
  std::vector<int> usable;
  bool gapsDiffer;
  int method;
  int sites;
  int differences;
  double distance;
  double variance;
};

TEST(RflpCompare, DifferingSitesOverTheUsableSites) {
  const std::vector<int> all{1, 1, 1, 1};
  const std::vector<CompareCase> cases = {
      // One difference in four sites: p = 1/4.
      {"0101", "0111", all, true, rflp_differences, 4, 1, 1.0, 0.75 * 0.25 * 4},
      {"0101", "0111", all, true, rflp_proportion, 4, 1, 0.25, 0.25 * 0.75 / 4},
      // Codes other than 1 count differences.
      {"0101", "0111", all, true, 5, 4, 1, 1.0, 0.75},
      // A gap against a site state differs only when gaps count.
      {"0111", "01-1", all, true, rflp_differences, 4, 1, 1.0, 0.75},
      {"0111", "01-1", all, false, rflp_differences, 4, 0, 0.0, 0.0},
      // Missing data is compared and never differs.
      {"01?1", "0101", all, true, rflp_differences, 4, 0, 0.0, 0.0},
      // A site outside the usable ones is not compared.
      {"0101", "0111", {1, 1, 0, 1}, true, rflp_proportion, 3, 0, 0.0, 0.0},
      {"0101", "0111", {1, 1}, true, rflp_differences, 2, 0, 0.0, 0.0},
      // Every site differs: p = 1, no variance.
      {"10", "01", {1, 1}, true, rflp_proportion, 2, 2, 1.0, 0.0},
      // No site compared.
      {"", "", all, true, rflp_proportion, 0, 0, 0.0, 0.0},
  };
  for (const CompareCase& c : cases) {
    const RflpPair r = rflp_compare(c.s1, c.s2, c.usable, 4, '?', c.gapsDiffer, c.method);
    const std::string label = std::string(c.s1) + "/" + c.s2 + " method " + std::to_string(c.method);
    EXPECT_TRUE(r.ok()) << label;
    EXPECT_EQ(r.sites, c.sites) << label;
    EXPECT_EQ(r.differences, c.differences) << label;
    EXPECT_DOUBLE_EQ(r.distance, c.distance) << label;
    EXPECT_DOUBLE_EQ(r.variance, c.variance) << label;
  }
}

TEST(RflpCompare, NoUsableSiteInTheSampleCannotBeCompared) {
  const std::vector<int> none{0, 0};
  const RflpPair r = rflp_compare("01", "10", none, 0, '?', true, rflp_differences);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.distance, 0.0);
  EXPECT_EQ(r.variance, 0.0);
}

// Reference 01-1?0: site 0 and 5 carry another state, site 2 a gap against
// a state, site 1 misses one copy in four, site 4 every copy.
TEST(RflpSiteCensus, IndelsSubstitutionsAndMissingSites) {
  HaplotypeList h{{"01-1?0", 2}, {"0111?0", 1}, {"1?11?1", 1}};
  const RflpSiteCensus c = rflp_site_census("01-1?0", h.list(), '?', ' ', 4, 0.3, true);
  EXPECT_EQ(c.usable, (std::vector<int>{1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(c.polymorphic, (std::vector<int>{1, 0, 1, 0, 0, 1}));
  EXPECT_EQ(c.substitutionFlags, (std::vector<int>{1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(c.indelFlags, (std::vector<int>{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(c.substitutionSites, (std::vector<char>{1, 0, 0, 0, 0, 1}));
  EXPECT_DOUBLE_EQ(c.missingFraction[1], 0.25);
  EXPECT_DOUBLE_EQ(c.missingFraction[4], 1.0);
  EXPECT_EQ(c.numUsableSites, 5);
  EXPECT_EQ(c.numObservedSites, 6);  // a missing reference symbol is still observed
  EXPECT_EQ(c.numPolymorphicSites, 3);
  EXPECT_EQ(c.numSubstitutionSites, 2);
  EXPECT_EQ(c.numIndels, 1);
  EXPECT_EQ(c.numIndelSites, 1);

  // Gaps not counted: the reference gap has no indel and is no site; a
  // stricter missing level drops site 1 too.
  const RflpSiteCensus noGaps = rflp_site_census("01-1?0", h.list(), '?', ' ', 4, 0.2, false);
  EXPECT_EQ(noGaps.usable, (std::vector<int>{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(noGaps.indelFlags, (std::vector<int>(6, 0)));
  EXPECT_EQ(noGaps.numUsableSites, 3);
  EXPECT_EQ(noGaps.numObservedSites, 5);
  EXPECT_EQ(noGaps.numPolymorphicSites, 2);
  EXPECT_EQ(noGaps.numIndels, 0);

  // Sites 0 and 2 kept out (as a merge that dropped them leaves them): the
  // substitution at 0 and the indel at 2 no longer count; site 5 remains.
  const std::vector<int> kept{0, 1, 0, 1, 1, 1};
  const RflpSiteCensus merged = rflp_site_census("01-1?0", h.list(), '?', ' ', 4, 0.3, true, kept);
  EXPECT_EQ(merged.usable, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(merged.numUsableSites, 3);
  EXPECT_EQ(merged.numObservedSites, 6);
  EXPECT_EQ(merged.numPolymorphicSites, 1);
  EXPECT_EQ(merged.numSubstitutionSites, 1);
  EXPECT_EQ(merged.numIndelSites, 0);
}

TEST(RflpSiteCensus, SeparatorSitesAreNeitherUsableNorObserved) {
  HaplotypeList h{{"01 10", 1}, {"00 11", 1}};
  const RflpSiteCensus c = rflp_site_census("01 10", h.list(), '?', ' ', 2, 0.0, true);
  EXPECT_EQ(c.usable, (std::vector<int>{1, 1, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(c.missingFraction[2], 1.0);
  EXPECT_EQ(c.numObservedSites, 4);
  EXPECT_EQ(c.numUsableSites, 4);
  EXPECT_EQ(c.numSubstitutionSites, 2);
}

}  // namespace
