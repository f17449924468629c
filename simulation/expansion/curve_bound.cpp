#include "simulation/expansion/curve_bound.h"

#include <algorithm>
#include <cmath>

#include "simulation/expansion/sudden_model.h"

namespace {

// A share as computed differs from its exact value by far less than this
// share of the terms that make it up.
constexpr double kShareRounding = 1e-12;
// The bound is held below the sums as computed, whose rounding is far
// smaller than this share of them.
constexpr double kSumRounding = 1e-9;
// e^(-(1 + M) τ / θ1) is dropped beside M from this exponent on.
constexpr double kLateExponentDropped = 300.0;

}  // namespace

CurveRanges sudden_ranges(const std::array<double, 2>& theta0, const std::array<double, 2>& theta1,
                          const std::array<double, 2>& tau) {
  // e^(-τ / θ1), the part of the weights' e^(-τ (θ1 + 1) / θ1) beyond e^-τ.
  const double late[2] = {std::exp(-tau[1] / theta1[0]), std::exp(-tau[0] / theta1[1])};
  CurveRanges r;
  r.theta1 = theta1;
  r.c = {1.0, 1.0};
  r.a = {late[0] / (theta0[1] + 1.0), late[1] / (theta0[0] + 1.0)};
  r.b = {late[0] / (theta1[1] + 1.0), late[1] / (theta1[0] + 1.0)};
  r.phi = {theta0[0] / (theta0[0] + 1.0), theta0[1] / (theta0[1] + 1.0)};
  r.tau = tau;
  return r;
}

CurveRanges spatial_ranges(const std::array<double, 2>& theta0, const std::array<double, 2>& theta1,
                           const std::array<double, 2>& migration, const std::array<double, 2>& tau) {
  const double exponent[2] = {(1.0 + migration[0]) * tau[0] / theta1[1], (1.0 + migration[1]) * tau[1] / theta1[0]};
  const double g[2] = {std::exp(-exponent[1]), std::exp(-exponent[0])};
  // Beside M the late term is dropped where its exponent reaches 300.
  const double late[2] = {exponent[1] >= kLateExponentDropped ? 0.0 : g[0],
                          exponent[0] >= kLateExponentDropped ? 0.0 : g[1]};
  CurveRanges r;
  r.theta1 = theta1;
  r.c = {1.0 + migration[0], 1.0 + migration[1]};
  r.a = {(migration[0] + late[0]) / ((1.0 + migration[1]) * (1.0 + theta0[1])),
         (migration[1] + late[1]) / ((1.0 + migration[0]) * (1.0 + theta0[0]))};
  r.b = {g[0] / (theta1[1] + migration[1] + 1.0), g[1] / (theta1[0] + migration[0] + 1.0)};
  r.phi = {theta0[0] / (theta0[0] + 1.0), theta0[1] / (theta0[1] + 1.0)};
  r.tau = tau;
  return r;
}

void CurveBound::prepare(int count) {
  const double* lnFact = log_factorials(lnFact_, count);
  if (static_cast<int>(weightPeaks_.size()) >= count) return;
  weightPeaks_.resize(static_cast<std::size_t>(count));
  headPeaks_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double di = i;
    weightPeaks_[static_cast<std::size_t>(i)] = i == 0 ? 1.0 : std::exp(di * std::log(di) - di - lnFact[i]);
    headPeaks_[static_cast<std::size_t>(i)] = i == 0 ? 1.0 : equilibrium_mismatch(i, di);
  }
}

bool CurveBound::exceeds(const CurveRanges& r, const double* y, int count, double than) {
  if (count <= 0 || !std::isfinite(than)) return false;
  for (const auto* range : {&r.theta1, &r.c, &r.a, &r.b, &r.phi, &r.tau})
    if (!((*range)[0] >= 0.0) || !((*range)[1] >= (*range)[0]) || !std::isfinite((*range)[1])) return false;
  if (!(r.theta1[0] > 0.0) || !(r.tau[0] > 0.0)) return false;
  prepare(count);
  const double* lnFact = lnFact_.data();
  atLow_.resize(static_cast<std::size_t>(count));
  atHigh_.resize(static_cast<std::size_t>(count));
  poisson_weights(-r.tau[0], r.tau[0], count, lnFact, atLow_.data());
  poisson_weights(-r.tau[1], r.tau[1], count, lnFact, atHigh_.data());
  const double t1[2] = {r.theta1[0], r.theta1[1]}, c[2] = {r.c[0], r.c[1]};
  // The heads θ1^i / (θ1 + c)^(i + 1) at the corners, class after class:
  // the lowest at the larger c, the highest at the smaller.
  double headLowA = 1.0 / (t1[0] + c[1]), headLowB = 1.0 / (t1[1] + c[1]);
  double headHighA = 1.0 / (t1[0] + c[0]), headHighB = 1.0 / (t1[1] + c[0]);
  const double ratioLowA = t1[0] / (t1[0] + c[1]), ratioLowB = t1[1] / (t1[1] + c[1]);
  const double ratioHighA = t1[0] / (t1[0] + c[0]), ratioHighB = t1[1] / (t1[1] + c[0]);
  // ρ over the box: θ1 / (θ1 + c), rising in θ1 and falling in c.
  const double rho[2] = {ratioLowA, ratioHighB};
  double xPhi[2] = {0.0, 0.0}, xRho[2] = {0.0, 0.0};
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double pLow = std::min(atLow_[k], atHigh_[k]);
    const double pHigh = i <= r.tau[0] ? atLow_[k] : (i >= r.tau[1] ? atHigh_[k] : weightPeaks_[k]);
    xPhi[0] = r.phi[0] * xPhi[0] + pLow;
    xPhi[1] = r.phi[1] * xPhi[1] + pHigh;
    xRho[0] = rho[0] * xRho[0] + pLow;
    xRho[1] = rho[1] * xRho[1] + pHigh;
    // The head peaks in θ1 at i c.
    const double peakAt = i * c[0];
    const double headHigh = peakAt <= t1[0] ? headHighA : (peakAt >= t1[1] ? headHighB : headPeaks_[k] / c[0]);
    const double headLow = std::min(headLowA, headLowB);
    headLowA *= ratioLowA;
    headLowB *= ratioLowB;
    headHighA *= ratioHighA;
    headHighB *= ratioHighB;
    const double low = headLow + r.a[0] * xPhi[0] - r.b[1] * xRho[1];
    const double high = headHigh + r.a[1] * xPhi[1] - r.b[0] * xRho[0];
    const double slack = kShareRounding * (headHigh + r.a[1] * xPhi[1] + r.b[1] * xRho[1]);
    if (!std::isfinite(y[i]) || !std::isfinite(slack)) return false;
    const double gap = std::max(std::max(low - y[i], y[i] - high) - slack, 0.0);
    sum += gap * gap;
    if (sum * (1.0 - kSumRounding) > than) return true;
  }
  return false;
}
