#include "stats/ld_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LdCoefficients, TwoBiallelicLociByHandAndAgainstR) {
  // AB 30, Ab 10, aB 10, ab 50: p(A) = q(B) = 0.4, D = 0.14, Dmax = 0.24.
  const LdCoefficients t = ld_coefficients({{30, 10}, {10, 50}}, 2, 2);
  EXPECT_EQ(t.N, 100);
  EXPECT_EQ(t.rowTotals, (std::vector<long>{40, 60}));
  EXPECT_EQ(t.columnTotals, (std::vector<long>{40, 60}));
  EXPECT_NEAR(t.at(0, 0).expected, 16.0, 1e-12);
  EXPECT_NEAR(t.at(0, 1).expected, 24.0, 1e-12);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const LdCell& c = t.at(i, j);
      const double sign = i == j ? 1.0 : -1.0;
      EXPECT_NEAR(c.D, sign * 0.14, 1e-12);
      EXPECT_NEAR(c.Dmax, 0.24, 1e-12);
      EXPECT_NEAR(c.Dprime, sign * 0.14 / 0.24, 1e-12);
      EXPECT_NEAR(c.r2, 0.0196 / 0.0576, 1e-12);
      EXPECT_NEAR(c.chi2, 100 * 0.0196 / 0.0576, 1e-9);
      // Base R: pchisq(34.02777777777778, 1, lower.tail=FALSE) = 5.433087474e-09
      // (single precision here).
      EXPECT_NEAR(c.P / 5.433087474e-09, 1.0, 1e-3);
    }
  EXPECT_NEAR(t.globalDprime, 0.14 / 0.24, 1e-12);
  EXPECT_NEAR(t.globalR2, 0.0196 / 0.0576, 1e-12);
  // R genetics, on 50 individuals homozygous at both loci (each haplotype
  // twice, so the frequencies are those above):
  //   LD(genotype(c(rep("A/A",20), rep("a/a",30))),
  //      genotype(c(rep("B/B",15), rep("b/b",5), rep("B/B",5), rep("b/b",25))))
  //   D 0.1399842, D' 0.5832675, r 0.5832675, R^2 0.3402010, X^2 34.0201031
  // (its frequencies come from its own EM, hence the 2e-5 gap).
  EXPECT_NEAR(t.last().D, 0.1399842, 1e-4);
  EXPECT_NEAR(t.last().Dprime, 0.5832675, 1e-4);
  EXPECT_NEAR(t.last().r, 0.5832675, 1e-4);
  EXPECT_NEAR(t.last().r2, 0.3402010, 1e-4);
  EXPECT_NEAR(t.last().chi2, 34.0201031, 1e-2);
}

TEST(LdCoefficients, ThreeByTwoTableAndEmptyAllele) {
  // Rows X, Y, Z (10 each), columns P, Q (15 each): X all P, Y half, Z all Q.
  // pq = 1/6 everywhere; D = 1/6, 0 or -1/6; Dmax = 1/6; r^2 = (1/36)/(1/18).
  const LdCoefficients t = ld_coefficients({{10, 0}, {5, 5}, {0, 10}}, 3, 2);
  const double D[3][2] = {{1.0 / 6, -1.0 / 6}, {0, 0}, {-1.0 / 6, 1.0 / 6}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      const LdCell& c = t.at(i, j);
      EXPECT_NEAR(c.D, D[i][j], 1e-12);
      EXPECT_NEAR(c.Dmax, 1.0 / 6, 1e-12);
      EXPECT_NEAR(c.Dprime, 6 * D[i][j], 1e-12);
      EXPECT_NEAR(c.r2, D[i][j] == 0 ? 0.0 : 0.5, 1e-12);
      EXPECT_NEAR(c.chi2, D[i][j] == 0 ? 0.0 : 15.0, 1e-9);
      // Base R: pchisq(15, 1, lower.tail=FALSE) = 0.0001075111767
      EXPECT_NEAR(c.P, D[i][j] == 0 ? 1.0 : 0.0001075111767, 1e-7);
    }
  EXPECT_NEAR(t.last().r, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(t.globalDprime, 4.0 / 6, 1e-12);
  EXPECT_NEAR(t.globalR2, 1.0 / 3, 1e-12);

  // A column of count 0: Dmax 0 (no D'), nothing to standardise r by.
  const LdCoefficients z = ld_coefficients({{5, 5, 0}, {5, 5, 0}}, 2, 3);
  EXPECT_FALSE(z.last().hasDprime());
  EXPECT_EQ(z.last().r2, 0.0);
  EXPECT_EQ(z.last().P, 1.0);
  EXPECT_EQ(z.globalDprime, 0.0);
}

}  // namespace
