#include "simulation/expansion/spatial_model.h"

#include <cmath>

#include "core/mathfun.h"
#include "simulation/expansion/sudden_model.h"

namespace {

// The logarithms and coefficients that every class of a point shares.
struct SpatialTerms {
  SpatialTerms(const SpatialPoint& p, bool dropLateTerm) {
    const double a = p.theta1 + p.migration + 1.0;
    lnTheta1 = std::log(p.theta1);
    lnA = std::log(a);
    lnRatio0 = std::log(p.theta0 / (1.0 + p.theta0));
    lnTau = std::log(p.tau);
    lnRatio1 = std::log(p.theta1 / a);
    const double lateExponent = (1.0 + p.migration) * p.tau / p.theta1;
    const double late = lateExponent >= 300.0 ? 0.0 : std::exp(-lateExponent);
    q = static_cast<long double>(std::exp(-p.tau)) * (static_cast<long double>(p.migration) + late) /
        ((1.0 + p.migration) * (1.0 + p.theta0));
    const double eExponent = a * p.tau / p.theta1;
    eOverA = (dropLateTerm && eExponent > 300.0) ? 0.0L : static_cast<long double>(std::exp(-eExponent)) / a;
  }

  // The share of class i, with ln k! from lnFact(k).
  template <class LnFact>
  double share(int i, LnFact lnFact) const {
    double growth = 0.0;
    double decay = 0.0;
    for (int k = 0; k <= i; ++k) {
      growth += std::exp(k * lnRatio0 + (i - k) * lnTau - lnFact(i - k));
      decay += std::exp(k * lnTau - lnFact(k) + (i - k) * lnRatio1);
    }
    return combine(i, growth, decay);
  }

  // The share of class i from its two sums.
  double combine(int i, double growth, double decay) const {
    const double head = std::exp(i * lnTheta1 - (i + 1) * lnA);
    const double withGrowth = head + static_cast<double>(q * growth);
    return static_cast<double>(withGrowth - eOverA * decay);
  }

  double lnTheta1, lnA, lnRatio0, lnTau, lnRatio1;
  long double q;
  long double eOverA;
};

}  // namespace

double spatial_expansion_mismatch(int i, const SpatialPoint& p, bool dropLateTerm) {
  return SpatialTerms(p, dropLateTerm).share(i, [](int k) { return factln(k); });
}

void SpatialExpansionCurve::evaluate(const SpatialPoint& p, bool dropLateTerm, int count, double* out) {
  if (count <= 0) return;
  const double* lnFact = log_factorials(lnFact_, count);
  const double a = p.theta1 + p.migration + 1.0;
  const double lateExponent = (1.0 + p.migration) * p.tau / p.theta1;
  const double late = lateExponent >= 300.0 ? 0.0 : std::exp(-lateExponent);
  const double q = (p.migration + late) / ((1.0 + p.migration) * (1.0 + p.theta0));
  // E / A = e^-τ g / A, left out where the one-size model drops E.
  const double eOverA = (dropLateTerm && a * p.tau / p.theta1 > 300.0) ? 0.0 : std::exp(-lateExponent) / a;
  const double ratio0 = p.theta0 / (1.0 + p.theta0);
  const double ratio1 = p.theta1 / a;
  // The weights go into out, each replaced by its share once read.
  poisson_weights(-p.tau, p.tau, count, lnFact, out);
  double growth = 0.0, decay = 0.0;
  double head = 1.0 / a;  // θ1^i / A^(i+1)
  for (int i = 0; i < count; ++i) {
    const double w = out[i];
    growth = ratio0 * growth + w;
    decay = ratio1 * decay + w;
    out[i] = head + q * growth - eOverA * decay;
    head *= ratio1;
  }
}
