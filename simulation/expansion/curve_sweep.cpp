#include "simulation/expansion/curve_sweep.h"

#include <cmath>
#include <limits>

#include "simulation/expansion/sudden_model.h"

void CurveSweep::set_taus(const std::vector<double>& taus, const double* observed, int count) {
  taus_ = taus;
  count_ = count;
  observed_.assign(observed, observed + count);
  const std::size_t t = taus_.size(), c = static_cast<std::size_t>(count);
  weights_.resize(c * t);
  fixed_.resize(c * t);
  varying_.resize(t);
  row_.resize(c);
  const double* lnFact = log_factorials(lnFact_, count);
  for (std::size_t k = 0; k < t; ++k) {
    poisson_weights(-taus_[k], taus_[k], count, lnFact, row_.data());
    for (std::size_t i = 0; i < c; ++i) weights_[i * t + k] = row_[i];
  }
}

void CurveSweep::set_fixed_ratio(double phi) {
  const std::size_t t = taus_.size();
  for (std::size_t k = 0; k < t; ++k) fixed_[k] = weights_[k];
  for (std::size_t i = 1; i < static_cast<std::size_t>(count_); ++i)
    for (std::size_t k = 0; k < t; ++k) fixed_[i * t + k] = phi * fixed_[(i - 1) * t + k] + weights_[i * t + k];
}

void CurveSweep::sums(double h, double rho, const double* alpha, const double* beta, double* out) {
  const std::size_t t = taus_.size();
  double* __restrict v = varying_.data();
  double* __restrict s = out;
  for (std::size_t k = 0; k < t; ++k) v[k] = s[k] = 0.0;
  double head = h;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    const double* __restrict w = weights_.data() + i * t;
    const double* __restrict f = fixed_.data() + i * t;
    const double y = observed_[i];
    for (std::size_t k = 0; k < t; ++k) {
      v[k] = rho * v[k] + w[k];
      const double r = head + alpha[k] * f[k] - beta[k] * v[k] - y;
      s[k] += r * r;
    }
    head *= rho;
  }
  for (std::size_t k = 0; k < t; ++k)
    if (!std::isfinite(s[k])) s[k] = std::numeric_limits<double>::infinity();
}
