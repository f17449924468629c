#include "population/fu_fs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ewens_exact.h"
#include "population/theta.h"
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
