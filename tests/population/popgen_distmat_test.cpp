// The members over a sample's inter-haplotype distance matrix: mismatch
// distribution, matrix report and the matrix of conventional F-statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "pop_support.h"
#include "population/popgen.h"
#include "stats/sentinels.h"
#include "support/log_fixture.h"

namespace {

using vs_test::DataKind;
using vs_test::LogFixture;

// A sample and its distance matrix, given by its lower triangle (row by
// row) and its upper one.
struct DistmatSample : vs_test::SampleOf<PopGenetics> {
  using SampleOf::SampleOf;
  void matrix(std::initializer_list<double> lower, std::initializer_list<double> upper = {}) {
    const int n = p.numHaplotypes;
    p.distMatrix = std::make_unique<RectMat>(n, n);
    auto l = lower.begin();
    auto u = upper.begin();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        (*p.distMatrix)(i, j) = *l++;
        if (u != upper.end()) (*p.distMatrix)(j, i) = *u++;
        if ((*p.distMatrix)(i, j) > p.maxDistance) p.maxDistance = static_cast<int>((*p.distMatrix)(i, j));
      }
  }
};

class DistanceMatrixMembersTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    xmlOutput = false;  // an HTML document unless a test says otherwise
  }
  void TearDown() override {
    xmlOutput = savedXml_;
    LogFixture::TearDown();
  }
  bool savedXml_ = xmlOutput;
  std::string file(const char* name) const { return (dir_ / name).string(); }
  settings s_;
};

// Haplotypes ACGT, ACGA and ACCA carried by 1, 2 and 1 gene copies: pairs at
// 0, 1 and 2 differences number 1, 4 and 1 (Rogers and Harpending 1992).
TEST_F(DistanceMatrixMembersTest, MismatchOfTheWorkedSample) {
  DistmatSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  d.matrix({1, 2, 1});
  std::fstream listing(file("copies.txt"), std::ios::out | std::ios::trunc);
  ASSERT_EQ(d.p.compute_mm_distr(listing, s_), 1);
  listing.close();
  const PopGenetics& p = d.p;
  EXPECT_EQ(p.observedMismatch, (std::vector<int>{1, 4, 1, 0, 0}));
  EXPECT_EQ(p.expectedMismatch.size(), 5u);
  // T = 6, S1 = 6, S2 = 8: mean 1, variance (8 - 36/6) / 5 = 0.4 < mean.
  EXPECT_DOUBLE_EQ(p.mismatchMean, 1.0);
  EXPECT_DOUBLE_EQ(p.mismatchVariance, 0.4);
  EXPECT_EQ(p.mismatchTheta0, 0.0);
  EXPECT_DOUBLE_EQ(p.mismatchTau, 1.0);
  // ((4 - 1)^2 + (1 - 4)^2 + 1^2) / 6^2
  EXPECT_DOUBLE_EQ(p.raggedness, 19.0 / 36);
  // No class expected: no test, and its p-value not available.
  EXPECT_EQ(p.lastMismatchClass, 0);
  EXPECT_EQ(p.mismatchDf, 0);
  EXPECT_EQ(p.mismatchChi2, 0.0);
  EXPECT_EQ(p.mismatchPValue, not_available);
  // Gene copy by gene copy: distances to the earlier copies, then to itself.
  EXPECT_EQ(read_text(file("copies.txt")),
            "   0.0\n"
            "   1.0   0.0\n"
            "   1.0   0.0   0.0\n"
            "   2.0   1.0   1.0   0.0\n");
}

TEST_F(DistanceMatrixMembersTest, MismatchFitOfASuddenExpansion) {
  // 10 and 10 gene copies at distance 3: 90 pairs in class 0, 100 in class 3.
  DistmatSample d({{"AAA", 10}, {"CCC", 10}});
  d.matrix({3});
  std::fstream unopened;
  unopened.open("", std::ios::in | std::ios::out);
  ASSERT_EQ(d.p.compute_mm_distr(unopened, s_), 1);
  const PopGenetics& p = d.p;
  // mean 300/190, variance (900 - 300^2/190)/189, theta0 = sqrt(v - m), tau = m - theta0.
  EXPECT_DOUBLE_EQ(p.mismatchMean, 300.0 / 190);
  EXPECT_NEAR(p.mismatchTheta0, 0.8226127456606227, 1e-12);
  EXPECT_NEAR(p.mismatchTau, 0.75633462276043, 1e-12);
  EXPECT_NEAR(p.raggedness, 0.778393351800554, 1e-12);
  EXPECT_EQ(p.lastMismatchClass, 6);
  EXPECT_NEAR(p.expectedMismatch[0], 48.931355278167224, 1e-9);
  EXPECT_NEAR(p.expectedMismatch[6], 2.2060541750871794, 1e-9);
  // Classes 5 and 6 pool below 5; five classes remain.
  EXPECT_EQ(p.mismatchDf, 4);
  EXPECT_NEAR(p.mismatchChi2, 430.7047168211801, 1e-9);
  EXPECT_GE(p.mismatchPValue, 0.0);
  EXPECT_LT(p.mismatchPValue, 1e-10);
}

TEST_F(DistanceMatrixMembersTest, MismatchEarlyExits) {
  std::fstream none;
  none.open("", std::ios::in | std::ios::out);
  // All gene copies alike: moments 0, no classes.
  DistmatSample alike({{"ACGT", 4}});
  alike.matrix({});
  alike.p.mismatchTau = 3;
  alike.p.lastMismatchClass = 5;
  alike.p.observedMismatch = {1, 2};
  ASSERT_EQ(alike.p.compute_mm_distr(none, s_), 1);
  EXPECT_EQ(alike.p.mismatchTau, 0.0);
  EXPECT_TRUE(alike.p.observedMismatch.empty());
  EXPECT_EQ(alike.p.lastMismatchClass, 5);

  PopGenetics empty;
  empty.maxDistance = 2;
  EXPECT_EQ(empty.compute_mm_distr(none, s_), 0);
  EXPECT_TRUE(logged("PopGenetics::compute_mm_distr()", 108));

  DistmatSample noMatrix({{"AC", 1}, {"AG", 1}});
  noMatrix.p.maxDistance = 1;
  EXPECT_EQ(noMatrix.p.compute_mm_distr(none, s_), 1);
  EXPECT_TRUE(logged("PopGenetics::compute_mm_distr(ofstream ofs)", 122));
  EXPECT_EQ(noMatrix.p.observedMismatch, (std::vector<int>{0, 0, 0}));
}

TEST_F(DistanceMatrixMembersTest, MatrixReportOfSequences) {
  DataKind kind(DNA, '\0');
  DistmatSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  d.matrix({1, 2, 1}, {0.866, 1, 0.866});
  s_.PrintHaplDistMat = 1;
  s_.PrintMinSpannNetworkPop = 0;
  d.p.numHaplotypes = 0;
  std::ostringstream out;
  d.p.print_out_dist_mat(&out, s_);
  EXPECT_EQ(d.p.numHaplotypes, 3);
  EXPECT_EQ(out.str(),
            "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n"
            "              h1      h2      h3\n\n"
            "      h1          0.8660  1.0000\n"
            "      h2  1.0000          0.8660\n"
            "      h3  2.0000  1.0000        \n"
            "\n"
            "\nList of Haplotypes:\n\n"
            "      h1 : ACGT\n"
            "      h2 : ACGA\n"
            "      h3 : ACCA\n"
            "\n");
  EXPECT_TRUE(log_has("\t\t\tWriting matrix to file ...\n"));
  d.p.print_out_dist_mat(nullptr, s_);

  // A distance wider than its field (Tamura and Nei with gamma between
  // sequences that share few sites) keeps a blank before it; the cells
  // that fit keep their columns.
  d.matrix({1, 4.2232, 1230005.664}, {0.5, 0.5, 12.25});
  std::ostringstream wide;
  d.p.print_out_dist_mat(&wide, s_);
  EXPECT_EQ(wide.str().substr(0, wide.str().find("\nList of Haplotypes")),
            "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n"
            "              h1      h2      h3\n\n"
            "      h1          0.5000  0.5000\n"
            "      h2  1.0000         12.2500\n"
            "      h3  4.2232 1230005.6640        \n"
            "\n");
}

PopGenetics* treeSample = nullptr;
int treeWidth = 0;
void record_tree(std::ostream& os, PopGenetics& sample, int width) {
  treeSample = &sample;
  treeWidth = width;
  os << "[tree]";
}

TEST_F(DistanceMatrixMembersTest, MatrixReportOfAllelesAndTheTreeBlock) {
  DataKind kind(MICROSAT, ';');
  DistmatSample d({{"12;14", 1}, {"12;16", 1}}, ';');
  d.p.haplotypes[1]->def->id = "long_id_10";  // 10 characters: labels 14 wide
  d.matrix({1}, {0.5});
  s_.PrintHaplDistMat = 1;
  std::ostringstream out;
  d.p.print_out_dist_mat(&out, s_);
  // Allelic data: no standard deviations.
  EXPECT_NE(out.str().find("\n            h1\n    long_id_10        1.0000\n\n"), std::string::npos) << out.str();

  // Without the matrix, with the tree: the list, then the tree block.
  s_.PrintHaplDistMat = 0;
  s_.PrintMinSpannNetworkPop = 1;
  PopGenetics::spanningTreeWriter = record_tree;
  std::ostringstream tree;
  d.p.print_out_dist_mat(&tree, s_);
  PopGenetics::spanningTreeWriter = nullptr;
  EXPECT_EQ(tree.str(),
            "\nList of Haplotypes:\n\n"
            "            h1 : 12;14\n"
            "    long_id_10 : 12;16\n"
            "\n[tree]");
  EXPECT_EQ(treeSample, &d.p);
  EXPECT_EQ(treeWidth, 14);

  // XML documents frame the two blocks in elements of the sample.
  xmlOutput = true;
  s_.PrintHaplDistMat = 1;
  std::ostringstream xml;
  d.p.print_out_dist_mat(&xml, s_);
  EXPECT_NE(xml.str().find("<interHapDistMatrix pop=\"s\""), std::string::npos);
  EXPECT_NE(xml.str().find("</interHapDistMatrix>"), std::string::npos);
  EXPECT_NE(xml.str().find("<interHapDistMatrixLabels pop=\"s\""), std::string::npos);
}

TEST_F(DistanceMatrixMembersTest, ConventionalMatrix) {
  std::fstream unattached;
  {
    DataKind kind(DNA, '\0');
    DistmatSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACGT", 1}});
    ASSERT_EQ(d.p.compute_dist_mat_for_conventional_FST(unattached, &s_), 1);
    const RectMat& m = *d.p.distMatrix;
    EXPECT_EQ(m(1, 0), 1.0);
    EXPECT_EQ(m(2, 0), 1.0);
    EXPECT_EQ(m(2, 1), 1.0);
    EXPECT_EQ(m(0, 1), 0.0);
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_TRUE(log_has("\t\tBeginning distance computations ...\n\t\tdone ! ("));
    EXPECT_TRUE(log_has(" ms)\n\t\tWriting matrix to file ...\n\t\tdone ! ("));
  }
  {
    // Alleles differing only where one is missing are not told apart.
    DataKind kind(MICROSAT, ';');
    DistmatSample d({{"12;14", 1}, {"12;?", 1}, {"13;14", 1}}, ';');
    d.p.missingLevel = 0.5;
    ASSERT_EQ(d.p.compare_haplotypes(), 1);
    ASSERT_EQ(d.p.compute_dist_mat_for_conventional_FST(unattached, &s_), 1);
    const RectMat& m = *d.p.distMatrix;
    EXPECT_EQ(m(1, 0), 0.0);
    EXPECT_EQ(m(2, 0), 1.0);
    EXPECT_EQ(m(2, 1), 1.0);
  }
  {
    DataKind kind(FREQUENCY, '\0');
    DistmatSample d({{"", 3}, {"", 1}, {"", 2}});
    ASSERT_EQ(d.p.compute_dist_mat_for_conventional_FST(unattached, &s_), 1);
    EXPECT_EQ(d.p.distMatrix->nRows, 2);
    EXPECT_EQ((*d.p.distMatrix)(2, 1), 1.0);
    EXPECT_EQ((*d.p.distMatrix)(2, 2), 0.0);
  }
  {
    DataKind kind(DNA, '\0');
    DistmatSample d({{"AC", 1}});
    d.matrix({});
    d.p.numHaplotypes = 0;
    EXPECT_EQ(d.p.compute_dist_mat_for_conventional_FST(unattached, &s_), 0);
    EXPECT_EQ(d.p.distMatrix, nullptr);
    EXPECT_TRUE(logged("PopGenetics::compute_dist_mat_for_conventional_FST()", 108));
  }
}

}  // namespace

namespace {

TEST(HaplotypeEntryPredicate, AcceptsEveryEntry) {
  MY_TIArrayAsVector<PHaploDef> list(4, 4);
  for (int c : {0, 1, 5}) list.Add(new PHaploDef{nullptr, c});
  int context = 7;
  EXPECT_EQ(list.remove_if([&context](PHaploDef* e) { return test_fun19(*e, &context) != 1; }), 0);
  EXPECT_EQ(list.count(), 3);
}

}  // namespace
