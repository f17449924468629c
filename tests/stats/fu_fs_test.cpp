#include "stats/fu_fs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/ewens_exact.h"
#include "stats/theta.h"
#include "support/log_fixture.h"

namespace {

class FuFsTest : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    ASSERT_EQ(b.re_allocate_matrix(200, 80), 1);
  }
  int fs_of(double theta, int k, double n, bool report = true) {
    return ewens::fu_fs(theta, k, n, fs, report, b, exist);
  }

  BnumMat b;
  int exist = 1;
  double fs = 123.0;
};

// n = 4, theta = 2: P(K = k) = 12, 44, 48, 16 out of 120, so
// S' = P(K >= k) is 108/120, 64/120 and 16/120 for k = 2, 3, 4.
TEST_F(FuFsTest, SmallSampleByHand) {
  struct Case {
    int k;
    double fs;
  };
  for (Case c : {Case{2, std::log(9.0)}, Case{3, std::log(64.0 / 56)}, Case{4, std::log(16.0 / 104)}}) {
    EXPECT_EQ(fs_of(2.0, c.k, 4.0), 1);
    EXPECT_NEAR(fs, c.fs, 1e-8) << "k " << c.k;
  }
}

// Both tails summed exactly. A small S' (far more alleles than theta
// predicts, Fs strongly negative) keeps its precision down to about 1e-12;
// theta = 0.3 and k = 12 has S' near 1e-12.
TEST_F(FuFsTest, AgainstExactStirlingNumbers) {
  for (double theta : {0.3, 1.0, 4.5, 20.0}) {
    for (int k = 2; k <= 15; ++k) {
      if (ewtest::prob_at_least(15, k, theta) < 1e-12) continue;
      const double exact = std::log(ewtest::prob_at_least(15, k, theta) / ewtest::prob_less_than(15, k, theta));
      ASSERT_EQ(fs_of(theta, k, 15.0), 1) << theta << " " << k;
      EXPECT_NEAR(fs, exact, 1e-6 * std::max(1.0, std::fabs(exact))) << theta << " " << k;
    }
  }
}

// The far lower tail, where S' = 1 - P(K < k) would be rounding noise. For
// k = n and theta = 2, S' = P(K = n) = 2^n / (n + 1)!, by hand. The other
// values from unsigned Stirling numbers in exact rational arithmetic
// (Python fractions: S' = sum_{j >= k} |s(n, j)| theta^j / theta^(n rising)).
TEST_F(FuFsTest, FarLowerTail) {
  for (int n : {20, 25, 30, 40}) {
    const double lnS = n * std::log(2.0) - std::lgamma(n + 2.0);
    ASSERT_EQ(fs_of(2.0, n, n), 1) << n;
    EXPECT_NEAR(fs, lnS - std::log1p(-std::exp(lnS)), 1e-9 * std::fabs(lnS)) << n;
  }
  struct Case {
    int n, k;
    double theta, fs;
  };
  for (Case c : {Case{20, 20, 2.0, -31.5171952873}, Case{25, 25, 2.0, -43.9330222470},
                 Case{30, 30, 2.0, -57.2978081365}, Case{40, 40, 2.0, -86.3083245591},
                 Case{60, 30, 29.0 / 30.0, -51.7068136490}}) {
    ASSERT_EQ(fs_of(c.theta, c.k, c.n), 1) << c.n << " " << c.k;
    EXPECT_NEAR(fs, c.fs, 1e-8 * std::fabs(c.fs)) << c.n << " " << c.k;
  }
  // A sample past the default table: the tail terms come from a wider one.
  ASSERT_EQ(fs_of(2.0, 150, 150.0), 1);
  EXPECT_NEAR(fs, 150 * std::log(2.0) - std::lgamma(152.0), 1e-9 * 700);
}

TEST_F(FuFsTest, NotComputable) {
  // One allele: S' = 1.
  EXPECT_EQ(fs_of(2.0, 1, 10.0), 0);
  EXPECT_EQ(fs, infinite_theta);
  EXPECT_FALSE(log_has("#[WARNING"));

  // No diversity: reported for the observed sample only.
  fs = 1.0;
  EXPECT_EQ(fs_of(0.0, 3, 10.0, false), 0);
  EXPECT_EQ(fs, infinite_theta);
  EXPECT_FALSE(log_has("#[WARNING"));
  EXPECT_EQ(fs_of(0.0, 3, 10.0), 0);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 187));

  fs = 1.0;
  EXPECT_EQ(fs_of(10001.0, 3, 10.0), 0);
  EXPECT_EQ(fs, infinite_theta);

  // Too large: Fs unchanged.
  fs = 1.0;
  EXPECT_EQ(fs_of(2.0, 3, 5000.0), 0);
  EXPECT_EQ(fs, 1.0);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 179));
  EXPECT_EQ(fs_of(2.0, 1000, 4000.0, false), 0);
  EXPECT_EQ(fs, 1.0);
}

TEST_F(FuFsTest, TableValuesBeyondTheDoubleRangeLeaveFsUnchanged) {
  fs = 1.0;
  EXPECT_EQ(fs_of(50.0, 760, 2000.0), 0);
  EXPECT_EQ(fs, 1.0);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 179));
}

TEST(FuFsFromProbability, Extremes) {
  double fs = 7.0;
  bool negative = true;
  EXPECT_EQ(ewens::fu_fs_from_probability(0.5L, fs, &negative), 1);
  EXPECT_EQ(fs, 0.0);
  EXPECT_FALSE(negative);
  EXPECT_EQ(ewens::fu_fs_from_probability(0.0L, fs, &negative), 0);
  EXPECT_EQ(fs, -infinite_theta);
  EXPECT_EQ(ewens::fu_fs_from_probability(1.0L, fs, &negative), 0);
  EXPECT_EQ(fs, infinite_theta);
  fs = 7.0;
  EXPECT_EQ(ewens::fu_fs_from_probability(-0.25L, fs, &negative), 0);
  EXPECT_TRUE(negative);
  EXPECT_EQ(fs, 7.0);
}

}  // namespace
