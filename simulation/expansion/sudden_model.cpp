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

void SuddenExpansionCurve::evaluate(double theta0, double theta1, double tau, int count, double* out,
                                    double* const first[3], double* const second[6]) {
  if (count <= 0) return;
  const double* lnFact = log_factorials(lnFact_, count);
  const double k = (theta1 + 1.0) / theta1;
  poisson_weights(-tau * k, tau, count, lnFact, out);
  const double c0 = 1.0 / (theta0 + 1.0), r0 = theta0 * c0;
  const double c1 = 1.0 / (theta1 + 1.0), r1 = theta1 * c1;
  // dP_j / dθ1 = q P_j, and q' = dq / dθ1.
  const double q = tau / (theta1 * theta1), dq = -2.0 * q / theta1, inv2 = 1.0 / (theta1 * theta1);
  const double c0s = c0 * c0, c0c = c0s * c0, c0q = c0c * c0, c0f = c0q * c0;
  const double c1s = c1 * c1, c1c = c1s * c1;
  // The sums at this class and the classes before (indexes 1 and 2).
  double a = 0, a1 = 0, a2 = 0, ap = 0, app = 0, a1p = 0;
  double b = 0, b1 = 0, b2 = 0, bp = 0, bpp = 0, b1p = 0;
  double equilibrium = c1;  // F_i(θ1)
  for (int i = 0; i < count; ++i) {
    const double p = out[i];
    const double na = r0 * a + p, na1 = r0 * a1 + a, na2 = r0 * a2 + 2.0 * a1;
    const double nb = r1 * b + p, nb1 = r1 * b1 + b, nb2 = r1 * b2 + 2.0 * b1;
    app = ap;
    ap = a;
    a1p = a1;
    a = na;
    a1 = na1;
    a2 = na2;
    bpp = bp;
    bp = b;
    b1p = b1;
    b = nb;
    b1 = nb1;
    b2 = nb2;
    // Derivatives in τ of A, A', B, B'.
    const double at = ap - k * a, att = app - 2.0 * k * ap + k * k * a, a1t = a1p - k * a1;
    const double bt = bp - k * b, btt = bpp - 2.0 * k * bp + k * k * b, b1t = b1p - k * b1;
    // dF_i(θ1) / dθ1 = F_i L and dL / dθ1.
    const double ii = static_cast<double>(i);
    const double l = ii / theta1 - (ii + 1.0) * c1, dl = -ii * inv2 + (ii + 1.0) * c1s;
    // d B / dθ1 through P and r1, and its derivative.
    const double bq = q * b + c1s * b1;
    const double bqq = dq * b + q * bq - 2.0 * c1c * b1 + c1s * (q * b1 + c1s * b2);
    out[i] = equilibrium + (c0 * a - c1 * b);
    const double d0 = -c0s * a + c0c * a1;
    first[0][i] = d0;
    first[1][i] = equilibrium * l + c0 * q * a + c1s * b - c1 * bq;
    first[2][i] = c0 * at - c1 * bt;
    second[0][i] = 2.0 * c0c * a - 4.0 * c0q * a1 + c0f * a2;
    second[1][i] = q * d0;
    second[2][i] = -c0s * at + c0c * a1t;
    second[3][i] = equilibrium * (l * l + dl) + c0 * (dq + q * q) * a - (2.0 * c1c * b - 2.0 * c1s * bq + c1 * bqq);
    second[4][i] = c0 * (q * at + a * inv2) + c1s * bt - c1 * (q * bt + b * inv2 + c1s * b1t);
    second[5][i] = c0 * att - c1 * btt;
    equilibrium *= r1;
  }
}
