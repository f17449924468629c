// Kernel p-values and quantile limits of FST at a heterozygosity, checked
// against the closed-form integrals of the same conditional density (a
// mixture of Gaussians, or of Epanechnikov kernels, weighted by the
// heterozygosity kernel), computed here independently of the grids.
#include "core/fst_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"

namespace {

constexpr double kHF = 0.025;  // FST bandwidth: sd 0.0125
constexpr double kHH = 0.04;

struct Null {
  MY_TArrayAsVector<double> hets{10, 10};
  MY_TArrayAsVector<double> fsts{10, 10};
  void add(double h, double f) {
    hets.Add(h);
    fsts.Add(f);
  }
};

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// Epanechnikov CDF of (x - c) / h.
double epan_cdf(double x, double c, double h) {
  const double u = std::clamp((x - c) / h, -1.0, 1.0);
  return 0.5 + 0.75 * (u - u * u * u / 3.0);
}

// Mass of the conditional density on [a, b].
double exact_mass(const Null& null, double H, double a, double b, bool gaussian) {
  double S = 0.0, mass = 0.0;
  for (long j = 0; j < null.hets.count(); ++j) {
    const double d = std::fabs(null.hets[j] - H);
    if (d > kHH) continue;
    const double w = 0.75 * (1.0 - (d / kHH) * (d / kHH)) / kHH;
    S += w;
    const double F = null.fsts[j];
    const double part = gaussian ? Phi((b - F) / (kHF / 2)) - Phi((a - F) / (kHF / 2))
                                 : epan_cdf(b, F, kHF) - epan_cdf(a, F, kHF);
    mass += w * part;
  }
  return S > 0.0 ? mass / S : 0.0;
}

// Heterozygosities spread over [0, 0.9], FSTs rising with heterozygosity
// and scattered about that trend.
Null spread_null() {
  Null null;
  for (int j = 0; j < 400; ++j) {
    const double h = 0.9 * j / 399.0;
    null.add(h, 0.05 + 0.1 * h + 0.04 * std::sin(1.7 * j));
  }
  return null;
}

TEST(FstPvalue, MatchesTheIntegratedDensityInEveryBranch) {
  const Null null = spread_null();
  struct Case {
    double F, H;
  };
  // Middle of the distribution, the lower branch refined (F below most of
  // the mass), and a far upper tail.
  for (const Case c : {Case{0.10, 0.3}, Case{0.12, 0.5}, Case{0.16, 0.5}, Case{0.02, 0.2}, Case{0.20, 0.6}}) {
    double F = c.F, q = -1.0;
    const double p = calcFSTpvalue4(F, null.hets, null.fsts, kHF, c.H, kHH, 200, q);
    EXPECT_EQ(F, c.F);
    const double upper = exact_mass(null, c.H, c.F, 1.0, true);
    if (1.0 - upper < 0.05) {
      const double lower = exact_mass(null, c.H, -0.1, c.F, true);
      const double expected = lower / (lower + upper);
      EXPECT_NEAR(p, expected, 0.01 * expected + 1e-12) << "F " << c.F << " H " << c.H;
      EXPECT_DOUBLE_EQ(q, 1.0 - p);
    } else {
      EXPECT_NEAR(q, upper, 2e-3) << "F " << c.F << " H " << c.H;
      EXPECT_NEAR(p, std::min(upper, 1.0 - upper), 2e-3);
    }
  }
}

TEST(FstPvalue, PartCasesOfTheTails) {
  Null null;
  // Equal weights at one heterozygosity: 7 simulations at 0.6, 3 at 0.2.
  for (int j = 0; j < 7; ++j) null.add(0.5, 0.6);
  for (int j = 0; j < 3; ++j) null.add(0.5, 0.2);
  double F = 0.4, q = 0.0;
  double p = calcFSTpvalue4(F, null.hets, null.fsts, kHF, 0.5, kHH, 200, q);
  EXPECT_NEAR(q, 0.7, 1e-6);
  EXPECT_NEAR(p, 0.3, 1e-6);

  // F = 1: an empty upper grid.
  F = 1.0;
  p = calcFSTpvalue4(F, null.hets, null.fsts, kHF, 0.5, kHH, 200, q);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(q, 0.0);

  // All FSTs far below F: the upper tail itself, tiny.
  F = 0.75;
  p = calcFSTpvalue4(F, null.hets, null.fsts, kHF, 0.5, kHH, 200, q);
  EXPECT_LT(p, 1e-20);
  EXPECT_EQ(p, q);

  // All FSTs above F, four sd away: the refined lower tail Phi(-4).
  Null high;
  for (int j = 0; j < 5; ++j) high.add(0.3 + 0.001 * j, 0.5);
  F = 0.45;
  p = calcFSTpvalue4(F, high.hets, high.fsts, kHF, 0.3, kHH, 200, q);
  // Midpoint error of the 200-point grid on [-0.1, 0.45]: step^2 / 24 times
  // the slope of the density at F, 4 phi(4) / sd^2, about 1.1e-6.
  EXPECT_NEAR(p, Phi(-4.0), 1.5e-6);
  EXPECT_DOUBLE_EQ(q, 1.0 - p);
  // F at or below -0.1: the lower grid starts 0.1 below F.
  Null negative;
  negative.add(0.3, -0.1);
  F = -0.15;
  p = calcFSTpvalue4(F, negative.hets, negative.fsts, kHF, 0.3, kHH, 200, q);
  EXPECT_NEAR(p, Phi(-4.0), 0.01 * Phi(-4.0));

  // No simulation within the bandwidth, and an empty null.
  F = 0.4;
  EXPECT_EQ(calcFSTpvalue4(F, null.hets, null.fsts, kHF, 0.7, kHH, 200, q), 0.0);
  EXPECT_EQ(q, 0.0);
  const Null empty;
  q = -1.0;
  EXPECT_EQ(calcFSTpvalue4(F, empty.hets, empty.fsts, kHF, 0.5, kHH, 200, q), 0.0);
  EXPECT_EQ(q, 0.0);
}

const double kLevels[] = {0.01, 0.05, 0.10, 0.50, 0.90, 0.95, 0.99};
// Standard normal quantiles of those levels.
const double kZ[] = {-2.326348, -1.644854, -1.281552, 0.0, 1.281552, 1.644854, 2.326348};

MY_TArrayAsVector<double> levels_of(std::initializer_list<double> values) {
  MY_TArrayAsVector<double> levels(10, 10);
  for (double v : values) levels.Add(v);
  return levels;
}

TEST(FstQuantileLimits, EqualFstsGiveTheNormalQuantilesOnTheGrid) {
  Null null;
  for (int j = 0; j < 9; ++j) null.add(0.4 + 0.005 * j, 0.3);
  MY_TArrayAsVector<double> levels(10, 10);
  for (double l : kLevels) levels.Add(l);
  MY_TArrayAsVector<double> limits(10, 10);
  calcCILimits(null.hets, null.fsts, kHF, 0.42, kHH, 400, levels, limits);
  ASSERT_EQ(limits.count(), 7);
  const double step = 1.1 / 400;
  for (int k = 0; k < 7; ++k) {
    // The first midpoint past the quantile; the midpoint sum of a Gaussian
    // lags its integral by about half a step.
    const double quantile = 0.3 + kHF / 2 * kZ[k];
    EXPECT_GE(limits[k], quantile - step) << kLevels[k];
    EXPECT_LE(limits[k], quantile + 1.5 * step) << kLevels[k];
    if (k > 0) {
      EXPECT_GT(limits[k], limits[k - 1]);
    }
  }

  // A level never passed gets 2; two levels passed in one step take two
  // grid points.
  MY_TArrayAsVector<double> more(10, 10);
  calcCILimits(null.hets, null.fsts, kHF, 0.42, kHH, 400, levels_of({0.5, 0.5000001, 1.0}), more);
  ASSERT_EQ(more.count(), 3);
  EXPECT_NEAR(more[1] - more[0], step, 1e-12);
  EXPECT_EQ(more[2], 2.0);

  // Nothing within the bandwidth, and an empty null: every limit 0.
  for (const Null* n : {static_cast<const Null*>(&null), static_cast<const Null*>(nullptr)}) {
    const Null empty;
    const Null& use = n ? *n : empty;
    MY_TArrayAsVector<double> none(10, 10);
    calcCILimits(use.hets, use.fsts, kHF, 0.9, kHH, 400, levels, none);
    ASSERT_EQ(none.count(), 7);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(none[k], 0.0);
  }
}

TEST(FstPvalue, EarlierFormsMatchTheirIntegrals) {
  const Null null = spread_null();
  for (const double F : {0.08, 0.15, -0.02}) {
    const double H = 0.45;
    const double from = F < 0.0 ? F - 0.1 : 0.0;
    const double lowerG = exact_mass(null, H, from, F, true);
    const double upperG = exact_mass(null, H, F, 1.0, true);
    double f = F, q = 0.0;
    double p = calcFSTpvalue2(f, null.hets, null.fsts, kHF, H, kHH, 400, q);
    EXPECT_NEAR(q, lowerG, 2e-3) << F;
    EXPECT_NEAR(p, std::min(lowerG, upperG), 2e-3) << F;

    p = calcFSTpvalue3(f, null.hets, null.fsts, kHF, H, kHH, 400, q);
    const double sum = lowerG + upperG;
    EXPECT_NEAR(q, lowerG / sum, 2e-3) << F;
    EXPECT_NEAR(p, std::min(lowerG, upperG) / sum, 2e-3) << F;

    const double lowerE = exact_mass(null, H, from, F, false);
    const double upperE = exact_mass(null, H, F, 1.0, false);
    p = calcFSTpvalue(f, null.hets, null.fsts, kHF, H, kHH, 400);
    EXPECT_NEAR(p, std::min(lowerE, upperE), 2e-3) << F;
  }
  double f = 0.1, q = 5.0;
  EXPECT_EQ(calcFSTpvalue2(f, null.hets, null.fsts, kHF, 0.45, kHH, 0, q), 0.0);
  EXPECT_EQ(q, 0.0);
}

TEST(FstDensity, EpanechnikovDensityAtTheGridPoints) {
  Null null;
  null.add(0.50, 0.20);  // weight 0.75 / 0.04
  null.add(0.52, 0.22);  // u = 0.5: weight 0.75 * 0.75 / 0.04
  null.add(0.70, 0.90);  // outside the bandwidth
  MY_TArrayAsVector<double> density(10, 10), grid(10, 10);
  calcFSTDensityWeightedByHeterozDistEpanechnikov(density, grid, null.hets, null.fsts, kHF, 0.50, kHH, 101);
  ASSERT_EQ(grid.count(), 101);
  ASSERT_EQ(density.count(), 101);
  auto k = [](double x, double c) {
    const double u = (x - c) / kHF;
    return std::fabs(u) <= 1.0 ? 0.75 * (1.0 - u * u) / kHF : 0.0;
  };
  for (int j = 0; j < 101; ++j) {
    const double x = j / 100.0;
    EXPECT_NEAR(grid[j], x, 1e-15);
    EXPECT_NEAR(density[j], (k(x, 0.20) * 1.0 + k(x, 0.22) * 0.75) / 1.75, 1e-9) << x;
  }
}

TEST(HetIndexSelection, SameResultsAsThePassOverEverySimulation) {
  long seed = -17;
  Null null;
  for (int j = 0; j < 3000; ++j) null.add(ran3(&seed) * 0.9, ran3(&seed) * 0.4);
  // Heterozygosities exactly on the edges of a band.
  null.add(0.30, 0.1);
  null.add(0.38, 0.3);
  const HetIndex index(null.hets);
  MY_TArrayAsVector<double> levels(10, 10);
  for (double l : kLevels) levels.Add(l);
  for (const double H : {0.0, 0.34, 0.34 + 1e-17, 0.5, 0.899, 0.95, 1.2}) {
    for (const double F : {0.0, 0.05, 0.2, 0.39}) {
      double f = F, q1 = 0.0, q2 = 0.0;
      EXPECT_EQ(calcFSTpvalue4(f, null.hets, null.fsts, kHF, H, kHH, 200, q1),
                calcFSTpvalue4(f, index, null.fsts, kHF, H, kHH, 200, q2));
      EXPECT_EQ(q1, q2);
    }
    MY_TArrayAsVector<double> a(10, 10), b(10, 10);
    calcCILimits(null.hets, null.fsts, kHF, H, kHH, 400, levels, a);
    calcCILimits(index, null.fsts, kHF, H, kHH, 400, levels, b);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(a[k], b[k]);
  }
}

}  // namespace
