// The basins of a screen's grid against their definition, point by point,
// and the hops from its lowest end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "simulation/expansion/box_least_squares.h"

namespace {

// Points at most `reach` below every neighbour (diagonal ones too unless
// alongAxes), the lower index counting as lower among equal sums; lowest
// first.
std::vector<std::size_t> basins_by_definition(const std::vector<double>& sums, const std::vector<std::size_t>& sizes,
                                              double reach, bool alongAxes) {
  const int d = static_cast<int>(sizes.size());
  const auto digits = [&](std::size_t i) {
    std::vector<long> g(static_cast<std::size_t>(d));
    for (int j = d - 1; j >= 0; --j) {
      g[static_cast<std::size_t>(j)] = static_cast<long>(i % sizes[static_cast<std::size_t>(j)]);
      i /= sizes[static_cast<std::size_t>(j)];
    }
    return g;
  };
  const auto below = [&](std::size_t a, std::size_t b) {
    return sums[a] < sums[b] || (sums[a] == sums[b] && a < b);
  };
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (!(sums[i] <= reach)) continue;
    const std::vector<long> gi = digits(i);
    bool lowest = true;
    for (std::size_t k = 0; k < sums.size() && lowest; ++k) {
      if (k == i) continue;
      const std::vector<long> gk = digits(k);
      int moved = 0;
      bool near = true;
      for (int j = 0; j < d; ++j) {
        const long step = std::labs(gk[static_cast<std::size_t>(j)] - gi[static_cast<std::size_t>(j)]);
        near = near && step <= 1;
        moved += step != 0;
      }
      if (near && (!alongAxes || moved == 1) && below(k, i)) lowest = false;
    }
    if (lowest) out.push_back(i);
  }
  std::sort(out.begin(), out.end(), below);
  return out;
}

TEST(ScreenBasins, AgreeWithTheirDefinitionOnEveryShapeOfGrid) {
  // Rows of one, two and three points (every point a row's end, or next to
  // one) and longer ones, in one to four axes; few distinct sums, so that
  // ties are common, and some beyond the reach.
  const std::vector<std::vector<std::size_t>> shapes = {
      {1}, {2}, {3}, {17}, {1, 1}, {4, 1}, {3, 2}, {5, 3}, {2, 9}, {6, 13}, {3, 1, 4}, {4, 5, 3}, {2, 3, 19}, {3, 3, 3, 3}, {2, 4, 3, 10}};
  std::mt19937 rng(78);
  BoxLeastSquares fit;
  for (const auto& sizes : shapes)
    for (const bool alongAxes : {false, true})
      for (int trial = 0; trial < 20; ++trial) {
        std::size_t total = 1;
        for (const std::size_t s : sizes) total *= s;
        std::uniform_int_distribution<int> level(0, trial % 2 == 0 ? 4 : 1000);
        std::vector<double> sums(total);
        for (double& v : sums) v = level(rng);
        const double reach = trial % 3 == 0 ? 1e9 : 500.0;
        EXPECT_EQ(fit.grid_basins(sums.data(), sizes, reach, alongAxes),
                  basins_by_definition(sums, sizes, reach, alongAxes))
            << "grid of " << sizes.size() << " axes, last " << sizes.back() << ", trial " << trial;
      }
}

TEST(ScreenBasins, SubnormalsAreFlushedOnlyWhileAFitRuns) {
  // A fit takes its curves' far tails, below the smallest normal double,
  // as 0; the rest of a run keeps them.
  volatile double tiny = 1e-310;
  bool flushedInside = false;
  BoxLeastSquares fit;
  const LsqBox box{.dims = 1, .lo = {-1.0}, .hi = {1.0}};
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    flushedInside = tiny * 0.5 == 0.0;
    r[0] = u[0] - 0.25;
  };
  const LsqFit end = fit.global_minimum(box, 1, residuals, {.axes = {{-1.0, 0.0, 1.0}}}, {}, 50);
  EXPECT_NEAR(end.u[0], 0.25, 1e-9);
#if defined(__x86_64__) || defined(__SSE2__)
  EXPECT_TRUE(flushedInside);
#endif
  EXPECT_GT(tiny * 0.5, 0.0);
}

TEST(ScreenBasins, AScreenRunWithinAnothersCallbacksLeavesItsSumsAlone) {
  // Screens share the thread's grid buffers between fits. A fit run from
  // the sweep of another screen (its grid larger, so that the buffer would
  // move) or from its residuals (once its grid's sums are taken, before its
  // basins are approached) must not touch that screen's sums: the outer fit
  // ends where it ends alone. Two basins, the lower at (3, 3).
  const auto surface = [](const LsqBox::Point& u, double* r) {
    const double a = (u[0] - 1) * (u[0] - 1) + (u[1] - 1) * (u[1] - 1) + 0.5;
    const double b = (u[0] - 3) * (u[0] - 3) + (u[1] - 3) * (u[1] - 3) + 0.4;
    r[0] = std::sqrt(std::min(a, b));
    r[1] = 0.0;
  };
  const auto inner_fit = [] {
    std::vector<double> axis(100000);
    for (std::size_t k = 0; k < axis.size(); ++k) axis[k] = -1.0 + 2.0 * static_cast<double>(k) / 99999.0;
    BoxLeastSquares other;
    const LsqResiduals line = [](const LsqBox::Point& u, double* r) { r[0] = 1e6 * (u[0] - 0.3); };
    other.global_minimum({.dims = 1, .lo = {-1.0}, .hi = {1.0}}, 1, line, {.axes = {axis}}, {}, 20);
  };
  const std::vector<double> axis{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4};
  const LsqBox box{.dims = 2, .lo = {0, 0}, .hi = {4, 4}};
  const auto outer_fit = [&](bool nestInSweep, bool nestInResiduals) {
    bool nested = false;
    const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
      if (nestInResiduals && !nested) {
        nested = true;
        inner_fit();
      }
      surface(u, r);
    };
    BoxLeastSquares::Screen screen{.axes = {axis, axis}, .basinMargin = 10.0, .zooms = 2};
    screen.sweep = [&](double* sums, double) {
      if (nestInSweep) inner_fit();
      std::size_t i = 0;
      for (double x : axis)
        for (double y : axis) {
          double r[2];
          surface({x, y}, r);
          sums[i++] = r[0] * r[0];
        }
    };
    return BoxLeastSquares().global_minimum(box, 2, residuals, screen, {}, 50);
  };
  const LsqFit alone = outer_fit(false, false);
  EXPECT_NEAR(alone.u[0], 3.0, 1e-6);
  EXPECT_NEAR(alone.u[1], 3.0, 1e-6);
  for (const auto& [inSweep, inResiduals] : {std::pair{true, false}, std::pair{false, true}}) {
    const LsqFit end = outer_fit(inSweep, inResiduals);
    EXPECT_EQ(end.u, alone.u) << inSweep << inResiduals;
    EXPECT_EQ(end.outcome.ssd, alone.outcome.ssd) << inSweep << inResiduals;
  }
}

TEST(ScreenBasins, ApproachSummedSideBySideChoosesAsOneAtATime) {
  // Sums with plateaus (equal sums among neighbours), a band where they are
  // infinite and one where they are NaN: a basin's approach that sums a
  // step's neighbours at once, those at or above the centre's sum left at
  // that bound, ends where the approach one point at a time does, with or
  // without the bounded sums.
  for (const int dims : {2, 3}) {
    const LsqResiduals residuals = [dims](const LsqBox::Point& u, double* r) {
      r[0] = std::floor(4.0 * u[0]) / 4.0 - 1.3;
      r[1] = u[1] > 2.2 && u[1] < 2.4 ? std::numeric_limits<double>::infinity() : 0.3 * (u[1] - 1.7);
      r[2] = dims == 3 ? (u[2] > 0.6 && u[2] < 0.7 ? std::nan("") : std::floor(2.0 * u[2]) / 2.0 - 0.4) : 0.0;
    };
    const auto full = [&](const LsqBox::Point& u, double* r) {
      residuals(u, r);
      const double sum = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
      return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
    };
    const LsqBoundedSum one = [&](const LsqBox::Point& u, double, double* r) { return full(u, r); };
    const LsqBoundedSums many = [&](const LsqBox::Point* u, int count, double bound, double* sums) {
      double r[3];
      for (int k = 0; k < count; ++k) {
        const double sum = full(u[k], r);
        sums[k] = sum < bound ? sum : bound;  // at or above the bound: the bound itself
      }
    };
    LsqBox box{.dims = dims, .lo = {0.0, 0.0, 0.0}, .hi = {4.0, 4.0, 2.0}};
    std::vector<std::vector<double>> axes = {{0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 1.0, 2.0}};
    axes.resize(static_cast<std::size_t>(dims));
    const BoxLeastSquares::Screen screen{.axes = axes, .maxBasins = 4, .hops = 1, .zooms = 3};
    BoxLeastSquares plain, bounded, side;
    const LsqFit a = plain.global_minimum(box, 3, residuals, screen, {}, 50);
    const LsqFit b = bounded.global_minimum(box, 3, residuals, screen, {}, 50, {}, one);
    const LsqFit c = side.global_minimum(box, 3, residuals, screen, {}, 50, {}, one, many);
    EXPECT_EQ(a.u, b.u) << dims;
    EXPECT_EQ(b.u, c.u) << dims;
    EXPECT_EQ(b.outcome.ssd, c.outcome.ssd) << dims;
  }
}

TEST(ScreenHops, DiagonalNeighboursOfTheLowestEndUnlessTheScreenKeepsToTheAxes) {
  // A broad basin with its floor at (5.5, 5.5), between the grid's points,
  // where the sum is 0 + 0 + 1² = 1, and a narrow one of width 0.1 at
  // (6.5, 6.5), one step away diagonally, invisible on the grid (its
  // nearest points lie sqrt(0.5) away: e^-25) and from the face neighbours
  // (1 away: e^-50): at its centre the sum is 0.1² + 0.1² + 0.05² = 0.0225.
  // No approach, so the broad basin's fit ends at its floor and only a hop
  // can reach the narrow one: a diagonal hop does, hops along the axes do
  // not.
  const LsqResiduals residuals = [](const LsqBox::Point& u, double* r) {
    r[0] = 0.1 * (u[0] - 5.5);
    r[1] = 0.1 * (u[1] - 5.5);
    const double dx = u[0] - 6.5, dy = u[1] - 6.5;
    r[2] = 1.0 - 0.95 * std::exp(-(dx * dx + dy * dy) / 0.02);
  };
  const LsqBox box{.dims = 2, .lo = {0.0, 0.0}, .hi = {10.0, 10.0}};
  std::vector<double> axis;
  for (int k = 0; k <= 10; ++k) axis.push_back(k);
  for (const bool alongAxes : {false, true}) {
    BoxLeastSquares fit;
    const BoxLeastSquares::Screen screen{.axes = {axis, axis}, .hops = 1, .zooms = 0, .alongAxes = alongAxes};
    const LsqFit end = fit.global_minimum(box, 3, residuals, screen, {}, 200);
    if (alongAxes) {
      EXPECT_NEAR(end.outcome.ssd, 1.0, 1e-9);
      EXPECT_NEAR(end.u[0], 5.5, 1e-4);
      EXPECT_NEAR(end.u[1], 5.5, 1e-4);
    } else {
      EXPECT_LT(end.outcome.ssd, 0.0225);
      EXPECT_NEAR(end.u[0], 6.5, 0.1);
      EXPECT_NEAR(end.u[1], 6.5, 0.1);
    }
  }
}

}  // namespace
