/*
 * Checks Mantel matrix correlation at two levels. The stand-alone cases feed small fixed matrices
 * to the statistics classes and compare the results with sums computed directly here, with stored
 * reference values and, for the p-value, with a full enumeration of arrangements. The fixture
 * cases drive a whole run from labels and matrices to report text, then inspect the report, the
 * log and the counters left in the object. In each stand-alone case compute_correlation comes
 * before test_correlation, and random counts are compared either as totals or within four standard
 * errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "distances/correlmat.h"
#include "distances/mantel.h"
#include "population/popbase.h"
#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;

// Lower triangles, row by row: cells (1,0), (2,0), (2,1), (3,0), ...
const std::vector<double> kY = {0.12, 0.25, 0.18, 0.31, 0.22, 0.09, 0.40, 0.35, 0.27, 0.15};
// Ten cells make a matrix of order 5, since 5 * 4 / 2 = 10. The cells sum to 243, which gives the
// mean 24.3 expected below.
const std::vector<double> kX1 = {10, 25, 14, 32, 21, 12, 45, 38, 30, 16};
const std::vector<double> kX2 = {3, 1, 4, 5, 2, 6, 2, 7, 3, 8};

// Order of a matrix whose strict lower triangle has `cells` cells.
int order_of(const std::vector<double>& cells) {
  // Grows n until the triangle can hold the list: 3 cells give 3, 6 give 4 and 10 give 5. The
  // builders below read exactly n(n-1)/2 cells, so a list must have one of these triangular
  // lengths.
  int n = 1;
  while (n * (n - 1) / 2 < static_cast<int>(cells.size())) ++n;
  return n;
}

// Writes each cell to both halves, because the permutation count below reads Y(order[i],
// order[j]), which falls above the diagonal whenever order[i] < order[j].
RectMat square(const std::vector<double>& lower) {
  const int n = order_of(lower);
  RectMat m(n, n);
  int c = 0;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = m(j, i) = lower[c++];
  return m;
}

// Fills only the strict lower half, in the same cell order as square(), so one list describes the
// same matrix in either storage form.
TriMat triangle(const std::vector<double>& lower) {
  const int n = order_of(lower);
  TriMat m(n);
  int c = 0;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = lower[c++];
  return m;
}

// Direct statistics of two cell lists.
double mean(const std::vector<double>& a) { return std::accumulate(a.begin(), a.end(), 0.0) / a.size(); }
// Sum of products of deviations from the two means, not divided by the number of cells. With the
// same list twice it is the sum of squares. Both lists must have the same length, as b is indexed
// by a's positions.
double cross(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - mean(a)) * (b[i] - mean(b));
  return s;
}
// The number of cells would divide numerator and denominator alike, so the undivided sums are
// enough. A list of identical cells would make the denominator zero.
double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  return cross(a, b) / std::sqrt(cross(a, a) * cross(b, b));
}

TEST(MantelStatistics, SimpleTestMatchesTheDirectComputation) {
  RectMat Y = square(kY), X1 = square(kX1);
  MantelResults r;
  r.compute_correlation(Y, X1);
  double z = 0;
  for (std::size_t i = 0; i < kY.size(); ++i) z += kY[i] * kX1[i];
  EXPECT_NEAR(r.zY1, z, 1e-12);
  EXPECT_NEAR(r.meanY, mean(kY), 1e-15);
  EXPECT_NEAR(r.meanX1, 24.3, 1e-12);
  EXPECT_NEAR(r.ssY, cross(kY, kY), 1e-15);
  EXPECT_NEAR(r.ssX1, cross(kX1, kX1), 1e-9);
  EXPECT_NEAR(r.spY1, cross(kY, kX1), 1e-12);
  EXPECT_NEAR(r.bY1, cross(kY, kX1) / cross(kX1, kX1), 1e-15);
  // vegan 2.6-4, once: mantel(Y, X1, permutations = 0)$statistic
  EXPECT_NEAR(r.rY1, 0.98042381408124668, 1e-14);
  // With a single explanatory matrix the standardised slope is the correlation itself, and the
  // determination is its square, about 0.961231.
  EXPECT_NEAR(r.betaY1, r.rY1, 1e-15);
  EXPECT_NEAR(r.determination, 0.98042381408124668 * 0.98042381408124668, 1e-14);
  EXPECT_NEAR(r.unexplained, 1 - r.determination, 1e-15);
}

// Adds X2 and checks three layers in turn: the raw sums, the simple and partial correlations, then
// the regression coefficients. The correlation of Y with X1 must keep the value it has in the
// simple test.
TEST(MantelStatistics, PartialTestMatchesTheDirectComputation) {
  RectMat Y = square(kY), X1 = square(kX1), X2 = square(kX2);
  MantelResults r;
  r.compute_correlation(Y, X1, X2);
  EXPECT_NEAR(r.ssX2, cross(kX2, kX2), 1e-12);
  EXPECT_NEAR(r.meanX2, 4.1, 1e-12);
  EXPECT_NEAR(r.sp12, cross(kX1, kX2), 1e-9);
  double z12 = 0;
  for (std::size_t i = 0; i < kX1.size(); ++i) z12 += kX1[i] * kX2[i];
  EXPECT_NEAR(r.z12, z12, 1e-9);
  // vegan 2.6-4, once: mantel(Y, X2, permutations = 0)$statistic,
  // mantel.partial(Y, X1, X2, permutations = 0)$statistic and
  // mantel.partial(Y, X2, X1, permutations = 0)$statistic
  EXPECT_NEAR(r.rY1, 0.98042381408124668, 1e-14);
  EXPECT_NEAR(r.rY2, -0.2231846208129262, 1e-14);
  EXPECT_NEAR(r.r12, pearson(kX1, kX2), 1e-14);
  EXPECT_NEAR(r.rY1_2, 0.98249720575551414, 1e-14);
  EXPECT_NEAR(r.rY2_1, -0.38673013650171478, 1e-13);
  // Regression of Y on X1 and X2 by the normal equations.
  const double s11 = cross(kX1, kX1), s22 = cross(kX2, kX2), s12 = cross(kX1, kX2);
  // The determinant must not be zero for the division below. Here s11 = 1250.1, s22 = 48.9 and s12
  // = -37.3, so det = 61129.89 - 1391.29 = 59738.6.
  const double s1y = cross(kX1, kY), s2y = cross(kX2, kY), det = s11 * s22 - s12 * s12;
  const double b1 = (s22 * s1y - s12 * s2y) / det, b2 = (s11 * s2y - s12 * s1y) / det;
  EXPECT_NEAR(r.bY1_2, b1, 1e-12);
  EXPECT_NEAR(r.bY2_1, b2, 1e-12);
  // Standardised coefficients and the share of Y's sum of squares explained.
  EXPECT_NEAR(r.betaY1, b1 * std::sqrt(s11 / cross(kY, kY)), 1e-12);
  EXPECT_NEAR(r.betaY2, b2 * std::sqrt(s22 / cross(kY, kY)), 1e-12);
  EXPECT_NEAR(r.determination, (b1 * s1y + b2 * s2y) / cross(kY, kY), 1e-12);
}

TEST(MantelStatistics, PValueIsTheShareOfArrangementsWithZAtLeastTheObserved) {
  // Four labels: 24 arrangements of Y's rows and columns.
  const std::vector<double> y = {0.12, 0.25, 0.18, 0.31, 0.22, 0.09};
  const std::vector<double> x = {12, 21, 32, 14, 25, 10};
  RectMat Y = square(y), X1 = square(x);
  // The order must start sorted, as next_permutation stops after the last arrangement in ascending
  // order and would otherwise skip the earlier ones.
  std::vector<int> order = {0, 1, 2, 3};
  double observed = 0;
  for (int i = 1; i < 4; ++i)
    for (int j = 0; j < i; ++j) observed += Y(i, j) * X1(i, j);
  int atLeast = 0;
  do {
    double z = 0;
    // One order is applied to rows and columns together, which relabels the objects of Y and keeps
    // the matrix symmetric. X1 stays in place.
    for (int i = 1; i < 4; ++i)
      for (int j = 0; j < i; ++j) z += Y(order[i], order[j]) * X1(i, j);
    // The margin counts arrangements that tie with the observed Z even when adding the products in
    // another order rounds differently.
    if (z >= observed - 1e-12) ++atLeast;
  } while (std::next_permutation(order.begin(), order.end()));
  ASSERT_EQ(atLeast, 8);
  const double exact = atLeast / 24.0;

  // A negative seed restarts the ran3 sequence, so the sampled p-value is repeatable.
  long seed = -1234;
  ran3(&seed);
  TCorrelMat t;
  t.compute_correlation(Y, X1);
  const int n = 20000;
  const double p = t.test_correlation(Y, X1, n);
  EXPECT_EQ(p, t.pY1);
  EXPECT_EQ(t.smallerY1 + t.equalY1 + t.largerY1, n);
  // The exact value is 8/24 = 1/3. The standard error is sqrt(1/3 * 2/3 / 20000) = 0.00333, so the
  // sampled share may differ by about 0.0133.
  EXPECT_NEAR(p, exact, 4 * std::sqrt(exact * (1 - exact) / n));
  EXPECT_EQ(t.numPermutations, n);
}

// A Mantel definition over the five rows labelled p1 .. p5.
class MantelRun : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    // Counts Y as well: 2 means Y and X1, 3 adds X2. X2 is filled in below all the same, so a test
    // can switch to the partial form by changing this number alone.
    m.matrixNumber = 2;
    m.matrixSize = 5;
    m.yMatrixLabels.emplace();
    for (const char* label : {"p1", "p2", "p3", "p4", "p5"}) {
      // Labels and populations are added in the same order as the matrix rows, so position i means
      // the same sample in all of them.
      m.yMatrixLabels->push_back(my_string(label));
      pops.push_back(std::make_unique<Population>(my_string(label)));
    }
    m.x1 = triangle(kX1);
    m.x2 = triangle(kX2);
    fst = triangle(kY);
  }

  // Selects the rows that enter the test. A later call replaces the earlier selection, which the
  // tests with several runs depend on.
  void use(std::initializer_list<const char*> labels) {
    m.usedYMatrixLabels.Reallocate(10);
    for (const char* label : labels) m.usedYMatrixLabels.Add(my_string(label));
  }

  // Returns the report text. The expected return value 1 does not show that a test was computed:
  // runs stopped by an unknown label or too few rows give it too.
  std::string run(int permutations) {
    // Borrowed pointers for the duration of the call; pops keeps ownership. After pops.clear() the
    // table has length 0.
    std::vector<Population*> table;
    for (auto& p : pops) table.push_back(p.get());
    std::ostringstream out;
    EXPECT_EQ(m.do_mantel_test(fst, table.data(), static_cast<int>(table.size()), out, permutations), 1);
    return out.str();
  }

  Mantel m;
  std::vector<std::unique_ptr<Population>> pops;
  TriMat fst{0};
};

TEST_F(MantelRun, YTransformations) {
  TriMat f(3);
  f(1, 0) = 0;
  f(2, 0) = 0.2;
  f(2, 1) = 1;
  // A diagonal value other than zero shows which transformations read the diagonal and which
  // return 0 there.
  f(1, 1) = 0.5;
  m.y = triangle({7, 8, 9});
  struct Case {
    const char* type;
    int i, j;
    double value;
  };
  // Infinite results are replaced by finite limits: the logarithm of 0 becomes -10000000 and 1 /
  // (1 - 1) becomes 10000000, whose logarithm is 16.118. An ordinary value follows the formula,
  // 0.2 / 0.8 = 0.25. The custom type takes its cell from m.y instead of f, and an unknown type
  // gives 0.
  const Case cases[] = {
      {"fst", 2, 0, 0.2},
      {"log_fst", 1, 0, -10000000},
      {"log_fst", 2, 0, std::log(0.2)},
      {"log_fst", 1, 1, 0},
      {"slatkinlinearfst", 2, 1, 10000000},
      {"slatkinlinearfst", 1, 1, 1},  // 0.5 / (1 - 0.5), on the diagonal too
      {"log_slatkinlinearfst", 2, 1, 16.11809565095832},
      {"log_slatkinlinearfst", 1, 0, -10000000},
      {"log_slatkinlinearfst", 2, 0, std::log(0.25)},
      {"log_slatkinlinearfst", 1, 1, 0},
      {"nm", 2, 0, 2.0},
      {"nm", 1, 0, -10000000},
      {"nm", 1, 1, 0},
      {"custom", 2, 1, 9},
      {"other", 2, 0, 0},
  };
  for (const Case& c : cases) {
    m.yMatrixType = c.type;
    EXPECT_DOUBLE_EQ(m.FstMatr_funct(c.i, c.j, f), c.value) << c.type << " " << c.i << "," << c.j;
  }
}

TEST_F(MantelRun, SimpleTestReport) {
  use({"p1", "p2", "p3", "p4", "p5"});
  const std::string out = run(100);
  EXPECT_EQ(out.find(std::string(79, '=') + "\n== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n"), 0u);
  EXPECT_NE(out.find("Labels of population samples={\n   \"p1\"\n"), std::string::npos);
  // The report prints full symmetric rows, so the first row is the first column of the stored
  // triangle: cells (1,0), (2,0), (3,0) and (4,0) are 10, 25, 32 and 45.
  EXPECT_NE(out.find("   \"p5\"\n}\n\nList of matrices:\n  X1={\n   0 10 25 32 45 \n"), std::string::npos);
  EXPECT_NE(out.find("  Y (fst)={\n   0 0.12 0.25 0.31 0.4 \n"), std::string::npos);
  EXPECT_NE(out.find("\nCorrelation coefficient (rY1)    : 0.980424\n"), std::string::npos);
  EXPECT_NE(out.find("\nMean value  X1                     : 24.300000\n"), std::string::npos);
  EXPECT_NE(out.find("\n\nSignificance testing (100 permutations for Mantel test)\n====================\n\n"
                     "P(rY1 rand >= rY1 obs)            : "),
            std::string::npos);
  // Each permutation falls into exactly one of the three counters. Their split is left open
  // because this test sets no seed.
  EXPECT_EQ(m.smallerY1 + m.equalY1 + m.largerY1, 100);
  EXPECT_TRUE(log_has("\nStarting 100 permutations ...\n"));
  EXPECT_TRUE(log_has("\ndone in "));
}

TEST_F(MantelRun, NavigationNamesThePass) {
  settings options;
  options.tree_script_name = my_string((dir_ / "tree.js").string().c_str());
  options.result_file_name = my_string((dir_ / "result.htm").string().c_str());
  options.run_stamp = "run1";
  options.result_stream = nullptr;
  // The run reaches these options through a pointer to the local object, which therefore has to
  // outlive both runs.
  m.profile.runSettings = &options;
  use({"Group1", "Group2", "Group3"});
  pops.clear();
  for (const char* name : {"Group1", "Group2", "Group3"}) {
    pops.push_back(std::make_unique<Population>(my_string(name)));
    pops.back()->isPooledGroup = true;
  }
  m.yMatrixLabels = std::vector<my_string>{"Group1", "Group2", "Group3"};
  run(0);
  // Clearing the flag on the first population alone is enough to turn the second run into a
  // population pass. Its entries are added to the same script after those of the group pass.
  pops[0]->isPooledGroup = false;
  run(0);
  std::ifstream in(dir_ / "tree.js");
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t group = script.find("\"Mantel test\", \"result.htm#run1_gr_mantel\"");
  const std::size_t groupDoc = script.find("\"Matrix correlation\", \"result.htm#run1_gr_dm_correl\"");
  const std::size_t pop = script.find("result.htm#run1_pop_mantel");
  EXPECT_NE(group, std::string::npos) << script;
  EXPECT_LT(group, groupDoc);
  EXPECT_LT(groupDoc, pop);
  EXPECT_NE(script.find("result.htm#run1_pop_dm_correl"), std::string::npos);
}

TEST_F(MantelRun, NoPermutationsNoSignificanceBlock) {
  // Four of the five rows are used, so the correlation rests on six cells and is still reported
  // without permutations.
  use({"p1", "p2", "p3", "p4"});
  const std::string out = run(0);
  EXPECT_NE(out.find("Correlation coefficient (rY1)"), std::string::npos);
  EXPECT_EQ(out.find("Significance"), std::string::npos);
  EXPECT_FALSE(log_has("Starting"));
  EXPECT_EQ(m.numPermutations, 0);
}

TEST_F(MantelRun, ThreeLabelsAndYEqualToX1) {
  // rY1 = 1; only the identity among the six arrangements gives the observed Z.
  use({"p1", "p2", "p3"});
  // Ten cells keep the order at 5 to match the five row labels. The three labels select only the
  // first three cells, so the zeros never enter the statistics.
  m.x1 = triangle({0.3, 0.1, 0.2, 0, 0, 0, 0, 0, 0, 0});
  fst = m.x1;
  long seed = -77;
  ran3(&seed);
  run(6000);
  EXPECT_NEAR(m.rY1, 1, 1e-12);
  EXPECT_NEAR(m.determination, 1, 1e-12);
  // The observed Z is 0.09 + 0.01 + 0.04 = 0.14, a sum of squares. Pairing the three distinct
  // values in any other way gives less, so no arrangement can exceed it.
  EXPECT_EQ(m.largerY1, 0);
  // The variance of a share of 1/6 is 1/6 * 5/6 = 5/36, which over 6000 draws allows a difference
  // of about 0.019.
  EXPECT_NEAR(m.pY1, 1.0 / 6, 4 * std::sqrt(5.0 / 36 / 6000));
}

TEST_F(MantelRun, LabelErrorAndMinimumSizes) {
  // "P2" differs from the row label only in case, which shows that the lookup is case-sensitive.
  // The report then holds the error and nothing else.
  use({"p1", "P2", "p3"});
  std::string out = run(10);
  EXPECT_EQ(out,
            "  Error while checking matrices, Label(s) not found\n"
            "  check the labels defined in the\n"
            "  DistMatMantel and UsedYMatrixLabels sections\n");
  EXPECT_TRUE(log_has("   Mantel::do_mantel_test(...): error while checking matrices, Label(s) not found\n"
                      "                                check the labels defined in the \n"
                      "                                DistMatMantel and UsedYMatrixLabels sections\n"));

  m.matrixNumber = 3;
  use({"p1", "p2", "p3"});
  out = run(10);
  EXPECT_NE(out.find("   \"p3\"\nThe minimum size of matrices is 4 in order to perform a Mantel test\n"
                     "Computations were not performed...\n"),
            std::string::npos);
  // The size check ends the report inside the list of labels, before its closing brace and before
  // any matrix is printed.
  EXPECT_EQ(out.find('}'), std::string::npos);

  m.matrixNumber = 2;
  use({"p1", "p2"});
  out = run(10);
  EXPECT_NE(out.find("   \"p2\"\nThe minimum size of matrices is 3 in order to perform a Mantel test\n"),
            std::string::npos);
  EXPECT_FALSE(log_has("Starting"));

  // Custom Y: the labels are looked up among the row labels only.
  m.yMatrixType = "custom";
  m.y = triangle(kX2);
  // With no populations left, the labels can only be found among the Y matrix row labels.
  pops.clear();
  use({"p2", "p4", "p5"});
  out = run(0);
  EXPECT_NE(out.find("Labels of Y matrix rows={\n"), std::string::npos);
  // The labels stand for rows 1, 3 and 4 counted from 0, so the printed cells are (3,1) = 2, (4,1)
  // = 7 and (4,3) = 8 of kX2.
  EXPECT_NE(out.find("  Y (custom)={\n   0 2 7 \n   2 0 8 \n   7 8 0 \n"), std::string::npos);
}

TEST_F(MantelRun, MatricesOfIdenticalCellsAreNotTested) {
  use({"p1", "p2", "p3", "p4"});
  // A constant X1: no correlation, no count, one line naming the matrix.
  m.x1 = triangle(std::vector<double>(10, 5.0));
  std::string out = run(50);
  EXPECT_NE(out.find("\nCorrelation coefficient (rY1)    : N.A.\n"), std::string::npos);
  EXPECT_NE(out.find("\nTest not possible: matrix X1 has identical cells\n"), std::string::npos);
  EXPECT_NE(out.find("P(rY1 rand >= rY1 obs)            : N.A.\n"), std::string::npos);
  EXPECT_EQ(out.find("No. of"), std::string::npos);
  // NaN marks a p-value that was not computed, so it cannot be mistaken for a share of 0. The
  // counters stay at 0 because no permutation is counted.
  EXPECT_TRUE(std::isnan(m.pY1));
  EXPECT_EQ(m.equalY1, 0);

  // A constant Y in the partial test: all four statistics, one line.
  m.x1 = triangle(kX1);
  m.matrixNumber = 3;
  fst = triangle(std::vector<double>(10, 0.1));
  out = run(50);
  EXPECT_NE(out.find("\nPartial correlation  (rY2_1)      : N.A.\n"), std::string::npos);
  EXPECT_NE(out.find("\nTest not possible: matrix Y has identical cells\n"), std::string::npos);
  // Searches again behind the first message. A constant Y spoils all the statistics, yet the
  // reason must be given only once.
  EXPECT_EQ(out.find("Test not possible", out.find("identical cells") + 1), std::string::npos);
  EXPECT_EQ(out.find("No. of"), std::string::npos);
}

TEST_F(MantelRun, PerfectlyCorrelatedExplanatoryMatrices) {
  use({"p1", "p2", "p3", "p4", "p5"});
  m.matrixNumber = 3;
  run(0);  // a first pass leaves determinations behind
  ASSERT_TRUE(std::isfinite(m.determination));
  // With X2 equal to X1 the correlation between them is 1, so the partial denominators and the
  // regression determinant vanish. The finite determination from the first pass must not show up
  // in this report.
  m.x2 = m.x1;
  const std::string out = run(20);
  EXPECT_NE(out.find("\nTotal determination of Y (%)      : N.A.\n"), std::string::npos);
  EXPECT_NE(out.find("\nDetermination of Y by X1(%)       : N.A.\n"), std::string::npos);
  EXPECT_NE(out.find("\nTest not possible: matrices X1 and X2 are perfectly correlated\n"), std::string::npos);
  // The simple correlations are still tested.
  EXPECT_NE(out.find("No. of smaller rand rY1           : "), std::string::npos);
  EXPECT_NE(out.find("P(rY1_2 rand >= rY1_2 obs)        : N.A.\n"), std::string::npos);
  // The correlation of Y with X1 alone does not depend on X2, so all 20 permutations are still
  // counted for it.
  EXPECT_EQ(m.smallerY1 + m.equalY1 + m.largerY1, 20);
}

// Runs the printing methods directly on one statistics object, first after a simple test and then
// after a partial one.
TEST(MantelStatistics, StandAlonePrinters) {
  RectMat Y = square(kY), X1 = square(kX1), X2 = square(kX2);
  TCorrelMat t;
  t.compute_correlation(Y, X1);
  std::ostringstream block, tabs, sig, words, html;
  t.print_correlations(block);
  EXPECT_EQ(block.str().rfind("Mean value Y                      : 0.234000\n", 0), 0u);
  t.print_correlations_2sim(block, tabs);
  EXPECT_NE(block.str().find("Correlation coefficient (rY1)     : 0.980424\n"), std::string::npos);
  // The expected text is 19 characters long, so this position means the line ends with the
  // correlation and its square.
  EXPECT_EQ(tabs.str().find("\t0.980424\t0.961231\n"), tabs.str().size() - 19);
  long seed = -5;
  ran3(&seed);
  t.test_correlation(Y, X1, 10);
  t.print_p_values(sig);
  EXPECT_NE(sig.str().find("\n\nP(ZY1 rand >= ZY1 obs)            : "), std::string::npos);
  t.print_p_values_2sim(sig, tabs);
  EXPECT_NE(tabs.str().find("Significance level: p="), std::string::npos);
  // Writes the same sentences to a plain stream and an HTML stream; only the second needs the
  // less-than sign escaped.
  t.print_p_values_new(words, html, false);
  EXPECT_NE(words.str().find("between d_gen and d_geo: r = 0.980424"), std::string::npos);
  EXPECT_NE(words.str().find("Number of random Z < observed Z: "), std::string::npos);
  EXPECT_NE(html.str().find("Number of random Z &lt; observed Z: "), std::string::npos);
  EXPECT_NE(words.str().find("p[random Z >= observed Z] = "), std::string::npos);

  // Reuses the object of the simple test. The call with three matrices switches it to the partial
  // form, after which print_p_values also writes the rows for X2 and for the partial correlations.
  t.compute_correlation(Y, X1, X2);
  EXPECT_EQ(t.matrixNumber, 3);
  t.test_correlation(Y, X1, X2, 10);
  EXPECT_EQ(t.smallerY2_1 + t.equalY2_1 + t.largerY2_1, 10);
  std::ostringstream partial;
  t.print_p_values(partial);
  EXPECT_NE(partial.str().find("P(ZY2 rand >= ZY2 obs)"), std::string::npos);
  EXPECT_NE(partial.str().find("P(rY2_1 rand >= rY2_1 obs)"), std::string::npos);
}

}  // namespace
