#include "stats/fu_fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    return ewens::fu_fs(theta, k, n, fs, report, b);
  }

  BnumMat b;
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
  // A sample past the default table.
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

  // theta beyond the Ewens probabilities, more alleles than gene copies:
  // no value inside the bounds goes without its warning.
  fs = 1.0;
  EXPECT_EQ(fs_of(10001.0, 3, 10.0), 0);
  EXPECT_EQ(fs, infinite_theta);
  EXPECT_TRUE(log_has("\t\tFu's Fs not computed: theta(pi) = 10001 is above 10000\n"));
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 105));
  EXPECT_EQ(fs_of(2.0, 12, 10.0), 0);
  EXPECT_EQ(fs, -infinite_theta);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 179));

}

// The refused bounds: 5000 gene copies or 1000 alleles, Fs unchanged.
TEST_F(FuFsTest, TooLargeSamplesAreRefused) {
  fs = 1.0;
  EXPECT_EQ(fs_of(2.0, 1000, 4000.0, false), 0);
  EXPECT_EQ(fs, 1.0);
  EXPECT_FALSE(log_has("#[WARNING"));
  EXPECT_EQ(fs_of(2.0, 3, 5000.0), 0);
  EXPECT_EQ(fs, 1.0);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 179));
}

// Samples whose Stirling numbers pass the double range, up to the largest
// allowed. Each value is ln(sum_{j >= k} |s(n, j)| theta^j / sum_{j < k}
// |s(n, j)| theta^j) with the unsigned Stirling numbers of the first kind
// computed in exact big-integer arithmetic (Python integers, theta taken as
// the exact decimal written here) and the log of the ratio of the two exact
// sums taken to 40 digits (Python decimal). Some lie far in the lower tail
// (S' down to e^-740), some near Fs = 0, some with 1 - S' tiny.
TEST_F(FuFsTest, LargeSamplesAgainstExactArithmetic) {
  struct Case {
    int n, k;
    double theta, fs;
  };
  for (Case c : {Case{1650, 700, 187.2856, -130.5599657219039}, Case{1700, 700, 190.0, -120.08878154385721},
                 Case{1700, 700, 500.0, 4.314985823944683}, Case{2000, 836, 384.907, -25.520109616994908},
                 Case{2000, 760, 50.0, -739.2942667609781}, Case{1000, 999, 2.0, -5213.461533007026},
                 Case{1000, 2, 20.0, 96.00826601335771}, Case{4999, 999, 150.0, -236.76584341857736},
                 Case{4999, 999, 375.0, 0.01769403174731537}, Case{4999, 2, 50.0, 277.61613578564925},
                 Case{4999, 999, 9999.5, 4914.860031747847}, Case{4999, 500, 10.0, -751.7037427807185}}) {
    ASSERT_EQ(fs_of(c.theta, c.k, c.n), 1) << c.n << " " << c.k << " " << c.theta;
    EXPECT_NEAR(fs, c.fs, 1e-9 * std::max(1.0, std::fabs(c.fs))) << c.n << " " << c.k << " " << c.theta;
  }
  EXPECT_FALSE(log_has("#[WARNING"));
}

TEST(FuFsFromLogTails, Extremes) {
  constexpr long double none = -std::numeric_limits<long double>::infinity();
  double fs = 7.0;
  bool negative = true;
  EXPECT_EQ(ewens::fu_fs_from_log_tails({std::log(0.5L), std::log(0.5L)}, fs, &negative), 1);
  EXPECT_EQ(fs, 0.0);
  EXPECT_FALSE(negative);
  // S' = 0 and S' = 1.
  EXPECT_EQ(ewens::fu_fs_from_log_tails({none, 0.0L}, fs, &negative), 0);
  EXPECT_EQ(fs, -infinite_theta);
  EXPECT_EQ(ewens::fu_fs_from_log_tails({0.0L, none}, fs, &negative), 0);
  EXPECT_EQ(fs, infinite_theta);
  EXPECT_FALSE(negative);
  // No probability at all.
  fs = 7.0;
  EXPECT_EQ(ewens::fu_fs_from_log_tails({none, none}, fs, &negative), 0);
  EXPECT_TRUE(negative);
  EXPECT_EQ(fs, 7.0);
  EXPECT_EQ(ewens::fu_fs_from_log_tails({std::nanl(""), 0.0L}, fs, &negative), 0);
  EXPECT_TRUE(negative);
  EXPECT_EQ(fs, 7.0);
}

}  // namespace
