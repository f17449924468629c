// The bound on the misfit of every constant size, against minima found
// independently.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "simulation/expansion/equilibrium_bound.h"
#include "simulation/expansion/sudden_model.h"

namespace {

constexpr double kLo = 1e-7, kHi = 99999.0;
constexpr int kBudget = 10000;

TEST(EquilibriumBound, TellsAboveAndBelowAKnownMinimum) {
  // Class 0 holds no pair, class 1 all: the misfit 1/(θ+1)² + (1 - θ/(θ+1)²)²
  // is least, 0.7140064106, at θ = 2.26953 (scipy minimize_scalar, bounded,
  // over ln θ in the box).
  const int classes[] = {0, 1};
  const double shares[] = {0.0, 1.0};
  struct Case {
    double than;
    bool exceeds;
  };
  for (const Case c : {Case{0.5625, true}, Case{0.70, true}, Case{0.7139, true}, Case{0.7141, false},
                       Case{0.80, false}})
    EXPECT_EQ(equilibrium_misfit_exceeds(classes, shares, 2, c.than, kLo, kHi, kBudget), c.exceeds) << c.than;
}

TEST(EquilibriumBound, NeverClaimsWhatAConstantSizeMeets) {
  // Shares of a constant size: its own θ fits them exactly.
  for (const double theta : {1e-7, 0.3, 2.0, 17.0, 5000.0, 99999.0}) {
    std::vector<int> classes(30);
    std::vector<double> shares(30);
    for (int i = 0; i < 30; ++i) {
      classes[static_cast<std::size_t>(i)] = i;
      shares[static_cast<std::size_t>(i)] = equilibrium_mismatch(i, theta);
    }
    EXPECT_FALSE(equilibrium_misfit_exceeds(classes.data(), shares.data(), 30, 1e-30, kLo, kHi, kBudget)) << theta;
  }
  // Random shares: wherever the bound claims, a scan of θ finds no lower
  // misfit.
  std::mt19937 rng(78);
  std::uniform_real_distribution<double> share(0.0, 0.3);
  int claimed = 0;
  for (int trial = 0; trial < 100; ++trial) {
    const int count = 2 + trial % 25;
    std::vector<int> classes(static_cast<std::size_t>(count));
    std::vector<double> shares(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      classes[static_cast<std::size_t>(i)] = i;
      shares[static_cast<std::size_t>(i)] = share(rng);
    }
    double least = std::numeric_limits<double>::infinity();
    for (double u = std::log(kLo); u <= std::log(kHi); u += 2e-3) {
      double s = 0.0;
      for (int i = 0; i < count; ++i) {
        const double d = equilibrium_mismatch(i, std::exp(u)) - shares[static_cast<std::size_t>(i)];
        s += d * d;
      }
      least = std::min(least, s);
    }
    if (equilibrium_misfit_exceeds(classes.data(), shares.data(), count, least * 0.999, kLo, kHi, kBudget)) ++claimed;
    EXPECT_FALSE(equilibrium_misfit_exceeds(classes.data(), shares.data(), count, least * 1.001, kLo, kHi, kBudget))
        << trial;
  }
  // And it is tight enough to claim most of them just below the least.
  EXPECT_GT(claimed, 75);
}

TEST(EquilibriumBound, UndecidedCases) {
  const int classes[] = {0, 1};
  const double shares[] = {0.0, 1.0};
  // Too few intervals to tell, and shares that are not numbers.
  EXPECT_FALSE(equilibrium_misfit_exceeds(classes, shares, 2, 0.7139, kLo, kHi, 3));
  const double broken[] = {std::numeric_limits<double>::quiet_NaN(), 1.0};
  EXPECT_FALSE(equilibrium_misfit_exceeds(classes, broken, 2, 0.1, kLo, kHi, kBudget));
  const int negative[] = {-1, 1};
  EXPECT_FALSE(equilibrium_misfit_exceeds(negative, shares, 2, 0.1, kLo, kHi, kBudget));
}

}  // namespace
