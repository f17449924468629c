#include "simulation/expansion/sudden_model.h"

#include <algorithm>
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

const double* log_factorials(std::vector<double>& table, int count) {
  // Sums of logarithms in extended precision: each entry to the rounding
  // of a double.
  if (table.size() >= static_cast<std::size_t>(count)) return table.data();
  long double sum = 0.0L;
  for (std::size_t j = 1; j < table.size(); ++j) sum += std::log(static_cast<long double>(j));
  if (table.empty()) table.push_back(0.0);
  while (table.size() < static_cast<std::size_t>(count)) {
    sum += std::log(static_cast<long double>(table.size()));
    table.push_back(static_cast<double>(sum));
  }
  return table.data();
}

void poisson_weights(double lnScale, double tau, int count, const double* lnFact, double* out) {
  if (count <= 0) return;
  // Along j from the first weight that is a normal double (exp(-708) is
  // the smallest): the weights rise while j < τ, so the ones before it are
  // taken as 0, and after the peak they fall through the small doubles.
  constexpr double kSmallestNormal = -708.0;
  int j = 0;
  if (lnScale < kSmallestNormal) {
    const double lnTau = std::log(tau);
    double ln = lnScale;
    while (j < count && (ln = lnScale + j * lnTau - lnFact[j]) < kSmallestNormal && j < tau) out[j++] = 0.0;
    if (j < count && ln < kSmallestNormal) std::fill(out + j, out + count, 0.0);  // past the peak
    if (j == count || ln < kSmallestNormal) return;
    lnScale = ln;
  }
  double w = std::exp(lnScale);
  for (; j < count; ++j) {
    out[j] = w;
    w *= tau / (j + 1);
  }
}

void SuddenExpansionCurve::evaluate(double theta0, double theta1, double tau, int count, double* out) {
  if (count <= 0) return;
  const double* lnFact = log_factorials(lnFact_, count);
  // The weights go into out, each replaced by its share once read.
  poisson_weights(-tau * (theta1 + 1.0) / theta1, tau, count, lnFact, out);
  const double r0 = theta0 / (theta0 + 1.0), c0 = 1.0 / (theta0 + 1.0);
  const double r1 = theta1 / (theta1 + 1.0), c1 = 1.0 / (theta1 + 1.0);
  double g0 = 0.0, g1 = 0.0;
  double equilibrium = c1;  // F_i(θ1)
  for (int i = 0; i < count; ++i) {
    const double p = out[i];
    g0 = r0 * g0 + p;
    g1 = r1 * g1 + p;
    out[i] = equilibrium + (c0 * g0 - c1 * g1);
    equilibrium *= r1;
  }
}
