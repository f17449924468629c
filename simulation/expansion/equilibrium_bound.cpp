#include "simulation/expansion/equilibrium_bound.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "simulation/expansion/sudden_model.h"

namespace {

// The bound is held below the sums as computed, whose rounding is far
// smaller than this share of them.
constexpr double kRoundingSlack = 1e-9;
// Intervals narrower than this in ln θ are not halved further.
constexpr double kNarrowest = 1e-9;
// Classes beyond any distribution's reach are not bounded.
constexpr int kLargestClass = 1 << 20;

// The shares F_0 .. F_(size - 1) at θ.
struct Row {
  std::vector<double> f;
  void at(double theta) { equilibrium_mismatch_row(theta, static_cast<int>(f.size()), f.data()); }
};

// The least Σ_k (F(θ) - y_k)² over θ from a to b, bounded below from the
// shares at both ends and the peaks of the classes between them.
double interval_bound(const int* classes, const double* shares, int count, double a, double b, const Row& at_a,
                      const Row& at_b, const std::vector<double>& peaks) {
  double bound = 0.0;
  for (int k = 0; k < count; ++k) {
    const int i = classes[k];
    const double fa = at_a.f[static_cast<std::size_t>(i)], fb = at_b.f[static_cast<std::size_t>(i)];
    double low = std::min(fa, fb), high = std::max(fa, fb);
    if (i > 0 && a < i && i < b) high = std::max(high, peaks[static_cast<std::size_t>(i)]);
    const double y = shares[k];
    const double gap = y < low ? low - y : (y > high ? y - high : 0.0);
    bound += gap * gap;
  }
  return bound;
}

}  // namespace

bool equilibrium_misfit_exceeds(const int* classes, const double* shares, int count, double than, double lo,
                                double hi, int budget) {
  if (!(lo > 0.0) || !(hi >= lo) || !std::isfinite(than)) return false;
  int size = 0;
  for (int k = 0; k < count; ++k) {
    if (!std::isfinite(shares[k]) || classes[k] < 0 || classes[k] >= kLargestClass) return false;
    size = std::max(size, classes[k] + 1);
  }
  // Each class's peak, F_i(i) = i^i / (i + 1)^(i + 1).
  std::vector<double> peaks(static_cast<std::size_t>(size));
  for (int i = 1; i < size; ++i) peaks[static_cast<std::size_t>(i)] = equilibrium_mismatch(i, i);
  Row at_a{std::vector<double>(static_cast<std::size_t>(size))}, at_b = at_a;
  // Intervals of ln θ still to bound, depth first.
  const std::pair<double, double> first{std::log(lo), std::log(hi)};
  std::vector<std::pair<double, double>> open{first};
  int bounded = 0;
  while (!open.empty()) {
    const auto [a, b] = open.back();
    open.pop_back();
    if (++bounded > budget) return false;
    // The box's own ends, not their logarithms' round trip.
    const double ta = a == first.first ? lo : std::exp(a), tb = b == first.second ? hi : std::exp(b);
    at_a.at(ta);
    at_b.at(tb);
    const double bound = interval_bound(classes, shares, count, ta, tb, at_a, at_b, peaks);
    if (bound * (1.0 - kRoundingSlack) > than) continue;
    if (b - a < kNarrowest) return false;
    const double m = 0.5 * (a + b);
    open.emplace_back(m, b);
    open.emplace_back(a, m);
  }
  return true;
}
