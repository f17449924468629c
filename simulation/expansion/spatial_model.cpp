/*
 * Computes the model's class shares in two ways. One sums a single class from logarithms, at a
 * cost that grows with its index; the other carries running sums from class to class, so a whole
 * curve takes linear time. Both curve methods build a Recurrence, fetch the Poisson weights and
 * call next once per class, upward from class 0. The curve object keeps its last weights and late
 * exponential, so even an evaluation changes its state.
 */
#include "simulation/expansion/spatial_model.h"

#include <cmath>
#include <limits>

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
    // log1p keeps the digits of a small M or θ0 that adding 1 first would round away.
    lnQ = -p.tau + std::log(p.migration + late) - std::log1p(p.migration) - std::log1p(p.theta0);
    lnEOverA = -a * p.tau / p.theta1 - lnA;
  }

  // The share of class i, with ln k! from lnFact(k).
  template <class LnFact>
  double share(int i, LnFact lnFact) const {
    double growth = 0.0;
    double decay = 0.0;
    // For i = 0 only k = 0 runs, and the share is 1 / A + Q - E / A.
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

namespace {

// The coefficients of evaluate()'s recurrence at one point.
struct Recurrence {
  // exp(-x) by `exp_minus`.
  template <class ExpMinus>
  Recurrence(const SpatialPoint& p, ExpMinus exp_minus) {
    const double a = p.theta1 + p.migration + 1.0;
    const double lateExponent = (1.0 + p.migration) * p.tau / p.theta1;
    const double g = exp_minus(lateExponent);
    // Only the copy added to M is dropped; g itself still scales the U term below.
    const double late = lateExponent >= 300.0 ? 0.0 : g;
    const double q = (p.migration + late) / ((1.0 + p.migration) * (1.0 + p.theta0));
    // E / A = e^-τ g / A, the e^-τ in the weights.
    const double eOverA = g / a;
    const double ratio0 = p.theta0 / (1.0 + p.theta0);
    ratio1 = p.theta1 / a;
    ratio = Pair{ratio0, ratio1};
    scale = Pair{q, eOverA};
    head = 1.0 / a;
  }

  // The share of the next class, from its weight p_i.
  double next(double weight) {
    const Pair w = {weight, weight};
    sums = ratio * sums + w;
    const Pair scaled = scale * sums;
    const double share = head + scaled[0] - scaled[1];
    // Moves on only after the share is taken: class 0 needs 1 / A, class 1 needs θ1 / A².
    head *= ratio1;
    return share;
  }

  double ratio1;
  // S and U side by side: (S, U) = (ratio0, ratio1) (S, U) + p_i.
  Pair ratio, scale, sums = {0.0, 0.0};
  double head;  // θ1^i / A^(i+1)
};

}  // namespace

const double* SpatialExpansionCurve::weights(double tau, int count) {
  // The NaN that weightsTau_ starts with equals nothing, so the first call fills the table. A new
  // count refills it too and may move the storage, which ends the use of earlier pointers.
  if (tau != weightsTau_ || count != static_cast<int>(weights_.size())) {
    weights_.resize(static_cast<std::size_t>(count));
    poisson_weights(-tau, tau, count, log_factorials(lnFact_, count), weights_.data());
    weightsTau_ = tau;
  }
  return weights_.data();
}

double SpatialExpansionCurve::exp_minus(double x) {
  if (x != lateExponent_) {
    late_ = std::exp(-x);
    lateExponent_ = x;
  }
  return late_;
}

void SpatialExpansionCurve::evaluate(const SpatialPoint& p, int count, double* out) {
  if (count <= 0) return;
  Recurrence curve(p, [this](double x) { return exp_minus(x); });
  const double* w = weights(p.tau, count);
  for (int i = 0; i < count; ++i) out[i] = curve.next(w[i]);
}

double SpatialExpansionCurve::bounded_sum(const SpatialPoint& p, int count, const double* y, double bound,
                                          double* r) {
  if (count <= 0) return 0.0;
  Recurrence curve(p, [this](double x) { return exp_minus(x); });
  const double* w = weights(p.tau, count);
  double s = 0.0;
  for (int i = 0; i < count; ++i) {
    r[i] = curve.next(w[i]) - y[i];
    s += r[i] * r[i];
    // True at i = 3, 7, 11: with six classes the sum is tested once, after class 3. A NaN sum
    // fails the test and runs to the end.
    if ((i & 3) == 3 && s >= bound) return s;
  }
  // A NaN sum would make every comparison false; infinity instead ranks the point above any finite
  // sum.
  return std::isfinite(s) ? s : std::numeric_limits<double>::infinity();
}
