#include "population/poprflp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/settings.h"
#include "pop_support.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_entry;
using vs_test::DataKind;
using vs_test::LogFixture;

using RflpSample = vs_test::SampleOf<PopulRFLP>;

settings rflp_census_settings(double missingLevel) {
  settings s;
  s.AllowedLevelOfMissingData = missingLevel;
  s.DeletionWeight = 1.0;
  return s;
}

class RflpSampleTest : public LogFixture {
protected:
  void TearDown() override {
    PopGenetics::globalSubstPolymSites.Reallocate(0);
    LogFixture::TearDown();
  }
  DataKind kind_{RFLP, ' '};
  std::string file(const char* name) const { return (dir_ / name).string(); }
};

// Three haplotypes carried by 2, 1 and 1 gene copies: sites 0 and 5 carry
// another state, site 2 a gap in the first haplotype against a state in
// the others, site 1 misses one copy in four, site 4 every copy.
const std::initializer_list<std::pair<const char*, int>> kSample = {{"01-1?0", 2}, {"0111?0", 1}, {"1?11?1", 1}};

TEST_F(RflpSampleTest, CensusMatrixListingAndDiversity) {
  RflpSample d(kSample);
  PopulRFLP& p = d.p;
  settings s = rflp_census_settings(0.3);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.arbitraryHaplotype.id, "Arbitrary reference haplotype");
  EXPECT_EQ(p.arbitraryHaplotype.content, "01-1?0");
  EXPECT_EQ(p.usableSites, (std::vector<int>{1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 0, 1, 0, 0, 1}));
  EXPECT_EQ(p.numUsableSites, 5);
  EXPECT_EQ(p.numObservedSites, 6);
  EXPECT_EQ(p.numPolymorphicSites, 3);
  EXPECT_EQ(p.numSubstitutionSites, 2);
  EXPECT_EQ(p.numIndels, 1);
  EXPECT_EQ(p.numIndelSites, 1);
  ASSERT_EQ(PopGenetics::globalSubstPolymSites.count(), 6);
  for (long k = 0; k < 6; ++k) EXPECT_EQ(PopGenetics::globalSubstPolymSites[k], k == 0 || k == 5) << k;

  // Differences over the five usable sites: 1, 3 and 2; variances
  // (1 - p) p x 5, that is 0.8, 1.2 and 1.2.
  const vs_test::MatrixListing listing = vs_test::matrix_listing(p, s, 1, file("matrix.txt"));
  ASSERT_EQ(listing.result, 1);
  EXPECT_EQ(p.distanceFunction, &PopulRFLP::diff_no_weight);
  EXPECT_EQ(p.maxDistance, 3);
  EXPECT_EQ(listing.text,
            "\nInter-haplotypic distance matrix:\n\n"
            "          0.8944  1.0954\n"
            "  1.0000          1.0954\n"
            "  3.0000  2.0000        \n\n");
  EXPECT_EQ(log_text(), "");

  // Sum 2x1x1 + 2x1x3 + 1x1x2 = 10 over 4 x 3 / 2 pairs of gene copies.
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  const double pi = 10.0 / 6;
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, pi);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiffSd, std::sqrt((3 * 20 * pi + 2 * 23 * pi * pi) / 154));
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, pi / 5);
  const double pid = pi / 5;
  EXPECT_DOUBLE_EQ(p.nucleotideDiversitySd, std::sqrt(5 * pid / (3 * 3 * 5) + 2 * 23 * pid * pid / (9 * 12)));
}

TEST_F(RflpSampleTest, ProportionsAreScaledToTheUsableSitesOnRequest) {
  RflpSample d(kSample);
  PopulRFLP& p = d.p;
  settings s = rflp_census_settings(0.3);
  p.evaluate_polymorphism(s);
  p.distanceMethod = rflp_proportion;
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  EXPECT_EQ(p.distanceFunction, &PopulRFLP::p_diff);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 0), 0.6);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(0, 2), std::sqrt(0.6 * 0.4 / 5));
  EXPECT_EQ(p.maxDistance, 0);
  // The mean turns the proportions back into differences: the same 10 / 6.
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 10.0 / 6);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 1), 1);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 0), 3.0);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(0, 2), 5 * std::sqrt(0.6 * 0.4 / 5));
  EXPECT_EQ(p.maxDistance, 3);
}

TEST_F(RflpSampleTest, DiversityWithoutMatrixTakesOnlyTheDeletionWeight) {
  RflpSample d(kSample);
  PopulRFLP& p = d.p;
  settings s = rflp_census_settings(0.3);
  p.evaluate_polymorphism(s);
  s.DeletionWeight = 0.0;
  s.DistanceMethod = rflp_proportion;
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_EQ(p.deletionWeight, 0.0);
  EXPECT_EQ(p.distanceMethod, rflp_differences);
  // The gap of site 2 no longer differs: 0, 2 and 2, sum 0 + 2x1x2 + 1x1x2.
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 6.0 / 6);
}

struct GapCase {
  const char* first;
  const char* second;
  double deletionWeight;
  int sites;
  int differences;
};

TEST_F(RflpSampleTest, GapsAgainstTheReference) {
  const std::vector<GapCase> cases = {
      {"0111", "01-1", 1.0, 4, 1},
      // Not a difference, but still a compared site.
      {"0111", "01-1", 0.0, 4, 0},
      // The reference now has the gap, without an indel: no site.
      {"01-1", "0111", 0.0, 3, 0},
      {"01-1", "0111", 1.0, 4, 1},
  };
  for (const GapCase& c : cases) {
    RflpSample d({{c.first, 1}, {c.second, 1}});
    PopulRFLP& p = d.p;
    p.deletionWeight = c.deletionWeight;
    p.evaluate_polymorphism(rflp_census_settings(0.0));
    ASSERT_EQ(p.diff_no_weight(c.second, c.first), 1);
    EXPECT_EQ(p.pairSites, c.sites) << c.first << " " << c.deletionWeight;
    EXPECT_EQ(p.pairDifferences, c.differences) << c.first << " " << c.deletionWeight;
    EXPECT_EQ(p.numUsableSites, c.sites) << c.first << " " << c.deletionWeight;
  }
}

TEST_F(RflpSampleTest, MatrixOfAnotherSizeIsMadeAnew) {
  RflpSample d({{"0101", 1}, {"0111", 1}});
  PopulRFLP& p = d.p;
  settings s = rflp_census_settings(0.0);
  p.evaluate_polymorphism(s);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  const RectMat* first = p.distMatrix.get();
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  EXPECT_EQ(p.distMatrix.get(), first);  // same list: refilled

  // A third haplotype joins the list: its row needs a larger matrix.
  add_entry(p, d.data.def("h3", "1111"), 1);
  p.sampleSize = 3;
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  ASSERT_EQ(p.distMatrix->nRows, 3);
  ASSERT_EQ(p.distMatrix->nCols, 3);
  EXPECT_EQ(p.numHaplotypes, 3);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 0), 2.0);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 1), 1.0);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(1, 0), 1.0);
  EXPECT_EQ(log_text(), "");
}

TEST_F(RflpSampleTest, NoUsableSiteAbandonsTheMatrix) {
  settings s = rflp_census_settings(0.0);
  RflpSample none({{"??", 1}, {"??", 1}});
  none.p.evaluate_polymorphism(s);
  EXPECT_EQ(none.p.numUsableSites, 0);
  EXPECT_EQ(none.p.numObservedSites, 2);
  EXPECT_EQ(none.p.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_TRUE(logged("PopulRFLP::compute_distance_matrix(ofstream)", 136));
  // The matrix is there, with nothing usable to average over.
  EXPECT_EQ(none.p.compute_molecular_diversity(s), 1);
  EXPECT_EQ(none.p.meanPairwiseDiff, 0.0);
  EXPECT_EQ(none.p.nucleotideDiversity, 0.0);
}

TEST_F(RflpSampleTest, EmptySample) {
  PopulRFLP p;
  settings s = rflp_census_settings(0.05);
  EXPECT_EQ(p.check_data(), 1);
  EXPECT_EQ(p.build_arbitrary_haplotype(), 0);
  EXPECT_EQ(p.compare_RFLP_haplotypes(), 0);
  EXPECT_EQ(p.evaluate_polymorphism(s), 0);
  EXPECT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_TRUE(logged("PopulRFLP::compute_distance_matrix()", 108));
  EXPECT_EQ(p.compute_molecular_diversity(s), 0);
  EXPECT_TRUE(logged("PopulRFLP::compute_molecular_diversity(settings& www)", 108));
}

TEST_F(RflpSampleTest, CheckDataCorrectsSizesAndRefusesUnequalLengths) {
  {
    RflpSample d({{"0101", 2}, {"0111", 1}});
    d.p.sampleSize = 5;
    d.p.numHaplotypes = 4;
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_EQ(d.p.sampleSize, 3);
    EXPECT_EQ(d.p.numHaplotypes, 4);
    EXPECT_TRUE(logged("PopulRFLP::check_data()", 110));
    EXPECT_TRUE(logged("PopulRFLP::check_data", 111));
  }
  {
    RflpSample d({{"0101", 2}, {"011", 1}});
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_TRUE(logged("PopulRFLP::check_data()", 139));
  }
}

TEST_F(RflpSampleTest, ReferenceTakesTheFirstKnownState) {
  // Site 0: missing in the first, 1 in the second; site 1 missing in all
  // (the last haplotype's symbol); ambiguity letters are plain states here.
  RflpSample d({{"??N", 1}, {"1?0", 1}, {"0?1", 1}});
  settings s = rflp_census_settings(0.5);
  ASSERT_EQ(d.p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(d.p.arbitraryHaplotype.content, "1?N");
  EXPECT_EQ(d.p.usableSites, (std::vector<int>{1, 0, 1}));
  EXPECT_DOUBLE_EQ(d.p.missingFraction[1], 1.0);
  // Built once: a later change of the list leaves it.
  d.p.haplotypes[0]->def->content = "000";
  d.p.build_arbitrary_haplotype();
  EXPECT_EQ(d.p.arbitraryHaplotype.content, "1?N");
}

}  // namespace

namespace {

// The sums over pairs are the same whether the distances are kept in a
// matrix or summed pair by pair (over rows of entries alike, without one):
// only site 1 tells the haplotypes apart, so 0110 x2 and 01?0 x1 are alike;
// 1110 and ?110 differ. Pairs: 3 at 0 within the first three copies, 3 at
// 1 against 1110, 3 at 0 against ?110, 1 at 0 between the last two: pi =
// 3 / 10.
TEST_F(RflpSampleTest, SumsOverPairsWithOrWithoutAMatrix) {
  RflpSample d({{"0110", 2}, {"01?0", 1}, {"1110", 1}, {"?110", 1}});
  PopulRFLP& p = d.p;
  settings s = rflp_census_settings(0.5);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  std::fstream none;
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(keep ? p.compute_distance_matrix(nullptr, &s, 0) : p.compute_pair_distances(&s, 0), 1);
    EXPECT_EQ(p.distMatrix != nullptr, keep);
    ASSERT_EQ(p.compute_molecular_diversity(s), 1);
    EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 0.3);
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    EXPECT_EQ(p.observedMismatch, (std::vector<int>{7, 3, 0}));
  }
}

}  // namespace
