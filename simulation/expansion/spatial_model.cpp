#include "simulation/expansion/spatial_model.h"

#include <cmath>

#include "core/mathfun.h"
#include "simulation/expansion/lane_memory.h"
#include "simulation/expansion/sudden_model.h"

namespace {

// The logarithms and coefficients that every class of a point shares.
struct SpatialTerms {
  explicit SpatialTerms(const SpatialPoint& p) {
    const double a = p.theta1 + p.migration + 1.0;
    lnTheta1 = std::log(p.theta1);
    lnA = std::log(a);
    lnRatio0 = std::log(p.theta0 / (1.0 + p.theta0));
    lnTau = std::log(p.tau);
    lnRatio1 = std::log(p.theta1 / a);
    const double lateExponent = (1.0 + p.migration) * p.tau / p.theta1;
    const double late = lateExponent >= 300.0 ? 0.0 : std::exp(-lateExponent);
    lnQ = -p.tau + std::log(p.migration + late) - std::log1p(p.migration) - std::log1p(p.theta0);
    lnEOverA = -a * p.tau / p.theta1 - lnA;
  }

  // The share of class i, with ln k! from lnFact(k).
  template <class LnFact>
  double share(int i, LnFact lnFact) const {
    double growth = 0.0;
    double decay = 0.0;
    for (int k = 0; k <= i; ++k) {
      growth += std::exp(lnQ + k * lnRatio0 + (i - k) * lnTau - lnFact(i - k));
      decay += std::exp(lnEOverA + k * lnTau - lnFact(k) + (i - k) * lnRatio1);
    }
    return std::exp(i * lnTheta1 - (i + 1) * lnA) + growth - decay;
  }

  double lnTheta1, lnA, lnRatio0, lnTau, lnRatio1;
  double lnQ, lnEOverA;
};

}  // namespace

double spatial_expansion_mismatch(int i, const SpatialPoint& p) {
  return SpatialTerms(p).share(i, [](int k) { return factln(k); });
}

void SpatialExpansionCurve::evaluate(const SpatialPoint& p, int count, double* out) {
  if (count <= 0) return;
  const double* lnFact = log_factorials(lnFact_, count);
  const double a = p.theta1 + p.migration + 1.0;
  const double lateExponent = (1.0 + p.migration) * p.tau / p.theta1;
  const double g = std::exp(-lateExponent);
  const double late = lateExponent >= 300.0 ? 0.0 : g;
  const double q = (p.migration + late) / ((1.0 + p.migration) * (1.0 + p.theta0));
  // E / A = e^-τ g / A, the e^-τ in the weights.
  const double eOverA = g / a;
  const double ratio0 = p.theta0 / (1.0 + p.theta0);
  const double ratio1 = p.theta1 / a;
  // The weights go into out, each replaced by its share once read.
  poisson_weights(-p.tau, p.tau, count, lnFact, out);
  // S and U side by side: (S, U) = (ratio0, ratio1) (S, U) + p_i.
  const Pair ratio = {ratio0, ratio1}, scale = {q, eOverA};
  Pair sums = {0.0, 0.0};
  double head = 1.0 / a;  // θ1^i / A^(i+1)
  for (int i = 0; i < count; ++i) {
    const Pair w = {out[i], out[i]};
    sums = ratio * sums + w;
    const Pair scaled = scale * sums;
    out[i] = head + scaled[0] - scaled[1];
    head *= ratio1;
  }
}
