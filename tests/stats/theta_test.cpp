#include "stats/theta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/ewens_exact.h"

namespace {

TEST(HarmonicSums, TenGeneCopies) {
  const HarmonicSums h = harmonic_sums(10);
  EXPECT_DOUBLE_EQ(h.a1, 7129.0 / 2520.0);  // 1 + 1/2 + ... + 1/9
  EXPECT_NEAR(h.a2, 1.5397677311665408, 1e-15);
  EXPECT_EQ(harmonic_sums(1).a1, 0.0);
}

TEST(ThetaS, SegregatingSites) {
  const ThetaEstimate t = theta_from_segregating_sites(10, 5);
  EXPECT_DOUBLE_EQ(t.theta, 5 / (7129.0 / 2520.0));
  // sqrt((a1^2 S + a2 S^2) / (a1^2 (a1^2 + a2))), by hand.
  EXPECT_NEAR(t.sd, 1.0138984495293029, 1e-14);
  const ThetaEstimate one = theta_from_segregating_sites(1, 5);
  EXPECT_EQ(one.theta, 0.0);
  EXPECT_EQ(one.sd, 0.0);
}

TEST(ThetaPi, PairwiseDifferences) {
  const ThetaEstimate t = theta_from_pairwise_differences(10, 2.0);
  EXPECT_EQ(t.theta, 2.0);
  // Tajima (1983): (n+1)/(3(n-1)) pi + 2(n^2+n+3)/(9n(n-1)) pi^2 = 22/27 + 904/810.
  EXPECT_NEAR(t.sd, std::sqrt(22.0 / 27 + 904.0 / 810), 1e-15);
  const ThetaEstimate one = theta_from_pairwise_differences(1, 7.0);
  EXPECT_EQ(one.theta, 0.0);
  EXPECT_EQ(one.sd, 0.0);
}

TEST(ExpectedAlleles, SumOfTheta) {
  EXPECT_EQ(expected_num_alleles(0.0, 10), 1.0);
  EXPECT_EQ(expected_num_alleles(1.0, 0), 0.0);
  EXPECT_DOUBLE_EQ(expected_num_alleles(1.0, 3), 1 + 1.0 / 2 + 1.0 / 3);
  EXPECT_DOUBLE_EQ(expected_num_alleles(2.0, 2), 1 + 2.0 / 3);
}

TEST(GeneDiversity, CountsAndFrequencies) {
  // Copies 3 and 1 of four: sum p^2 = 10/16, H = 4/3 (6/16) = 0.5.
  const std::vector<double> counts{3, 1};
  const Homozygosity h = sample_homozygosity(2, 4, counts);
  EXPECT_DOUBLE_EQ(h.geneDiversity, 0.5);
  EXPECT_DOUBLE_EQ(h.homozygosity, 0.5);
  ASSERT_TRUE(h.sumSquares);
  EXPECT_DOUBLE_EQ(*h.sumSquares, 0.625);
  // Values below 1 are frequencies already.
  const std::vector<double> freqs{0.75, 0.25};
  EXPECT_DOUBLE_EQ(sum_squared_frequencies(freqs, 4), 0.625);
  // Nei (1987), eq. 8.12: 2/(n(n-1)) (2(n-2)(s3 - s2^2) + s2 - s2^2) = 0.0703125.
  const GeneDiversitySd sd = gene_diversity_sd(counts, 4);
  EXPECT_DOUBLE_EQ(sd.sumSquares, 0.625);
  ASSERT_TRUE(sd.sd);
  EXPECT_DOUBLE_EQ(*sd.sd, std::sqrt(0.0703125));
}

TEST(GeneDiversity, DegenerateSamples) {
  const std::vector<double> distinct{1, 1, 1};
  const Homozygosity all = sample_homozygosity(3, 3, distinct);
  EXPECT_EQ(all.geneDiversity, 1.0);
  EXPECT_EQ(all.homozygosity, 0.0);
  EXPECT_FALSE(all.sumSquares);
  const std::vector<double> single{5};
  const Homozygosity mono = sample_homozygosity(1, 5, single);
  EXPECT_EQ(mono.geneDiversity, 0.0);
  EXPECT_EQ(mono.homozygosity, 1.0);
  const std::vector<double> one{1};
  const Homozygosity tiny = sample_homozygosity(2, 1, one);
  EXPECT_EQ(tiny.geneDiversity, 0.0);
  EXPECT_EQ(tiny.homozygosity, 1.0);
  // One gene copy is one class of one, yet has no diversity.
  const Homozygosity lone = sample_homozygosity(1, 1, one);
  EXPECT_EQ(lone.geneDiversity, 0.0);
  EXPECT_EQ(lone.homozygosity, 1.0);
  EXPECT_EQ(gene_diversity_sd(one, 1).sd, 0.0);
}

TEST(ThetaHom, SolvesTheHomozygosityEquation) {
  // g(theta) = theta (1 + 2 (theta + 1) / ((theta + 2)(theta + 3))), F = 1 / (1 + g(theta)):
  // g(1) = 4/3, g(10) = 10 + 220/156, g(0.01) = 0.01 (1 + 2.02 / 6.0501).
  struct Case {
    double theta, F;
  };
  for (const Case c : {Case{1.0, 3.0 / 7.0}, Case{10.0, 1.0 / (11.0 + 220.0 / 156.0)},
                       Case{0.01, 1.0 / (1.01 + 0.0202 / 6.0501)}})
    EXPECT_NEAR(theta_from_homozygosity(c.F), c.theta, 1e-6) << c.theta;
  // sH (theta+2)^2 (theta+3)^2 / (F^2 (theta+1) ((theta+2)(theta+3)(theta+4) + 10(theta+2) + 4)).
  EXPECT_NEAR(theta_hom_sd(1.0, 3.0 / 7.0, 0.1), 14.4 / ((18.0 / 49.0) * 94.0), 1e-14);
}

// Ewens probabilities for n = 3: P(K=1) = 2/((t+1)(t+2)), P(K=2) = 3t/((t+1)(t+2)),
// P(K=3) = t^2/((t+1)(t+2)).
class StirlingEwensProbabilities : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(table.re_allocate_matrix(10, 10), 1); }
  static double expected(int k, double t) {
    const double d = (t + 1) * (t + 2);
    return k == 1 ? 2 / d : k == 2 ? 3 * t / d : t * t / d;
  }
  BnumMat table;
};

TEST_F(StirlingEwensProbabilities, ThreeGeneCopies) {
  for (double t : {0.3, 1.5, 12.0}) {
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(proba_exactly_k(table, k, 3, t), expected(k, t), 1e-9) << k;
    EXPECT_NEAR(static_cast<double>(proba_less_than_k(table, 3, 3, t)), expected(1, t) + expected(2, t), 1e-9);
    EXPECT_EQ(proba_less_than_k(table, 1, 3, t), 0.0L);
    EXPECT_NEAR(static_cast<double>(proba_less_than_k(table, 5, 3, t)), 1.0, 1e-9);
  }
}

TEST_F(StirlingEwensProbabilities, LimitCases) {
  EXPECT_GT(proba_exactly_k(table, 3, 3, 1.0), 0.0);  // k = n is possible
  EXPECT_EQ(proba_exactly_k(table, 4, 3, 1.0), 0.0);
  EXPECT_EQ(proba_exactly_k(table, 1, 3, 0.0), 1.0);
  EXPECT_EQ(proba_exactly_k(table, 2, 3, 0.0), 0.0);
  EXPECT_EQ(proba_exactly_k(table, 2, 3, 10001.0), 0.0);
  EXPECT_EQ(proba_less_than_k(table, 2, 3, 10001.0), 0.0L);
}

// Without diversity the sample holds a single allele, whatever the sign.
TEST_F(StirlingEwensProbabilities, NoDiversityMeansOneAllele) {
  for (double t : {0.0, -0.5}) {
    EXPECT_EQ(proba_exactly_k(table, 1, 3, t), 1.0);
    EXPECT_EQ(proba_exactly_k(table, 3, 3, t), 0.0);
    EXPECT_EQ(proba_less_than_k(table, 1, 3, t), 0.0L);
    EXPECT_EQ(proba_less_than_k(table, 2, 3, t), 1.0L);
    EXPECT_EQ(proba_less_than_k(table, 3, 3, t), 1.0L);
  }
}

TEST_F(StirlingEwensProbabilities, NoGeneCopies) {
  EXPECT_EQ(proba_exactly_k(table, 1, 0, 1.0), 0.0);
  EXPECT_EQ(proba_less_than_k(table, 3, 0, 1.0), 0.0L);
}

TEST_F(StirlingEwensProbabilities, InfiniteTableEntryIsNotAvailable) {
  table.cells[2][1] = INFINITY;  // B(3, 2)
  EXPECT_EQ(proba_exactly_k(table, 2, 3, 1.0), not_available);
  EXPECT_NEAR(proba_exactly_k(table, 3, 3, 1.0), expected(3, 1.0), 1e-9) << "reads B(3, 3) only";
  EXPECT_EQ(proba_less_than_k(table, 3, 3, 1.0), static_cast<long double>(not_available));
  EXPECT_NEAR(static_cast<double>(proba_less_than_k(table, 2, 3, 1.0)), expected(1, 1.0), 1e-9);
}

TEST_F(StirlingEwensProbabilities, MissingTableEntryIsNotAvailable) {
  table.cells[2].resize(1);  // row 3 without B(3, 2) and B(3, 3)
  EXPECT_EQ(proba_exactly_k(table, 2, 3, 1.0), not_available);
  EXPECT_EQ(proba_less_than_k(table, 3, 3, 1.0), static_cast<long double>(not_available));
  EXPECT_NEAR(static_cast<double>(proba_less_than_k(table, 2, 3, 1.0)), expected(1, 1.0), 1e-9);
}

TEST_F(StirlingEwensProbabilities, NonFiniteResultIsNotAvailable) {
  EXPECT_EQ(proba_exactly_k(table, 2, 3, NAN), not_available);
  EXPECT_EQ(proba_less_than_k(table, 3, 3, NAN), static_cast<long double>(not_available));
}

TEST(StirlingTable, PreparedOnce) {
  BnumMat table;
  int exists = 0;
  EXPECT_EQ(prepare_stirling_table(table, exists), 1);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(table.nRows, 200);
  EXPECT_EQ(table.nCols, 80);
  table.re_allocate_matrix(5, 5);
  EXPECT_EQ(prepare_stirling_table(table, exists), 1);
  EXPECT_EQ(table.nRows, 5);  // known to exist: left alone
}

TEST(FrequencyRule, CountsAndFrequencies) {
  EXPECT_DOUBLE_EQ(sum_squared_frequencies(std::vector<double>{4, 1, 1}, 6), 0.5);
  // Values below 1 are already frequencies.
  EXPECT_DOUBLE_EQ(sum_squared_frequencies(std::vector<double>{0.5, 0.25, 0.25}, 100), 0.375);
  EXPECT_EQ(sum_squared_frequencies({}, 5), 0.0);
}

// The Ewens probabilities against |s(n,k)| theta^k / theta^(n) computed in
// integers; the log-gamma series is good to about 1e-10.
TEST(EwensProbabilities, SmallSamplesAgainstExactStirlingNumbers) {
  BnumMat b = ewtest::stirling_table(30, 30);
  struct Case {
    int n;
    double theta;
  };
  for (Case c : {Case{4, 2.0}, Case{6, 0.5}, Case{10, 3.7}, Case{20, 12.0}, Case{15, 0.01}}) {
    double cumulative = 0.0;
    for (int k = 1; k <= c.n; ++k) {
      const double exact = ewtest::prob_k(c.n, k, c.theta);
      EXPECT_NEAR(proba_exactly_k(b, k, c.n, c.theta), exact, 1e-9 * std::max(exact, 1e-3))
          << "n " << c.n << " k " << k << " theta " << c.theta;
      EXPECT_NEAR(static_cast<double>(proba_less_than_k(b, k, c.n, c.theta)), cumulative, 1e-9)
          << "n " << c.n << " k " << k << " theta " << c.theta;
      cumulative += exact;
    }
  }
  // n = 4, theta = 2 by hand: P(K = k) = 12, 44, 48, 16 out of 120.
  EXPECT_NEAR(proba_exactly_k(b, 3, 4, 2.0), 0.4, 1e-9);
  EXPECT_NEAR(static_cast<double>(proba_less_than_k(b, 3, 4, 2.0)), 56.0 / 120, 1e-9);
}

TEST(EwensProbabilities, LimitsAndSentinels) {
  BnumMat b = ewtest::stirling_table(10, 10);
  EXPECT_EQ(proba_exactly_k(b, 1, 8, 0.0), 1.0);
  EXPECT_EQ(proba_exactly_k(b, 2, 8, 0.0), 0.0);
  EXPECT_EQ(proba_exactly_k(b, 3, 8, 10001.0), 0.0);
  EXPECT_EQ(proba_exactly_k(b, 9, 8, 1.0), 0.0);
  EXPECT_EQ(proba_less_than_k(b, 1, 8, 2.0), 0.0L);
  EXPECT_EQ(proba_less_than_k(b, 3, 8, 10001.0), 0.0L);
  EXPECT_EQ(proba_less_than_k(b, 3, 8, 0.0), 1.0L) << "no diversity: a single allele for sure";
  // Rows the table does not hold are not read.
  EXPECT_EQ(proba_exactly_k(b, 3, 12, 1.0), not_available);
  EXPECT_EQ(proba_less_than_k(b, 3, 12, 1.0), static_cast<long double>(not_available));

  EXPECT_DOUBLE_EQ(expected_num_alleles(1.0, 4), 25.0 / 12);
  EXPECT_DOUBLE_EQ(expected_num_alleles(2.0, 4), 1 + 2.0 / 3 + 0.5 + 0.4);
  EXPECT_EQ(expected_num_alleles(0.0, 10), 1.0);
  EXPECT_EQ(expected_num_alleles(3.0, 0), 0.0);
}

// B(2000, k) for k around 700 and above lies beyond the double range.
TEST(EwensProbabilities, InfiniteTableEntriesGiveNotAvailable) {
  BnumMat b = ewtest::stirling_table(2000, 800);
  ASSERT_TRUE(std::isinf(b.cells[1999][749]));
  EXPECT_EQ(proba_less_than_k(b, 760, 2000, 50.0), static_cast<long double>(not_available));
  EXPECT_EQ(proba_exactly_k(b, 760, 2000, 50.0), not_available);
  EXPECT_FALSE(stirling_table_finite(b, 1, 2000, 760));
  EXPECT_TRUE(stirling_table_finite(b, 1, 2000, 20));
  int exist = 1;
  EXPECT_EQ(ensure_stirling_table(b, exist, 2000.0, 760), 0);
  EXPECT_EQ(exist, 1) << "the table is there, it cannot give these values";
}

TEST(StirlingTable, KeptRebuiltOrRefused) {
  BnumMat b = ewtest::stirling_table(200, 80);
  int exist = 1;
  EXPECT_EQ(ensure_stirling_table(b, exist, 150.0, 50), 1);
  EXPECT_EQ(b.nRows, 200);
  EXPECT_EQ(b.nCols, 80);

  EXPECT_EQ(ensure_stirling_table(b, exist, 300.0, 50), 1);
  EXPECT_EQ(b.nRows, 310);
  EXPECT_EQ(b.nCols, 60);

  // Near the largest table the rebuild stops at its size instead of failing.
  EXPECT_EQ(ensure_stirling_table(b, exist, 4995.0, 10), 1);
  EXPECT_EQ(b.nRows, 5000);
  EXPECT_EQ(b.nCols, 20);
  EXPECT_EQ(exist, 1);

  EXPECT_EQ(ensure_stirling_table(b, exist, 6000.0, 10), 0);
  EXPECT_EQ(exist, 0);
  EXPECT_EQ(b.nRows, 0) << "a failed rebuild leaves no table";
}

// n = 3 gene copies with k = 2 alleles: theta(k) solves 1 + t/(t+1) + t/(t+2) = 2,
// so t = sqrt(2); the upper limit solves P(K=1) = 0.025, (t+1)(t+2) = 80; the lower
// limit solves P(K<=2) = 0.975, that is 0.975 t^2 - 0.075 t - 0.05 = 0.
TEST(ThetaK, SmallSampleByHand) {
  BnumMat table;
  int exists = 0;
  ASSERT_EQ(prepare_stirling_table(table, exists), 1);
  const ThetaK t = theta_from_num_alleles(table, exists, 3, 2, 0.05);
  EXPECT_NEAR(t.theta, std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(t.high, (-3 + std::sqrt(321.0)) / 2, 1e-5);
  EXPECT_NEAR(t.low, (0.075 + std::sqrt(0.075 * 0.075 + 4 * 0.975 * 0.05)) / (2 * 0.975), 1e-5);
  ASSERT_TRUE(t.expected);
  EXPECT_NEAR(*t.expected, 2.0, 1e-6);
  EXPECT_EQ(table.nRows, 200);  // covered by the default table
}

TEST(ThetaK, DegenerateCounts) {
  BnumMat table;
  int exists = 0;
  const ThetaK one = theta_from_num_alleles(table, exists, 10, 1, 0.05);
  EXPECT_EQ(one.theta, 0.0);
  EXPECT_EQ(one.low, 0.0);
  EXPECT_EQ(one.high, 0.0);
  // Every gene copy distinct: no finite estimate, and the searches end.
  const ThetaK all = theta_from_num_alleles(table, exists, 5, 5, 0.05);
  EXPECT_EQ(all.theta, infinite_theta);
  EXPECT_EQ(all.low, 0.0);
  EXPECT_EQ(all.high, unbounded_theta_limit);
  EXPECT_FALSE(all.expected);
}

TEST(ThetaK, TableSizes) {
  BnumMat table;
  int exists = 0;
  ASSERT_EQ(prepare_stirling_table(table, exists), 1);
  // 150 copies and 50 alleles fit the default table.
  const ThetaK fits = theta_from_num_alleles(table, exists, 150, 50, 0.05);
  EXPECT_EQ(table.nRows, 200);
  EXPECT_GT(fits.low, 0.0);
  EXPECT_LT(fits.low, fits.theta);
  EXPECT_GT(fits.high, fits.theta);
  // 300 copies need a larger one.
  theta_from_num_alleles(table, exists, 300, 50, 0.05);
  EXPECT_EQ(table.nRows, 310);
  EXPECT_EQ(table.nCols, 60);
  // 4995 copies would ask for 5005 rows: the largest table serves instead.
  const ThetaK near = theta_from_num_alleles(table, exists, 4995, 10, 0.05);
  EXPECT_EQ(table.nRows, 5000);
  EXPECT_EQ(table.nCols, 20);
  EXPECT_EQ(exists, 1);
  EXPECT_GT(near.low, 0.0);
  EXPECT_LT(near.low, near.theta);
  EXPECT_GT(near.high, near.theta);
  EXPECT_LT(near.high, unbounded_theta_limit);
  // Beyond the largest table: theta(k) alone, with the unbounded interval.
  const ThetaK big = theta_from_num_alleles(table, exists, 6000, 10, 0.05);
  EXPECT_NEAR(expected_num_alleles(big.theta, 6000), 10.0, 1e-5);
  EXPECT_EQ(big.low, 0.0);
  EXPECT_EQ(big.high, unbounded_theta_limit);
  EXPECT_EQ(exists, 0);
}

TEST(ThetaK, InfiniteTableEntryGivesNotAvailable) {
  BnumMat table;
  int exists = 1;
  ASSERT_EQ(table.re_allocate_matrix(10, 10), 1);
  table.cells[2][1] = INFINITY;  // B(3, 2): read by P(K = 2) only
  const ThetaK t = theta_from_num_alleles(table, exists, 3, 2, 0.05);
  EXPECT_NEAR(t.theta, std::sqrt(2.0), 1e-6);
  EXPECT_EQ(t.low, not_available);
  EXPECT_NEAR(t.high, (-3 + std::sqrt(321.0)) / 2, 1e-5);
}

}  // namespace
