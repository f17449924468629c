#include "stats/tajima.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Constants of Tajima (1989) for n = 10, from a1 = 7129/2520 and a2 = sum 1/i^2.
TEST(TajimaD, ConstantsForTenGeneCopies) {
  const TajimaConstants c = tajima_constants(10);
  EXPECT_DOUBLE_EQ(c.b1, 11.0 / 27.0);
  EXPECT_DOUBLE_EQ(c.b2, 226.0 / 810.0);
  EXPECT_NEAR(c.c1, 0.05392164502839212, 1e-15);
  EXPECT_NEAR(c.c2, 0.04722677200132802, 1e-15);
  EXPECT_NEAR(c.e1, 0.01906053380159183, 1e-15);
  EXPECT_NEAR(c.e2, 0.004948927769896327, 1e-15);
}

TEST(TajimaD, HandComputedValue) {
  // n = 10, S = 16, pi = 3.888889: (pi - S/a1) / sqrt(e1 S + e2 S (S - 1)).
  const TajimaD d = tajima_d(10, 3.888889, 16);
  EXPECT_TRUE(d.available);
  EXPECT_NEAR(d.D, -1.4461719856148523, 1e-12);
  EXPECT_NEAR(fast_tajima_d(10, 3.888889, 16).D, d.D, 1e-15);
}

TEST(TajimaD, CasesWithoutAStatistic) {
  struct Case {
    const char* name;
    int n;
    double pi, S;
    double D;
    bool available;
  };
  const double a1 = 7129.0 / 2520.0;
  const Case cases[] = {
      {"no segregating site", 10, 0.0, 0.0, 0.0, false},
      {"pi equal to S/a1", 10, 5 / a1, 5, 0.0, true},
      // n = 2 gives c2 = 1 - 2 + 1 = 0, so e2 = 0 and e1 = 0.
      {"two gene copies, pi = S", 2, 1.0, 1.0, 0.0, false},
      {"two gene copies", 2, 2.0, 1.0, 0.0, false},
      {"one gene copy", 1, 1.0, 1.0, 0.0, false},
  };
  for (const Case& c : cases) {
    const TajimaD d = tajima_d(c.n, c.pi, c.S);
    EXPECT_EQ(d.D, c.D) << c.name;
    EXPECT_EQ(d.available, c.available) << c.name;
    EXPECT_TRUE(std::isfinite(fast_tajima_d(c.n, c.pi, c.S).D)) << c.name;
  }
  EXPECT_FALSE(fast_tajima_d(10, 0.0, 0.0).available);
  EXPECT_FALSE(fast_tajima_d(2, 2.0, 1.0).available);
}

TEST(TajimaD, BetaDensity) {
  // alpha = beta = 1: the uniform density on [lower, upper].
  EXPECT_DOUBLE_EQ(Tajima_D_density(1, 1, -2, 2, 0.5), 0.25);
  // alpha = beta = 2: 6 (u - D)(D - l) / (u - l)^3.
  EXPECT_DOUBLE_EQ(Tajima_D_density(2, 2, 0, 1, 0.5), 1.5);
  EXPECT_EQ(Tajima_D_density(2, 2, 0, 1, 1.0), 0.0);
  EXPECT_EQ(Tajima_D_density(2, 2, 1, 1, 1.0), 0.0);
}

}  // namespace
