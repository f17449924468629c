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

// Conditional density at x with a Gaussian FST kernel of sd sigma.
double gaussian_density(const Selection& s, const MY_TArrayAsVector<double>& fsts, double sigma, double x) {
  if (!(s.total > 0.0) || sigma == 0.0) return 0.0;
  double sum = 0.0;
  for (std::size_t k = 0; k < s.index.size(); ++k) {
    const double z = (fsts[s.index[k]] - x) / sigma;
    sum += kInvSqrt2Pi * std::exp(-z * z / 2.0) / sigma * s.weight[k];
  }
  return sum / s.total;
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

double pvalue4(double F, const Selection& s, const MY_TArrayAsVector<double>& fsts, double hF, int n,
               double& quantile) {
  const double sigma = hF / 2.0;
  double G1 = 0.0;
  if (n >= 1) {
    // From just below 1 down to just above F.
    const double step = (1.0 - F) / n;
    for (int i = 0; i < n; ++i) G1 += gaussian_density(s, fsts, sigma, 1.0 - (i + 0.5) * step) * step;
  }
  if (1.0 - G1 < 0.05) {
    // Nearly all mass above F: the small lower tail gets a grid of its own.
    const double from = F <= -0.1 ? F - 0.1 : -0.1;
    const double lowSigma = sigma > 0.0 ? sigma : 0.05;
    double G2 = midpoint([&](double x) { return gaussian_density(s, fsts, lowSigma, x); }, from, F, n);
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
  const double sigma = hF / 2.0;
  const long L = levels.count();
  std::vector<double> x, d;
  double T = 0.0;
  if (n >= 1) {
    const double step = 1.1 / n;
    x.resize(static_cast<std::size_t>(n));
    d.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[i] = -0.1 + (i + 0.5) * step;
      d[i] = gaussian_density(s, fsts, sigma, x[i]);
      T += d[i];
    }
  }
  if (!(T > 0.0)) {
    for (long j = 0; j < L; ++j) limits.Add(0.0);
    return 1;
  }
  long j = 0;
  double cumulative = 0.0;
  for (std::size_t i = 0; i < x.size() && j < L; ++i) {
    cumulative += d[i];
    // One level per grid point at most.
    if (cumulative / T > levels[j]) {
      limits.Add(x[i]);
      ++j;
    }
  }
  for (; j < L; ++j) limits.Add(2.0);
  return 1;
}

// Lower and upper tail masses of `density` about F.
template <class Density>
std::pair<double, double> two_tails(Density density, double F, int n) {
  const double from = F < 0.0 ? F - 0.1 : 0.0;
  return {midpoint(density, from, F, n), midpoint(density, F, 1.0, n)};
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
  auto [lower, upper] = two_tails([&](double x) { return gaussian_density(s, fsts, hF / 2.0, x); }, F, n);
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
  const auto tails = two_tails([&](double x) { return gaussian_density(s, fsts, hF / 2.0, x); }, F, n);
  quantile = tails.first;
  return std::min(tails.first, tails.second);
}

double calcFSTpvalue(double& F, const MY_TArrayAsVector<double>& hets, const MY_TArrayAsVector<double>& fsts,
                     const double& hF, const double& H, const double& hH, const int& n) {
  const Selection s = select_plain(hets, fsts, H, hH);
  const auto tails = two_tails([&](double x) { return epanechnikov_density(s, fsts, hF, x); }, F, n);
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
