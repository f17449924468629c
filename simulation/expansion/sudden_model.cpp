#include "simulation/expansion/sudden_model.h"

#include <cmath>

#include "core/mathfun.h"

double equilibrium_mismatch(int k, double theta) {
  const double num = std::pow(theta, k);
  const double den = std::pow(theta + 1.0, k + 1);
  if (std::isfinite(num) && std::isfinite(den)) return num / den;
  // A large theta overflows the powers of a far class, whose share is finite.
  return std::pow(theta / (theta + 1.0), k) / (theta + 1.0);
}

double tau_weight(int j, double tau) {
  return std::exp(static_cast<double>(j * std::log(tau) - factlnl(j)));
}

double sudden_expansion_mismatch(int i, double theta0, double theta1, double tau) {
  double sum = 0.0;
  for (int j = 0; j <= i; ++j)
    sum += tau_weight(j, tau) * (equilibrium_mismatch(i - j, theta0) - equilibrium_mismatch(i - j, theta1));
  return equilibrium_mismatch(i, theta1) + std::exp(-tau * (theta1 + 1.0) / theta1) * sum;
}

void equilibrium_mismatch_row(double theta, int count, double* out) {
  const double ratio = theta / (theta + 1.0);
  double share = 1.0 / (theta + 1.0);
  for (int k = 0; k < count; ++k) {
    out[k] = share;
    share *= ratio;
  }
}

template <class Fill>
const double* SuddenExpansionCurve::row(Row& r, double param, int count, Fill fill) {
  if (r.count < count || r.param != param) {
    r.values.resize(static_cast<std::size_t>(count));
    fill(param, count, r.values.data());
    r.param = param;
    r.count = count;
  }
  return r.values.data();
}

void SuddenExpansionCurve::evaluate(double theta0, double theta1, double tau, int count, double* out) {
  if (count <= 0) return;
  while (lnFact_.size() < static_cast<std::size_t>(count)) lnFact_.push_back(factlnl(static_cast<int>(lnFact_.size())));
  const double* weight = row(weight_, tau, count, [this](double t, int n, double* out) {
    if (t > 0.0 && std::isfinite(t)) {
      // τ^j / j! built along j, as the equilibrium shares along k.
      double w = 1.0;
      for (int j = 0; j < n; ++j) {
        out[j] = w;
        w *= t / (j + 1);
      }
      return;
    }
    const double lnTau = std::log(t);
    for (int j = 0; j < n; ++j) out[j] = std::exp(static_cast<double>(j * lnTau - lnFact_[j]));
  });
  const double* eq0 = row(eq0_, theta0, count, equilibrium_mismatch_row);
  const double* eq1 = row(eq1_, theta1, count, equilibrium_mismatch_row);
  if (diff_.size() < static_cast<std::size_t>(count)) diff_.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) diff_[k] = eq0[k] - eq1[k];
  // A move of θ0 alone keeps the decay of the last point.
  if (decayTau_ != tau || decayTheta1_ != theta1 || std::isnan(decay_)) {
    decay_ = std::exp(-tau * (theta1 + 1.0) / theta1);
    decayTau_ = tau;
    decayTheta1_ = theta1;
  }
  const double decay = decay_;
  const double* diff = diff_.data();
  // The sums of four classes at a time: four independent chains of
  // additions, each in the order of j as one class alone would take it.
  int i = 0;
  for (; i + 3 < count; i += 4) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int j = 0; j <= i; ++j) {
      const double w = weight[j];
      s0 += w * diff[i - j];
      s1 += w * diff[i + 1 - j];
      s2 += w * diff[i + 2 - j];
      s3 += w * diff[i + 3 - j];
    }
    s1 += weight[i + 1] * diff[0];
    s2 += weight[i + 1] * diff[1];
    s2 += weight[i + 2] * diff[0];
    s3 += weight[i + 1] * diff[2];
    s3 += weight[i + 2] * diff[1];
    s3 += weight[i + 3] * diff[0];
    out[i] = eq1[i] + decay * s0;
    out[i + 1] = eq1[i + 1] + decay * s1;
    out[i + 2] = eq1[i + 2] + decay * s2;
    out[i + 3] = eq1[i + 3] + decay * s3;
  }
  for (; i < count; ++i) {
    double sum = 0.0;
    for (int j = 0; j <= i; ++j) sum += weight[j] * diff[i - j];
    out[i] = eq1[i] + decay * sum;
  }
}
