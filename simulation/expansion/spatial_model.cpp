#include "simulation/expansion/spatial_model.h"

#include <algorithm>
#include <cmath>

#include "core/mathfun.h"

namespace {

// Below this exponent an exponential and its products with shares stay finite.
constexpr double kFiniteExponent = 700.0;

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
  while (lnFact_.size() < static_cast<std::size_t>(count)) lnFact_.push_back(factln(static_cast<int>(lnFact_.size())));
  const SpatialTerms terms(p, dropLateTerm);
  const auto lnFact = [this](int k) { return lnFact_[static_cast<std::size_t>(k)]; };
  // The terms of both sums are products of three rows of powers, each
  // power one exponential: (θ0 / (1 + θ0))^k, τ^j / j! and (θ1 / A)^j. The
  // largest τ^j / j! decides whether the rows stay finite; where they do
  // not, every term is one exponential as in the single share.
  const auto n = static_cast<std::size_t>(count);
  double largest = 0.0;
  for (std::size_t j = 0; j < n; ++j) largest = std::max(largest, j * terms.lnTau - lnFact_[j]);
  if (!(largest < kFiniteExponent)) {
    for (int i = 0; i < count; ++i) out[i] = terms.share(i, lnFact);
    return;
  }
  ratio0_.resize(n);
  weight_.resize(n);
  ratio1_.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    ratio0_[j] = std::exp(j * terms.lnRatio0);
    weight_[j] = std::exp(j * terms.lnTau - lnFact_[j]);
    ratio1_[j] = std::exp(j * terms.lnRatio1);
  }
  for (int i = 0; i < count; ++i) {
    double growth = 0.0;
    double decay = 0.0;
    for (int k = 0; k <= i; ++k) {
      growth += ratio0_[static_cast<std::size_t>(k)] * weight_[static_cast<std::size_t>(i - k)];
      decay += weight_[static_cast<std::size_t>(k)] * ratio1_[static_cast<std::size_t>(i - k)];
    }
    out[i] = terms.combine(i, growth, decay);
  }
}
