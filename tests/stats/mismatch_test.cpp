#include "stats/mismatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/sentinels.h"
#include "support/haplotypes.h"

namespace {

using vs_test::HaplotypeList;

TEST(MismatchObserved, PairsPerClass) {
  // Copies 3 and 2 at distance 2.4: 3 + 1 pairs within, 6 between.
  HaplotypeList h{{"a", 3}, {"b", 2}};
  RectMat d(2, 2);
  d(1, 0) = 2.4;
  EXPECT_EQ(observed_mismatch(h.list(), d, 2), (std::vector<int>{4, 0, 6, 0, 0}));
  // A distance beyond the classes (a matrix of another list) is not counted.
  d(1, 0) = 7;
  EXPECT_EQ(observed_mismatch(h.list(), d, 2), (std::vector<int>{4, 0, 0, 0, 0}));
}

TEST(MismatchMoments, HandComputed) {
  // T = 6, S1 = 8, S2 = 14: mean 4/3, variance (14 - 64/6)/5 = 2/3 < mean,
  // so theta0 = 0 and tau = mean; raggedness (1 + 1 + 9) / 36.
  const std::vector<int> x{1, 2, 3};
  const MismatchMoments m = mismatch_moments(x, 2);
  EXPECT_EQ(m.pairs, 6.0);
  EXPECT_DOUBLE_EQ(m.mean, 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(m.variance, 2.0 / 3.0);
  EXPECT_EQ(m.theta0, 0.0);
  EXPECT_DOUBLE_EQ(m.tau, 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(m.raggedness, 11.0 / 36.0);
}

// Rogers and Harpending (1992): theta0 = sqrt(v - m), tau = m - theta0.
TEST(MismatchDistribution, SuddenExpansionByHand) {
  const std::vector<int> x{10, 20, 30, 20, 10, 5, 5};
  const MismatchMoments m = mismatch_moments(x, 6);
  EXPECT_EQ(m.pairs, 100.0);
  EXPECT_DOUBLE_EQ(m.mean, 2.35);
  EXPECT_NEAR(m.variance, 2.351010101010101, 1e-14);
  EXPECT_NEAR(m.theta0, 0.03178208630818826, 1e-12);
  EXPECT_NEAR(m.tau, 2.3182179136918117, 1e-12);
  EXPECT_DOUBLE_EQ(m.raggedness, 0.045);

  // E_i = T a^i / (theta0 + 1) e^-tau sum_{j<=i} (tau (theta0 + 1) / theta0)^j / j!
  const double expected[] = {9.541634330065003,   22.41349954189718,    26.3294174009309,
                             20.623300078507658,  12.117552770127688,   5.696948816475248,
                             2.2323961799328496,  0.7499606361485458,   0.22049618356489223,
                             0.05763694263312608, 0.013562370071700537, 0.002901833337673389,
                             0.0005692701506315759};
  const ExpectedMismatch e = expected_mismatch(m.pairs, m.theta0, m.tau, 6);
  ASSERT_EQ(e.expected.size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(e.expected[i], expected[i], 1e-10 * expected[i] + 1e-13) << i;
  EXPECT_EQ(e.lastClass, 12);

  // Classes 6 to 12 form a pool that never reaches 5 and drop out; 6 classes
  // remain, so 4 degrees of freedom, P = e^(-chi2/2) (1 + chi2/2).
  const MismatchFit f = mismatch_fit(x, e.expected, e.lastClass);
  EXPECT_EQ(f.df, 4);
  EXPECT_NEAR(f.chi2, 1.267767037371623, 1e-9);
  EXPECT_NEAR(f.pValue, 0.8668201087250912, 1e-5);
}

TEST(MismatchDistribution, ConstantSizeWhenTauIsZero) {
  // tau <= 0: E_i = T a^i / (theta0 + 1), a = theta0 / (theta0 + 1); no last class.
  const ExpectedMismatch e = expected_mismatch(10, 1.0, 0.0, 1);
  EXPECT_DOUBLE_EQ(e.expected[0], 5.0);
  EXPECT_DOUBLE_EQ(e.expected[1], 2.5);
  EXPECT_DOUBLE_EQ(e.expected[2], 1.25);
  EXPECT_EQ(e.lastClass, 0);
  // Without pairs nothing is expected, and nothing is undefined.
  const ExpectedMismatch none = expected_mismatch(0, 0.0, 0.0, 1);
  EXPECT_EQ(none.expected, (std::vector<double>{0, 0, 0}));
}

TEST(MismatchDistribution, LongTailStaysFinite) {
  // tau far beyond what e^tau and x^j / j! survive separately.
  const ExpectedMismatch e = expected_mismatch(1000, 50.0, 800.0, 1000);
  double total = 0;
  for (double v : e.expected) {
    ASSERT_TRUE(std::isfinite(v));
    total += v;
  }
  EXPECT_GT(total, 900.0);  // almost every pair lies within the classes
  EXPECT_GT(e.lastClass, 800);
}

TEST(MismatchFit, PoolingOfSmallClasses) {
  // Expected 3, 9, 1, 1, 1, 6: classes 2 and 3 join class 0 (3 + 1 + 1 = 5),
  // class 4 opens a pool that stays below 5 and drops; one degree of freedom.
  const std::vector<double> e{3, 9, 1, 1, 1, 6};
  const std::vector<int> o{4, 8, 2, 0, 1, 7};
  const MismatchFit f = mismatch_fit(o, e, 5);
  EXPECT_EQ(f.df, 1);
  EXPECT_NEAR(f.chi2, 1.0 / 5 + 1.0 / 9 + 1.0 / 6, 1e-12);
  EXPECT_NEAR(f.pValue, std::erfc(std::sqrt(f.chi2 / 2)), 1e-5);
  // Two classes left: no degree of freedom, no p-value.
  const MismatchFit two = mismatch_fit(std::vector<int>{8, 7}, std::vector<double>{9, 6}, 1);
  EXPECT_EQ(two.df, 0);
  EXPECT_EQ(two.pValue, not_available);
}

TEST(MismatchDistribution, TwoCopiesAtDistanceThree) {
  HaplotypeList h{{"a", 1}, {"b", 1}};
  RectMat d(2, 2);
  d(1, 0) = 3;
  const MismatchDistribution m = mismatch_distribution(h.list(), d, 3);
  EXPECT_EQ(m.observed, (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(m.moments.pairs, 1.0);
  EXPECT_EQ(m.moments.mean, 3.0);
  EXPECT_EQ(m.moments.variance, 0.0);
  EXPECT_EQ(m.moments.theta0, 0.0);
  EXPECT_EQ(m.moments.tau, 3.0);
  EXPECT_EQ(m.expected, std::vector<double>(7, 0.0));
  EXPECT_EQ(m.lastClass, 0);
  EXPECT_EQ(m.fit.chi2, 0.0);
  EXPECT_EQ(m.fit.df, 0);
  // No test is possible: not available, not a significant 0.
  EXPECT_EQ(m.fit.pValue, not_available);
}

}  // namespace
