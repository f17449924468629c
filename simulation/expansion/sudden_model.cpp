#include "simulation/expansion/sudden_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/mathfun.h"
#include "simulation/expansion/lane_memory.h"
#include "simulation/expansion/wide_lanes.h"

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

void sudden_expansion_mismatches(int count, double theta0, double theta1, double tau, double* out) {
  if (count <= 0) return;
  const std::size_t c = static_cast<std::size_t>(count);
  std::vector<double> weight(c), at0(c), at1(c);
  for (std::size_t j = 0; j < c; ++j) {
    weight[j] = tau_weight(static_cast<int>(j), tau);
    at0[j] = equilibrium_mismatch(static_cast<int>(j), theta0);
    at1[j] = equilibrium_mismatch(static_cast<int>(j), theta1);
  }
  const double scale = std::exp(-tau * (theta1 + 1.0) / theta1);
  for (std::size_t i = 0; i < c; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j <= i; ++j) sum += weight[j] * (at0[i - j] - at1[i - j]);
    out[i] = at1[i] + scale * sum;
  }
}

std::array<double, 2> sudden_first_class_range(double theta0, double theta1) {
  const double at = 1.0 / (theta0 + 1.0), after = 1.0 / (theta1 + 1.0);
  return {std::min(at, after), std::max(at, after)};
}

double first_class_bound(const std::array<double, 2>& range, double y0, double margin) {
  const double apart = std::max(std::max(range[0] - y0, y0 - range[1]) - margin, 0.0);
  return apart * apart;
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

int poisson_start(double& lnScale, double tau, int count, const double* lnFact) {
  // Along j from the first weight that is a normal double (exp(-708) is
  // the smallest): the weights rise while j < τ, so the ones before it are
  // taken as 0, and after the peak they fall through the small doubles.
  constexpr double kSmallestNormal = -708.0;
  if (count <= 0 || !(lnScale < kSmallestNormal)) return 0;
  const double lnTau = std::log(tau);
  double ln = lnScale;
  int j = 0;
  while (j < count && (ln = lnScale + j * lnTau - lnFact[j]) < kSmallestNormal && j < tau) ++j;
  if (j == count || ln < kSmallestNormal) return count;  // past the peak
  lnScale = ln;
  return j;
}

void poisson_weights(double lnScale, double tau, int count, const double* lnFact, double* out) {
  if (count <= 0) return;
  int j = poisson_start(lnScale, tau, count, lnFact);
  std::fill(out, out + j, 0.0);
  if (j == count) return;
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
  // The two halves side by side: (G0, G1) = (r0, r1) (G0, G1) + P_i.
  const Pair r = {r0, r1}, c = {c0, c1};
  Pair g = {0.0, 0.0};
  double equilibrium = c1;  // F_i(θ1)
  for (int i = 0; i < count; ++i) {
    const Pair p = {out[i], out[i]};
    g = r * g + p;
    const Pair scaled = c * g;
    out[i] = equilibrium + (scaled[0] - scaled[1]);
    equilibrium *= r1;
  }
}

namespace {

// What a bounded sum of one point starts from: the first weight that is
// not taken as 0 and its class (poisson_weights()), and the ratios and
// scales of both equilibria.
struct PointTerms {
  double w;
  int start;
  double r0, c0, r1, c1;
};

PointTerms point_terms(double theta0, double theta1, double tau, int count, const double* lnFact) {
  double lnScale = -tau * (theta1 + 1.0) / theta1;
  const int start = poisson_start(lnScale, tau, count, lnFact);
  return {start < count ? std::exp(lnScale) : 0.0, start, theta0 / (theta0 + 1.0), 1.0 / (theta0 + 1.0),
          theta1 / (theta1 + 1.0), 1.0 / (theta1 + 1.0)};
}

}  // namespace

double SuddenExpansionCurve::bounded_sum(double theta0, double theta1, double tau, int count, bool equilibriumFirst,
                                         const double* y, double bound, double* r) {
  if (count <= 0) return 0.0;
  const double* lnFact = log_factorials(lnFact_, count);
  // The steps of poisson_weights(), evaluate() and the sum of squares, class
  // after class.
  const PointTerms terms = point_terms(theta0, theta1, tau, count, lnFact);
  const int start = terms.start;
  double w = terms.w;
  const double r1 = terms.r1, c1 = terms.c1;
  const Pair ratio = {terms.r0, r1}, c = {terms.c0, c1};
  Pair g = {0.0, 0.0};
  double equilibrium = c1;  // F_i(θ1)
  double s = 0.0;
  for (int i = 0; i < count; ++i) {
    double weight = 0.0;
    if (i >= start) {
      weight = w;
      w *= tau / (i + 1);
    }
    const Pair p = {weight, weight};
    g = ratio * g + p;
    const Pair scaled = c * g;
    double share = equilibrium + (scaled[0] - scaled[1]);
    equilibrium *= r1;
    if (i == 0 && equilibriumFirst) share = equilibrium_mismatch(0, theta0);
    r[i] = share - y[i];
    s += r[i] * r[i];
    if ((i & 3) == 3 && s >= bound) return s;
  }
  return std::isfinite(s) ? s : std::numeric_limits<double>::infinity();
}

namespace {

// Four points of bounded_sums() side by side: per lane the operations of
// bounded_sum() in the same order, the lanes' differing first weights
// selected in.
struct FourPoints {
  Quad w, tau, start, r0, r1, c0, c1, first;
  bool firstFixed[4];
};

[[gnu::always_inline]] inline void four_sums(const FourPoints& in, int count, const double* y, double bound,
                                             double* out) {
  const Quad zero{}, tau = in.tau, start = in.start, r0 = in.r0, r1 = in.r1, c0 = in.c0, c1 = in.c1;
  Quad w = in.w, g0 = zero, g1 = zero, equilibrium = c1, s = zero;
  Quad ii = zero;
  for (int i = 0; i < count; ++i, ii += 1.0) {
    const auto on = ii >= start;
    const Quad weight = on ? w : zero;
    w = on ? w * (tau / static_cast<double>(i + 1)) : w;
    g0 = r0 * g0 + weight;
    g1 = r1 * g1 + weight;
    Quad share = equilibrium + (c0 * g0 - c1 * g1);
    equilibrium *= r1;
    if (i == 0)
      for (int e = 0; e < 4; ++e)
        if (in.firstFixed[e]) share[e] = in.first[e];
    const Quad r = share - y[i];
    s += r * r;
    if ((i & 3) == 3) {
      const auto past = s >= bound;
      if (past[0] && past[1] && past[2] && past[3]) break;
    }
  }
  store_lanes(out, s);
}

#ifdef VELSUMSTAT_WIDE_LANES
// The four lanes in one instruction, without fused multiply-adds: the
// same values bit for bit.
[[gnu::target("avx")]] void wide_four_sums(const FourPoints& in, int count, const double* y, double bound,
                                           double* out) {
  four_sums(in, count, y, bound, out);
}
#endif

}  // namespace

void SuddenExpansionCurve::bounded_sums(int points, const Point* at, int count, const double* y, double bound,
                                        double* sums) {
  if (count <= 0) {
    std::fill(sums, sums + std::max(points, 0), 0.0);
    return;
  }
  const double* lnFact = log_factorials(lnFact_, count);
  for (int p0 = 0; p0 < points; p0 += 4) {
    FourPoints in{};
    for (int e = 0; e < 4; ++e) {
      // Lanes past the last point repeat it.
      const Point& p = at[std::min(p0 + e, points - 1)];
      const PointTerms terms = point_terms(p.theta0, p.theta1, p.tau, count, lnFact);
      in.w[e] = terms.w;
      in.start[e] = terms.start;
      in.tau[e] = p.tau;
      in.r0[e] = terms.r0;
      in.c0[e] = terms.c0;
      in.r1[e] = terms.r1;
      in.c1[e] = terms.c1;
      in.firstFixed[e] = p.equilibriumFirst;
      in.first[e] = p.equilibriumFirst ? equilibrium_mismatch(0, p.theta0) : 0.0;
    }
    double s[4];
#ifdef VELSUMSTAT_WIDE_LANES
    if (wide_lanes())
      wide_four_sums(in, count, y, bound, s);
    else
#endif
      four_sums(in, count, y, bound, s);
    for (int e = 0; e < 4 && p0 + e < points; ++e)
      sums[p0 + e] = std::isfinite(s[e]) ? s[e] : std::numeric_limits<double>::infinity();
  }
}

namespace {

// The constants of one point for the derivatives of its classes.
struct SlopeTerms {
  double k, c0, c1, q, dq, inv2, c0s, c0c, c0q, c0f, c1s, c1c, theta1;
};

// The sums A, A', A'', B, B', B'' and F_i(θ1) of the classes, each array
// with two zeros before class 0 (the classes before the first), and where
// the shares and their derivatives go.
struct ClassSums {
  const double *a, *a1, *a2, *b, *b1, *b2, *equilibrium;
  double *out, *d0, *d1, *dt, *d00, *d01, *d0t, *d11, *d1t, *dtt;
};

// The share and derivatives of the classes i .. (as many as V holds), class
// by class the same operations in the same order whatever V is.
template <class V>
[[gnu::always_inline]] inline void class_slopes(const SlopeTerms& t, const ClassSums& in, std::size_t i,
                                                const V& ii) {
  const double k = t.k, c0 = t.c0, c1 = t.c1, q = t.q, dq = t.dq, inv2 = t.inv2, theta1 = t.theta1;
  const double c0s = t.c0s, c0c = t.c0c, c0q = t.c0q, c0f = t.c0f, c1s = t.c1s, c1c = t.c1c;
  V a, ap, app, a1, a1p, a2, b, bp, bpp, b1, b1p, b2, equilibrium;
  load_lanes(a, in.a + i);
  load_lanes(ap, in.a + i - 1);
  load_lanes(app, in.a + i - 2);
  load_lanes(a1, in.a1 + i);
  load_lanes(a1p, in.a1 + i - 1);
  load_lanes(a2, in.a2 + i);
  load_lanes(b, in.b + i);
  load_lanes(bp, in.b + i - 1);
  load_lanes(bpp, in.b + i - 2);
  load_lanes(b1, in.b1 + i);
  load_lanes(b1p, in.b1 + i - 1);
  load_lanes(b2, in.b2 + i);
  load_lanes(equilibrium, in.equilibrium + i);
  // Derivatives in τ of A, A', B, B'.
  const V at = ap - k * a, att = app - 2.0 * k * ap + k * k * a, a1t = a1p - k * a1;
  const V bt = bp - k * b, btt = bpp - 2.0 * k * bp + k * k * b, b1t = b1p - k * b1;
  // dF_i(θ1) / dθ1 = F_i L and dL / dθ1.
  const V l = ii / theta1 - (ii + 1.0) * c1, dl = -ii * inv2 + (ii + 1.0) * c1s;
  // d B / dθ1 through P and r1, and its derivative.
  const V bq = q * b + c1s * b1;
  const V bqq = dq * b + q * bq - 2.0 * c1c * b1 + c1s * (q * b1 + c1s * b2);
  store_lanes(in.out + i, equilibrium + (c0 * a - c1 * b));
  const V d0 = -c0s * a + c0c * a1;
  store_lanes(in.d0 + i, d0);
  store_lanes(in.d1 + i, equilibrium * l + c0 * q * a + c1s * b - c1 * bq);
  store_lanes(in.dt + i, c0 * at - c1 * bt);
  store_lanes(in.d00 + i, 2.0 * c0c * a - 4.0 * c0q * a1 + c0f * a2);
  store_lanes(in.d01 + i, q * d0);
  store_lanes(in.d0t + i, -c0s * at + c0c * a1t);
  store_lanes(in.d11 + i,
        equilibrium * (l * l + dl) + c0 * (dq + q * q) * a - (2.0 * c1c * b - 2.0 * c1s * bq + c1 * bqq));
  store_lanes(in.d1t + i, c0 * (q * at + a * inv2) + c1s * bt - c1 * (q * bt + b * inv2 + c1s * b1t));
  store_lanes(in.dtt + i, c0 * att - c1 * btt);
}

// Classes from i on, four at a time, up to the last whole four; the first
// class left.
[[gnu::always_inline]] inline std::size_t quad_slopes(const SlopeTerms& terms, const ClassSums& sums, std::size_t i,
                                                      std::size_t count) {
  // Copies in registers, where the stores of the values cannot reach.
  const SlopeTerms t = terms;
  const ClassSums in = sums;
  Quad ii = {0.0, 1.0, 2.0, 3.0};
  ii += static_cast<double>(i);
  for (; i + 4 <= count; i += 4, ii += 4.0) class_slopes<Quad>(t, in, i, ii);
  return i;
}

#ifdef VELSUMSTAT_WIDE_LANES
// Four classes per instruction, without fused multiply-adds: the values
// equal those of the two-wide path bit for bit.
[[gnu::target("avx")]] std::size_t wide_slopes(const SlopeTerms& t, const ClassSums& in, std::size_t count) {
  return quad_slopes(t, in, 0, count);
}
#endif

}  // namespace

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
  // The sums follow from the class before, one class after another; the
  // shares and derivatives of each class then follow from its own sums
  // and those of the two classes before, several classes at a time.
  const auto n = static_cast<std::size_t>(count), stride = n + 2;
  sums_.resize(7 * stride);
  double* column[7];
  for (std::size_t j = 0; j < 7; ++j) {
    column[j] = sums_.data() + j * stride + 2;
    column[j][-2] = column[j][-1] = 0.0;
  }
  // A and B side by side: (A, B) = (r0, r1) (A, B) + P_i, and so on.
  const Pair r = {r0, r1};
  Pair s = {0.0, 0.0}, s1 = s, s2 = s;
  double equilibrium = c1;  // F_i(θ1)
  for (std::size_t i = 0; i < n; ++i) {
    const Pair p = {out[i], out[i]};
    const Pair ns = r * s + p, ns1 = r * s1 + s, ns2 = r * s2 + 2.0 * s1;
    s = ns;
    s1 = ns1;
    s2 = ns2;
    column[0][i] = s[0];
    column[1][i] = s1[0];
    column[2][i] = s2[0];
    column[3][i] = s[1];
    column[4][i] = s1[1];
    column[5][i] = s2[1];
    column[6][i] = equilibrium;
    equilibrium *= r1;
  }
  const SlopeTerms t{k, c0, c1, q, dq, inv2, c0s, c0c, c0q, c0f, c1s, c1c, theta1};
  const ClassSums in{column[0], column[1], column[2], column[3], column[4],  column[5], column[6], out,
                     first[0],  first[1],  first[2],  second[0], second[1], second[2], second[3], second[4],
                     second[5]};
  std::size_t i = 0;
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) i = wide_slopes(t, in, n);
#endif
  i = quad_slopes(t, in, i, n);
  for (; i < n; ++i) class_slopes<double>(t, in, i, static_cast<double>(i));
}
