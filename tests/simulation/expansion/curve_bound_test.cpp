// The bound on the misfit of the expansion curves over a box of their
// parameters, held against the sums of points of the box.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "simulation/expansion/curve_bound.h"
#include "simulation/expansion/spatial_model.h"
#include "simulation/expansion/sudden_model.h"

namespace {

using Range = std::array<double, 2>;

double misfit(const std::vector<double>& e, const std::vector<double>& y) {
  double s = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) s += (e[i] - y[i]) * (e[i] - y[i]);
  return s;
}

// A range of a parameter, its ends at most a factor `width` apart, within
// [1e-7, 99999].
Range draw_range(std::mt19937& rng, double lo, double hi, double width) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double a = std::exp(std::log(lo) + u(rng) * (std::log(hi) - std::log(lo)));
  return {a, std::min(a * std::exp(u(rng) * std::log(width)), 99999.0)};
}

double draw_in(std::mt19937& rng, const Range& r) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  return std::exp(std::log(r[0]) + u(rng) * (std::log(r[1]) - std::log(r[0])));
}

// Shares of a curve at a drawn point, each moved by up to a fifth.
std::vector<double> noisy(std::mt19937& rng, std::vector<double> e) {
  std::uniform_real_distribution<double> u(0.8, 1.2);
  for (double& v : e) v *= u(rng);
  return e;
}

TEST(CurveBound, NeverAboveASumOfTheBox) {
  // Wherever a point of the box has the sum s, no bound shows every point
  // above s; just below the least sum found it often does, in narrow boxes.
  std::mt19937 rng(91);
  SuddenExpansionCurve sudden;
  SpatialExpansionCurve spatial;
  CurveBound bound;
  int claimed = 0, boxes = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int count = 2 + trial % 40;
    const bool two = trial % 2 == 1;
    const double width = trial % 4 < 2 ? 1.05 : 4.0;
    const Range t0 = draw_range(rng, 1e-3, 100.0, width), t1 = draw_range(rng, 1e-2, 100.0, width);
    const Range m = draw_range(rng, 1e-7, 30.0, width), tau = draw_range(rng, 1e-2, 60.0, width);
    std::vector<double> e(static_cast<std::size_t>(count));
    // The shares fitted: a curve at a point of the box (every third box:
    // the bound must allow a perfect fit), else at a point outside it,
    // made noisy.
    const bool inside = trial % 3 == 0;
    if (inside && two)
      spatial.evaluate({draw_in(rng, t0), draw_in(rng, t1), draw_in(rng, m), draw_in(rng, tau)}, count, e.data());
    else if (inside)
      sudden.evaluate(draw_in(rng, t0), draw_in(rng, t1), draw_in(rng, tau), count, e.data());
    else if (two)
      spatial.evaluate({draw_in(rng, {0.01, 50.0}), draw_in(rng, {0.01, 50.0}), draw_in(rng, {1e-6, 10.0}),
                        draw_in(rng, {0.05, 30.0})},
                       count, e.data());
    else
      sudden.evaluate(draw_in(rng, {0.01, 50.0}), draw_in(rng, {0.01, 50.0}), draw_in(rng, {0.05, 30.0}), count,
                      e.data());
    const std::vector<double> y = inside ? e : noisy(rng, e);
    double least = inside ? 0.0 : std::numeric_limits<double>::infinity();
    const CurveRanges ranges = two ? spatial_ranges(t0, t1, m, tau) : sudden_ranges(t0, t1, tau);
    for (int k = 0; k < 64; ++k) {
      // The corners first, then points within.
      const auto pick = [&](const Range& r, int bit) { return k < 16 ? r[(k >> bit) & 1] : draw_in(rng, r); };
      if (two)
        spatial.evaluate({pick(t0, 0), pick(t1, 1), pick(m, 2), pick(tau, 3)}, count, e.data());
      else
        sudden.evaluate(pick(t0, 0), pick(t1, 1), pick(tau, 2), count, e.data());
      least = std::min(least, misfit(e, y));
    }
    EXPECT_FALSE(bound.exceeds(ranges, y.data(), count, least)) << trial;
    if (width < 2.0 && !inside) {
      ++boxes;
      claimed += bound.exceeds(ranges, y.data(), count, 0.5 * least);
    }
  }
  EXPECT_GT(claimed, boxes * 3 / 4);
}

TEST(CurveBound, ShowsAFarBoxAndNotTheBoxOfTheCurveItself) {
  // The shares of a decline (θ0 20, θ1 0.5, τ 3, class 0 at 0.667): a box
  // around that point holds a perfect fit; in a box of θ1 from 4.5 to 5.5
  // class 0 stays below 0.19 (1 / 5.5 and the expansion's terms at most
  // 0.003), a misfit above 0.2 from that class alone.
  SuddenExpansionCurve curve;
  std::vector<double> y(30);
  curve.evaluate(20.0, 0.5, 3.0, 30, y.data());
  CurveBound bound;
  EXPECT_FALSE(bound.exceeds(sudden_ranges({18.0, 22.0}, {0.45, 0.55}, {2.5, 3.5}), y.data(), 30, 1e-30));
  EXPECT_TRUE(bound.exceeds(sudden_ranges({18.0, 22.0}, {4.5, 5.5}, {2.5, 3.5}), y.data(), 30, 0.1));
}

TEST(CurveBound, UndecidedCases) {
  const double y[] = {0.5, 0.5};
  CurveBound bound;
  const CurveRanges ranges = sudden_ranges({1.0, 2.0}, {1.0, 2.0}, {1.0, 2.0});
  // No class, an infinite or inverted range, and shares that are not numbers.
  EXPECT_FALSE(bound.exceeds(ranges, y, 0, -1.0));
  EXPECT_FALSE(bound.exceeds(ranges, y, 2, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(bound.exceeds(sudden_ranges({2.0, 1.0}, {1.0, 2.0}, {1.0, 2.0}), y, 2, 0.0));
  const double broken[] = {std::numeric_limits<double>::quiet_NaN(), 0.5};
  EXPECT_FALSE(bound.exceeds(ranges, broken, 2, 0.0));
}

}  // namespace
