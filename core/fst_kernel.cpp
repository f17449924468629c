// Beaumont, M. A. and R. A. Nichols. 1996. Proc. R. Soc. Lond. B 263: 1619-1626.
#include "core/fst_kernel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInvSqrt2Pi = 0.398942280401;

// Simulations within hH of H with their Epanechnikov weights.
struct Selection {
  std::vector<int> index;
  std::vector<double> weight;
  double total = 0.0;
};

long null_size(const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts) {
  // An FST array shorter than the heterozygosities cannot describe the rest.
  return std::min(hets.count(), fsts.count());
}

Selection weigh(const std::vector<int>& chosen, const MY_TArrayAsVector<double>& hets, double H, double hH) {
  Selection s;
  s.index.reserve(chosen.size());
  s.weight.reserve(chosen.size());
  for (const int j : chosen) {
    const double u = std::fabs(hets[j] - H) / hH;
    const double w = 0.75 * (1.0 - u * u) / hH;
    s.index.push_back(j);
    s.weight.push_back(w);
    s.total += w;
  }
  return s;
}

std::vector<int> scan_within(const MY_TArrayAsVector<double>& hets, long N, double H, double hH) {
  std::vector<int> chosen;
  if (!(hH > 0.0)) return chosen;
  for (long j = 0; j < N; ++j)
    if (std::fabs(hets[j] - H) <= hH) chosen.push_back(static_cast<int>(j));
  return chosen;
}

Selection select_plain(const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts, double H,
                       double hH) {
  return weigh(scan_within(hets, null_size(hets, fsts), H, hH), hets, H, hH);
}

Selection select_indexed(const HetIndex& index, const MY_TArrayAsVector<double>& hets,
                         const MY_TArrayAsVector<double>& fsts, double H, double hH) {
  std::vector<int> chosen = index.within(H, hH);
  const long N = fsts.count();
  chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [N](int j) { return j >= N; }), chosen.end());
  return weigh(chosen, hets, H, hH);
}

// Conditional density with a Gaussian FST kernel of sd sigma at the n grid
// points a + (i + 0.5) step. On a regular grid each kernel follows from its
// value at the point nearest its centre by two products per point (the ratio
// of neighbouring Gaussian values changes by a constant factor), carried
// outwards until it underflows to 0, where exp() would give 0 as well.
std::vector<double> gaussian_density(const Selection& s, const MY_TArrayAsVector<double>& fsts, double sigma,
                                     double a, double step, int n) {
  std::vector<double> d(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  if (!(s.total > 0.0) || sigma == 0.0 || n < 1 || step == 0.0) return d;
  const double u = step / sigma;    // grid step in kernel units
  const double q = std::exp(-u * u);  // change of the ratio per step
  for (std::size_t k = 0; k < s.index.size(); ++k) {
    const double c = kInvSqrt2Pi / sigma * s.weight[k] / s.total;
    const double F = fsts[s.index[k]];
    if (!std::isfinite(F)) continue;
    const double t = std::round((F - a) / step - 0.5);
    const int centre = t < 0.0 ? 0 : (t > n - 1 ? n - 1 : static_cast<int>(t));
    // z at the centre point; z falls by u per step up the grid.
    const double z = (F - (a + (centre + 0.5) * step)) / sigma;
    const double g0 = std::exp(-z * z / 2.0);
    d[static_cast<std::size_t>(centre)] += c * g0;
    double g = g0, ratio = std::exp(z * u - u * u / 2.0);
    for (int i = centre + 1; i < n && g > 0.0; ++i) {
      g *= ratio;
      ratio *= q;
      d[static_cast<std::size_t>(i)] += c * g;
    }
    g = g0;
    ratio = std::exp(-z * u - u * u / 2.0);
    for (int i = centre - 1; i >= 0 && g > 0.0; --i) {
      g *= ratio;
      ratio *= q;
      d[static_cast<std::size_t>(i)] += c * g;
    }
  }
  return d;
}

// Conditional density at x with an Epanechnikov FST kernel of bandwidth h.
double epanechnikov_density(const Selection& s, const MY_TArrayAsVector<double>& fsts, double h, double x) {
  if (!(s.total > 0.0) || !(h > 0.0)) return 0.0;
  double sum = 0.0;
  for (std::size_t k = 0; k < s.index.size(); ++k) {
    const double u = (fsts[s.index[k]] - x) / h;
    if (std::fabs(u) <= 1.0) sum += 0.75 * (1.0 - u * u) / h * s.weight[k];
  }
  return sum / s.total;
}

// Midpoint rule of `density` over [a, b] with n points.
template <class Density>
double midpoint(Density density, double a, double b, int n) {
  if (n < 1) return 0.0;
  const double step = (b - a) / n;
  double mass = 0.0;
  for (int i = 0; i < n; ++i) mass += density(a + (i + 0.5) * step) * step;
  return mass;
}

double sum_times(const std::vector<double>& d, double step) {
  double mass = 0.0;
  for (const double v : d) mass += v * step;
  return mass;
}

double pvalue4(double F, const Selection& s, const MY_TArrayAsVector<double>& fsts, double hF, int n,
               double& quantile) {
  const double sigma = hF / 2.0;
  double G1 = 0.0;
  if (n >= 1) {
    // From just below 1 down to just above F.
    const double step = (1.0 - F) / n;
    G1 = sum_times(gaussian_density(s, fsts, sigma, 1.0, -step, n), step);
  }
  if (1.0 - G1 < 0.05) {
    // Nearly all mass above F: the small lower tail gets a grid of its own.
    const double from = F <= -0.1 ? F - 0.1 : -0.1;
    const double lowSigma = sigma > 0.0 ? sigma : 0.05;
    double G2 = 0.0;
    if (n >= 1) {
      const double step = (F - from) / n;
      G2 = sum_times(gaussian_density(s, fsts, lowSigma, from, step, n), step);
    }
    const double Q = G1 + G2;
    if (Q != 0.0) G2 /= Q;
    quantile = 1.0 - G2;
    return G2;
  }
  quantile = G1;
  return G1 <= 0.5 ? G1 : 1.0 - G1;
}

int ci_limits(const Selection& s, const MY_TArrayAsVector<double>& fsts, double hF, int n,
              const MY_TArrayAsVector<double>& levels, MY_TArrayAsVector<double>& limits) {
  const long L = levels.count();
  const double step = n >= 1 ? 1.1 / n : 0.0;
  const std::vector<double> d = gaussian_density(s, fsts, hF / 2.0, -0.1, step, n);
  double T = 0.0;
  for (const double v : d) T += v;
  if (!(T > 0.0)) {
    for (long j = 0; j < L; ++j) limits.Add(0.0);
    return 1;
  }
  long j = 0;
  double cumulative = 0.0;
  for (std::size_t i = 0; i < d.size() && j < L; ++i) {
    cumulative += d[i];
    // One level per grid point at most.
    if (cumulative / T > levels[j]) {
      limits.Add(-0.1 + (static_cast<double>(i) + 0.5) * step);
      ++j;
    }
  }
  for (; j < L; ++j) limits.Add(2.0);
  return 1;
}

// Lower and upper tail masses about F on n midpoints each.
std::pair<double, double> gaussian_tails(const Selection& s, const MY_TArrayAsVector<double>& fsts, double sigma,
                                         double F, int n) {
  if (n < 1) return {0.0, 0.0};
  const double from = F < 0.0 ? F - 0.1 : 0.0;
  const double low = (F - from) / n, high = (1.0 - F) / n;
  return {sum_times(gaussian_density(s, fsts, sigma, from, low, n), low),
          sum_times(gaussian_density(s, fsts, sigma, F, high, n), high)};
}

}  // namespace

HetIndex::HetIndex(const MY_TArrayAsVector<double>& hets) : hets_(hets), total_(hets.count()) {
  sorted_.reserve(static_cast<std::size_t>(total_));
  for (long j = 0; j < total_; ++j)
    if (!std::isnan(hets[j])) sorted_.emplace_back(hets[j], static_cast<int>(j));
  std::sort(sorted_.begin(), sorted_.end());
}

std::vector<int> HetIndex::within(double H, double hH) const {
  std::vector<int> chosen;
  if (!(hH > 0.0)) return chosen;
  // A little wider than the band, then the exact test of the plain pass, so
  // that rounding at the edges selects the same simulations.
  const double slack = 1e-9 * (std::fabs(H) + hH + 1.0);
  const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(H - hH - slack, -1));
  for (auto it = first; it != sorted_.end() && it->first <= H + hH + slack; ++it)
    if (std::fabs(it->first - H) <= hH) chosen.push_back(it->second);
  // Index order keeps the sums in the order of the plain pass.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

double calcFSTpvalue4(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile) {
  return pvalue4(F, select_plain(hets, fsts, H, hH), fsts, hF, n, quantile);
}

double calcFSTpvalue4(double& F, const HetIndex& hets, const MY_TArrayAsVector<double>& fsts, const double& hF,
                      const double& H, const double& hH, const int& n, double& quantile) {
  return pvalue4(F, select_indexed(hets, hets.values(), fsts, H, hH), fsts, hF, n, quantile);
}

int calcCILimits(const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts, const double& hF,
                 const double& H, const double& hH, const int& n, const MY_TArrayAsVector<double>& levels,
                 MY_TArrayAsVector<double>& limits) {
  return ci_limits(select_plain(hets, fsts, H, hH), fsts, hF, n, levels, limits);
}

int calcCILimits(const HetIndex& hets, const MY_TArrayAsVector<double>& fsts, const double& hF, const double& H,
                 const double& hH, const int& n, const MY_TArrayAsVector<double>& levels,
                 MY_TArrayAsVector<double>& limits) {
  return ci_limits(select_indexed(hets, hets.values(), fsts, H, hH), fsts, hF, n, levels, limits);
}

double calcFSTpvalue3(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile) {
  const Selection s = select_plain(hets, fsts, H, hH);
  auto [lower, upper] = gaussian_tails(s, fsts, hF / 2.0, F, n);
  const double sum = lower + upper;
  if (sum != 0.0) {
    lower /= sum;
    upper /= sum;
  }
  quantile = lower;
  return std::min(lower, upper);
}

double calcFSTpvalue2(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                      const double& hF, const double& H, const double& hH, const int& n, double& quantile) {
  const Selection s = select_plain(hets, fsts, H, hH);
  const auto tails = gaussian_tails(s, fsts, hF / 2.0, F, n);
  quantile = tails.first;
  return std::min(tails.first, tails.second);
}

double calcFSTpvalue(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                     const double& hF, const double& H, const double& hH, const int& n) {
  const Selection s = select_plain(hets, fsts, H, hH);
  const double from = F < 0.0 ? F - 0.1 : 0.0;
  auto density = [&](double x) { return epanechnikov_density(s, fsts, hF, x); };
  const std::pair<double, double> tails{midpoint(density, from, F, n), midpoint(density, F, 1.0, n)};
  return std::min(tails.first, tails.second);
}

void calcFSTDensityWeightedByHeterozDistEpanechnikov(MY_TArrayAsVector<double>& density,
                                                     MY_TArrayAsVector<double>& grid,
                                                     const MY_TArrayAsVector<double>& hets,
                                                     const MY_TArrayAsVector<double>& fsts, const double& hF,
                                                     const double& H, const double& hH, const int& n) {
  const Selection s = select_plain(hets, fsts, H, hH);
  for (int j = 0; j < n; ++j) {
    const double x = n > 1 ? static_cast<double>(j) / (n - 1) : 0.0;
    grid.Add(x);
    density.Add(epanechnikov_density(s, fsts, hF, x));
  }
}
