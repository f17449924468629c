#include "simulation/expansion/box_least_squares.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>

#include "simulation/expansion/lane_memory.h"
#include "simulation/expansion/subnormal_flush.h"
#include "simulation/expansion/wide_lanes.h"

#ifdef VELSUMSTAT_WIDE_LANES
#include <immintrin.h>
#endif

namespace {

// The lowest of n sums.
double scalar_lowest_of(const double* s, std::size_t n) {
  double lowest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) lowest = std::min(lowest, s[i]);
  return lowest;
}

// Whether point t of a row of n sums is at most `reach` and no neighbour
// along the row is lower (the earlier of equal sums counts as lower).
bool row_candidate(const double* r, std::size_t n, double reach, std::size_t t) {
  const double v = r[t];
  return v <= reach && (t == 0 || r[t - 1] > v) && (t + 1 >= n || r[t + 1] >= v);
}

// The points i of [from, to) (0 < from, to < the sums' count) whose sum is
// at most `reach`, below the one before and at most the one after, into
// out; their count.
std::size_t scalar_candidates(const double* r, std::size_t from, std::size_t to, double reach, std::size_t* out) {
  std::size_t found = 0;
  for (std::size_t i = from; i < to; ++i)
    if (r[i] <= reach && r[i - 1] > r[i] && r[i + 1] >= r[i]) out[found++] = i;
  return found;
}

#ifdef VELSUMSTAT_WIDE_LANES
[[gnu::target("avx")]] double wide_lowest_of(const double* s, std::size_t n) {
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  __m256d m0 = inf, m1 = inf;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    m0 = _mm256_min_pd(_mm256_loadu_pd(s + i), m0);
    m1 = _mm256_min_pd(_mm256_loadu_pd(s + i + 4), m1);
  }
  double m[4];
  _mm256_storeu_pd(m, _mm256_min_pd(m0, m1));
  double lowest = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
  for (; i < n; ++i) lowest = std::min(lowest, s[i]);
  return lowest;
}

// Most points are beyond the reach: eight at a time are passed over on one
// test before their neighbours are compared.
[[gnu::target("avx")]] std::size_t wide_candidates(const double* r, std::size_t from, std::size_t to, double reach,
                                                   std::size_t* out) {
  std::size_t found = 0, i = from;
  const __m256d bound = _mm256_set1_pd(reach);
  for (; i + 8 <= to; i += 8) {
    const __m256d v0 = _mm256_loadu_pd(r + i), v1 = _mm256_loadu_pd(r + i + 4);
    const __m256d in0 = _mm256_cmp_pd(v0, bound, _CMP_LE_OQ), in1 = _mm256_cmp_pd(v1, bound, _CMP_LE_OQ);
    if (_mm256_testz_pd(_mm256_or_pd(in0, in1), _mm256_or_pd(in0, in1))) continue;
    const __m256d m0 = _mm256_and_pd(_mm256_and_pd(in0, _mm256_cmp_pd(_mm256_loadu_pd(r + i - 1), v0, _CMP_GT_OQ)),
                                     _mm256_cmp_pd(_mm256_loadu_pd(r + i + 1), v0, _CMP_GE_OQ));
    const __m256d m1 = _mm256_and_pd(_mm256_and_pd(in1, _mm256_cmp_pd(_mm256_loadu_pd(r + i + 3), v1, _CMP_GT_OQ)),
                                     _mm256_cmp_pd(_mm256_loadu_pd(r + i + 5), v1, _CMP_GE_OQ));
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_pd(m0)) |
                          static_cast<unsigned>(_mm256_movemask_pd(m1)) << 4;
    for (unsigned b = bits; b != 0; b &= b - 1) out[found++] = i + static_cast<std::size_t>(__builtin_ctz(b));
  }
  return found + scalar_candidates(r, i, to, reach, out + found);
}
#endif

double lowest_of(const double* s, std::size_t n) {
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) return wide_lowest_of(s, n);
#endif
  return scalar_lowest_of(s, n);
}

std::size_t candidates(const double* r, std::size_t from, std::size_t to, double reach, std::size_t* out) {
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) return wide_candidates(r, from, to, reach, out);
#endif
  return scalar_candidates(r, from, to, reach, out);
}

using Point = LsqBox::Point;
using Matrix = std::array<Point, LsqBox::kMaxDims>;

constexpr double kLambdaStart = 1e-3;
// A fit within this share of the grid's steps of an end found before, in
// every coordinate, no lower than it by more than kSameFloor of its sum,
// is taken to be on its way back to it.
constexpr double kReturnRadius = 0.5;
constexpr double kSameFloor = 1e-7;
constexpr double kLambdaSmallest = 1e-12;
constexpr double kLambdaRaised = 1e-6;  // the least damping after a failed step
constexpr double kLambdaLargest = 1e16;
// A step whose predicted gain is below this share of the sum is rounding.
constexpr double kNegligibleGain = 1e-13;
// Steps that each gain less than this share of the sum, so many in a row,
// end the fit: a valley too flat for the differences to follow.
constexpr double kSlowGain = 1e-10;
constexpr int kSlowSteps = 3;
// Step of the differences, relative to 1 + |u|.
constexpr double kDifferenceStep = 1e-4;
// A variable whose step took it at least this share of the way left to a
// bound is tried at the bound: sums whose minimum lies on the bound
// approach it by shrinking steps.
constexpr double kBoundReach = 0.5;
// After so many failed steps of one Jacobian, a failed step that moved a
// variable this far (a factor e of its parameter) or more limits that
// variable's next steps to a quarter of it; the limit of a variable held
// to one shrinks down to the smallest.
constexpr double kLongStep = 1.0;
constexpr double kSmallestReach = 1e-9;
constexpr int kFailuresBeforeReach = 4;

// Solves a x = b for the symmetric positive definite a of order N by
// Cholesky's factorisation, which overwrites a; false when a is not
// positive definite.
template <int N>
bool cholesky_solve(Matrix& a, Point& b) {
#pragma GCC unroll 4
  for (int j = 0; j < N; ++j) {
    double d = a[j][j];
#pragma GCC unroll 4
    for (int k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
    if (!(d > 0.0)) return false;
    a[j][j] = std::sqrt(d);
#pragma GCC unroll 4
    for (int i = j + 1; i < N; ++i) {
      double s = a[i][j];
#pragma GCC unroll 4
      for (int k = 0; k < j; ++k) s -= a[i][k] * a[j][k];
      a[i][j] = s / a[j][j];
    }
  }
#pragma GCC unroll 4
  for (int i = 0; i < N; ++i) {
#pragma GCC unroll 4
    for (int k = 0; k < i; ++k) b[i] -= a[i][k] * b[k];
    b[i] /= a[i][i];
  }
#pragma GCC unroll 4
  for (int i = N - 1; i >= 0; --i) {
#pragma GCC unroll 4
    for (int k = i + 1; k < N; ++k) b[i] -= a[k][i] * b[k];
    b[i] /= a[i][i];
  }
  return true;
}

// cholesky_solve() of order n, 1 to 4.
bool solve_positive(Matrix& a, Point& b, int n) {
  switch (n) {
    case 1: return cholesky_solve<1>(a, b);
    case 2: return cholesky_solve<2>(a, b);
    case 3: return cholesky_solve<3>(a, b);
    case 4: return cholesky_solve<4>(a, b);
    default: return true;
  }
}

// The 3^d points of a neighbourhood: u moved by -1, 0 or 1 steps h along
// each of d axes, numbered 0 .. 3^d - 1 (the point itself in the middle).
constexpr int neighbourhood_size(int d) {
  int combos = 1;
  for (int j = 0; j < d; ++j) combos *= 3;
  return combos;
}
constexpr std::size_t kLargestNeighbourhood = neighbourhood_size(LsqBox::kMaxDims);

Point neighbour(Point u, const Point& h, int c, int d) {
  for (int j = 0; j < d; ++j, c /= 3) u[j] += (c % 3 - 1) * h[j];
  return u;
}

}  // namespace

Point LsqBox::clamp(Point u) const {
  for (int j = 0; j < dims; ++j) u[j] = std::clamp(u[j], lo[j], hi[j]);
  return u;
}

double BoxLeastSquares::sum_of_squares(const Point& u, const LsqResiduals& residuals, double* r) const {
  residuals(u, r);
  double s = 0.0;
#pragma GCC unroll 4
  for (int k = 0; k < count_; ++k) s += r[k] * r[k];
  return std::isfinite(s) ? s : std::numeric_limits<double>::infinity();
}

double BoxLeastSquares::sum_below(const Point& u, double bound, const LsqResiduals& residuals,
                                  const LsqBoundedSum& bounded, double* r) const {
  return bounded ? bounded(u, bound, r) : sum_of_squares(u, residuals, r);
}

namespace {

// The residuals r at u, at u + h_j (shifted, m values per variable) and at
// u + h_i + h_j (paired, for i <= j after one another), and where the
// Jacobian's columns go.
struct Differences {
  const double *r, *shifted, *paired;
  double* jacobian;
  std::size_t m;
  Point h;
};

// Residuals k .. (as many as V holds): their Jacobian by second-order
// differences, and their terms of Σ r_k (r_k(u + h_i + h_j) - r_k(u + h_i)
// - r_k(u + h_j) + r_k) added to sums[i][j] residual after residual.
template <int P, class V>
[[gnu::always_inline]] inline void difference_block(const Differences& in, std::size_t k, double (&sums)[P][P]) {
  V r, s[P];
  load_lanes(r, in.r + k);
#pragma GCC unroll 4
  for (int j = 0; j < P; ++j) load_lanes(s[j], in.shifted + in.m * static_cast<std::size_t>(j) + k);
#pragma GCC unroll 4
  for (int j = 0; j < P; ++j) {
    double* column = in.jacobian + in.m * static_cast<std::size_t>(j) + k;
    if (in.h[j] == 0.0) {
      store_lanes(column, V{});
      continue;
    }
    V jj;
    load_lanes(jj, in.paired + in.m * static_cast<std::size_t>(j * (j + 1) / 2 + j) + k);
    store_lanes(column, (-3.0 * r + 4.0 * s[j] - jj) / (2.0 * in.h[j]));
#pragma GCC unroll 4
    for (int i = 0; i <= j; ++i) {
      if (in.h[i] == 0.0) continue;
      V ij;
      load_lanes(ij, in.paired + in.m * static_cast<std::size_t>(j * (j + 1) / 2 + i) + k);
      add_lanes(sums[i][j], r * (ij - s[i] - s[j] + r));
    }
  }
}

// Residuals from k on, four at a time, up to the last whole four; the
// first residual left.
template <int P>
[[gnu::always_inline]] inline std::size_t quad_differences(const Differences& differences, std::size_t k,
                                                           double (&sums)[P][P]) {
  // Copies in registers, where the stores of the Jacobian cannot reach.
  const Differences in = differences;
  double local[P][P];
  std::memcpy(local, sums, sizeof local);
  for (; k + 4 <= in.m; k += 4) difference_block<P, Quad>(in, k, local);
  std::memcpy(sums, local, sizeof local);
  return k;
}

#ifdef VELSUMSTAT_WIDE_LANES
// Four residuals per instruction, without fused multiply-adds: the values
// equal those of the two-wide path bit for bit.
template <int P>
[[gnu::target("avx")]] std::size_t wide_differences(const Differences& in, double (&sums)[P][P]) {
  return quad_differences<P>(in, 0, sums);
}
#endif

// The Jacobian and the residuals' curvature from the differences over P
// variables; a variable of step 0 does not move.
template <int P>
void difference_quotients(const Differences& in, Matrix& curvature) {
  // The upper triangle alone is read: only it is cleared.
  double sums[P][P];
#pragma GCC unroll 4
  for (int i = 0; i < P; ++i)
#pragma GCC unroll 4
    for (int j = i; j < P; ++j) sums[i][j] = 0.0;
  std::size_t k = 0;
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) k = wide_differences<P>(in, sums);
#endif
  k = quad_differences<P>(in, k, sums);
  for (; k < in.m; ++k) difference_block<P, double>(in, k, sums);
  for (int i = 0; i < P; ++i)
    for (int j = i; j < P; ++j) {
      const double c = in.h[i] != 0.0 && in.h[j] != 0.0 ? sums[i][j] / (in.h[i] * in.h[j]) : 0.0;
      curvature[i][j] = curvature[j][i] = c;
    }
}

}  // namespace

bool BoxLeastSquares::derivatives(const Point& u, const LsqBox& box, const LsqResiduals& residuals,
                                  const LsqDerivatives& model, Point& g, Matrix& gauss, Matrix& hess) {
  const int p = box.dims;
  const auto m = static_cast<std::size_t>(count_);
  // Forward differences (backward near the upper bound) of the residuals:
  // first derivatives to second order, second derivatives to first order,
  // from the residuals at u + h_j and u + h_i + h_j (i <= j).
  Point h{};
  for (int j = 0; j < p; ++j) {
    h[j] = kDifferenceStep * (1.0 + std::fabs(u[j]));
    if (u[j] + 2.0 * h[j] > box.hi[j]) h[j] = -h[j];
    if (u[j] + 2.0 * h[j] < box.lo[j]) h[j] = 0.0;  // a box too narrow to move in
  }
  // Only the first p rows and columns of the matrices are read.
  Matrix curvature;
  if (model) {
    if (!model(u, r_.data(), jacobian_.data(), curvature)) return false;
    // A variable the box holds fixed does not move, as with differences.
    for (int j = 0; j < p; ++j)
      if (h[j] == 0.0) {
        std::fill_n(jacobian_.data() + m * static_cast<std::size_t>(j), m, 0.0);
        for (int i = 0; i < p; ++i) curvature[i][j] = curvature[j][i] = 0.0;
      }
    normal_equations(p, g, gauss, hess, curvature);
    for (int i = 0; i < p; ++i)
      for (int j = 0; j < p; ++j)
        if (!std::isfinite(hess[i][j])) return false;
    return true;
  }
  const auto shifted = [&](int j) { return shifted_.data() + m * static_cast<std::size_t>(j); };
  const auto paired = [&](int i, int j) { return paired_.data() + m * static_cast<std::size_t>(j * (j + 1) / 2 + i); };
  for (int j = 0; j < p; ++j) {
    if (h[j] == 0.0) continue;
    Point v = u;
    v[j] += h[j];
    if (!std::isfinite(sum_of_squares(v, residuals, shifted(j)))) return false;
    for (int i = 0; i <= j; ++i) {
      if (h[i] == 0.0) continue;
      Point w = v;
      w[i] += h[i];
      if (!std::isfinite(sum_of_squares(w, residuals, paired(i, j)))) return false;
    }
  }
  const Differences in{r_.data(), shifted_.data(), paired_.data(), jacobian_.data(), m, h};
  switch (p) {
    case 1: difference_quotients<1>(in, curvature); break;
    case 2: difference_quotients<2>(in, curvature); break;
    case 3: difference_quotients<3>(in, curvature); break;
    case 4: difference_quotients<4>(in, curvature); break;
    default: break;
  }
  normal_equations(p, g, gauss, hess, curvature);
  return true;
}

namespace {

// g = J'r and the upper triangle of J'J over p columns of m values (column
// after column), in one pass over the residuals; each sum adds its terms
// in the residuals' order.
template <int P>
void cross_products(const double* jacobian, const double* r, std::size_t m, Point& g, Matrix& jj) {
  // The upper triangle alone is read: only it is cleared.
  double gs[P], js[P][P];
#pragma GCC unroll 4
  for (int i = 0; i < P; ++i) {
    gs[i] = 0.0;
#pragma GCC unroll 4
    for (int j = i; j < P; ++j) js[i][j] = 0.0;
  }
  const double* c[P];
  for (int i = 0; i < P; ++i) c[i] = jacobian + m * static_cast<std::size_t>(i);
  for (std::size_t k = 0; k < m; ++k) {
    double v[P];
#pragma GCC unroll 4
    for (int i = 0; i < P; ++i) v[i] = c[i][k];
#pragma GCC unroll 4
    for (int i = 0; i < P; ++i) {
      gs[i] += v[i] * r[k];
#pragma GCC unroll 4
      for (int j = i; j < P; ++j) js[i][j] += v[i] * v[j];
    }
  }
  for (int i = 0; i < P; ++i) {
    g[i] = gs[i];
    for (int j = i; j < P; ++j) jj[i][j] = js[i][j];
  }
}

}  // namespace

void BoxLeastSquares::normal_equations(int p, Point& g, Matrix& gauss, Matrix& hess, const Matrix& curvature) const {
  const auto m = static_cast<std::size_t>(count_);
  switch (p) {
    case 1: cross_products<1>(jacobian_.data(), r_.data(), m, g, gauss); break;
    case 2: cross_products<2>(jacobian_.data(), r_.data(), m, g, gauss); break;
    case 3: cross_products<3>(jacobian_.data(), r_.data(), m, g, gauss); break;
    case 4: cross_products<4>(jacobian_.data(), r_.data(), m, g, gauss); break;
    default: break;
  }
  for (int i = 0; i < p; ++i)
    for (int j = i; j < p; ++j) {
      gauss[j][i] = gauss[i][j];
      hess[i][j] = hess[j][i] = gauss[i][j] + curvature[i][j];
    }
}

LsqOutcome BoxLeastSquares::minimise(Point& u, const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                                     int maxIterations, const LsqDerivatives& model) {
  return descend(u, box, residualCount, residuals, maxIterations, model, {});
}

LsqOutcome BoxLeastSquares::descend(Point& u, const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                                    int maxIterations, const LsqDerivatives& model, const LsqStop& stop,
                                    const LsqBoundedSum& bounded) {
  const int p = box.dims;
  const auto m = static_cast<std::size_t>(residualCount);
  count_ = residualCount;
  r_.resize(m);
  trial_.resize(m);
  jump_.resize(m);
  shifted_.resize(m * static_cast<std::size_t>(p));
  paired_.resize(m * static_cast<std::size_t>(p * (p + 1) / 2));
  jacobian_.resize(m * static_cast<std::size_t>(p));
  u = box.clamp(u);
  LsqOutcome out;
  double s = sum_of_squares(u, residuals, r_.data());
  out.ssd = s;
  if (!std::isfinite(s)) return out;

  // The sum S = r.r has the gradient 2g and the Hessian 2H with g = J'r,
  // H = J'J + sum r_k r_k''. Damped Newton steps (H + lambda D) d = -g,
  // D the diagonal of J'J (or of H when larger), lambda adapted to the
  // ratio of the actual and the predicted gain (Nielsen 1999).
  double lambda = kLambdaStart, raise = 2.0;
  const auto raise_damping = [&] {
    lambda = std::max(lambda * raise, kLambdaRaised);
    raise *= 2.0;
  };
  // How far each variable may move in one step. A variable whose slope and
  // curvature are at the level of rounding (tau where the curve no longer
  // depends on it) gets a Newton step far beyond where its model holds,
  // which damping the others' steps as well does not repair: its reach
  // shrinks instead, and the others' steps are solved with its step held
  // there.
  Point reach;
  reach.fill(std::numeric_limits<double>::infinity());
  int slow = 0;
  while (out.iterations < maxIterations) {
    ++out.iterations;
    // Set over the first p variables by derivatives(), read no further.
    Point g;
    Matrix gauss, hess;
    if (!derivatives(u, box, residuals, model, g, gauss, hess)) break;  // the model fails next to this point
    // The variables of the step: those that change the residuals and are
    // not pressed against a bound.
    std::array<int, LsqBox::kMaxDims> free{};
    int f = 0;
    for (int j = 0; j < p; ++j) {
      const bool pressed = (u[j] <= box.lo[j] && g[j] > 0.0) || (u[j] >= box.hi[j] && g[j] < 0.0);
      if (gauss[j][j] > 0.0 && !pressed) free[f++] = j;
    }
    bool accepted = false;
    int failures = 0;
    // Where H + lambda D is not positive definite (the residuals' curvature
    // outweighs J'J away from a minimum) the step is that of J'J + lambda D,
    // positive definite at any damping, rather than one of a damping raised
    // until it outweighs H's negative curvature, which then takes many
    // Jacobians to fall again.
    const Matrix* curved = &hess;
    while (f > 0 && lambda <= kLambdaLargest) {
      const Matrix& model_h = *curved;
      // The damped step (H + lambda D) d = -g over the variables within
      // their reach, those beyond it held at it.
      Point step{};
      std::array<bool, LsqBox::kMaxDims> held{};
      bool solved = true, heldAny = false;
      for (int round = 0; round < f; ++round) {
        Matrix a;
        Point b;
        std::array<int, LsqBox::kMaxDims> open{};
        int o = 0;
        for (int i = 0; i < f; ++i)
          if (!held[i]) open[o++] = i;
        for (int i = 0; i < o; ++i) {
          const int vi = free[open[i]];
          for (int j = 0; j < o; ++j) a[i][j] = model_h[vi][free[open[j]]];
          a[i][i] += lambda * std::max(gauss[vi][vi], std::fabs(hess[vi][vi]));
          b[i] = -g[vi];
          for (int k = 0; k < f; ++k)
            if (held[k]) b[i] -= model_h[vi][free[k]] * step[k];
        }
        if (!solve_positive(a, b, o)) {
          solved = false;
          break;
        }
        bool beyond = false;
        for (int i = 0; i < o; ++i) {
          step[open[i]] = b[i];
          const double r = reach[free[open[i]]];
          if (std::fabs(b[i]) > r) {
            step[open[i]] = std::copysign(r, b[i]);
            held[open[i]] = beyond = true;
          }
        }
        heldAny = heldAny || beyond;
        if (!beyond || o == 1) break;
      }
      if (!solved) {
        if (curved == &hess) {
          curved = &gauss;
          continue;
        }
        raise_damping();
        continue;
      }
      // Gain predicted by the damped model: d'(H + lambda D)d = -g'd; for
      // a step with variables held at their reach, the model's own gain
      // -(2 g'd + d'H d).
      double predicted = 0.0;
      for (int i = 0; i < f; ++i) predicted -= g[free[i]] * step[i];
      if (heldAny) {
        predicted *= 2.0;
        for (int i = 0; i < f; ++i)
          for (int j = 0; j < f; ++j) predicted -= step[i] * model_h[free[i]][free[j]] * step[j];
      }
      if (!(predicted > kNegligibleGain * s)) break;
      Point t = u;
      for (int i = 0; i < f; ++i) t[free[i]] += step[i];
      t = box.clamp(t);
      out.lastStep = 0.0;
      for (int j = 0; j < p; ++j) out.lastStep = std::max(out.lastStep, std::fabs(t[j] - u[j]));
      if (out.lastStep == 0.0) break;
      double st = sum_below(t, s, residuals, bounded, trial_.data());
      if (!(st < s)) {
        // Once rising damping has not helped, the variables that took a
        // long step try a quarter of it; otherwise the damping rises.
        bool shrunk = false;
        const bool damped = ++failures > kFailuresBeforeReach;
        for (int i = 0; i < f && damped; ++i) {
          const int j = free[i];
          const double moved = std::fabs(t[j] - u[j]);
          if (held[i] ? reach[j] > kSmallestReach : moved >= kLongStep) {
            reach[j] = std::max(std::min(reach[j], moved), kSmallestReach) / 4.0;
            shrunk = true;
          }
        }
        if (!shrunk) raise_damping();
        continue;
      }
      for (int i = 0; i < f; ++i)
        if (held[i]) reach[free[i]] *= 2.0;
      const double rho = (s - st) / predicted;
      for (int i = 0; i < f; ++i) {
        const int j = free[i];
        const double moved = t[j] - u[j];
        const double bound = moved < 0.0 ? box.lo[j] : box.hi[j];
        if (moved == 0.0 || t[j] == bound || std::fabs(bound - t[j]) > std::fabs(moved) / kBoundReach) continue;
        Point b = t;
        b[j] = bound;
        const double sb = sum_below(b, st, residuals, bounded, jump_.data());
        if (sb < st) {
          t = b;
          st = sb;
          trial_.swap(jump_);
        }
      }
      slow = s - st <= kSlowGain * s ? slow + 1 : 0;
      u = t;
      s = st;
      r_.swap(trial_);
      const double c = 2.0 * rho - 1.0;
      lambda = std::max(lambda * std::max(1.0 / 3.0, 1.0 - c * c * c), kLambdaSmallest);
      raise = 2.0;
      accepted = true;
      break;
    }
    if (accepted && stop && stop(u, s)) {
      out.returned = true;
      break;
    }
    if (!accepted || slow >= kSlowSteps) {
      // No step lowers the sum beyond its rounding: a minimum of the box.
      out.converged = true;
      break;
    }
  }
  out.ssd = s;
  return out;
}

bool BoxLeastSquares::clearly_lower(double s, double than, double margin) {
  if (!std::isfinite(than)) return std::isfinite(s);
  return s < than - margin * std::fabs(than);
}

const BoxLeastSquares::Neighbourhood& BoxLeastSquares::neighbourhood(const std::vector<std::size_t>& sizes,
                                                                       bool alongAxes) const {
  Neighbourhood& n = neighbourhood_;
  if (n.sizes == sizes && n.alongAxes == alongAxes && n.valid) return n;
  n.sizes = sizes;
  n.alongAxes = alongAxes;
  n.valid = true;
  n.offsets.clear();
  n.delta.clear();
  const int d = static_cast<int>(sizes.size());
  std::array<std::size_t, LsqBox::kMaxDims> stride{};
  std::size_t total = 1;
  for (int j = d - 1; j >= 0; --j) {
    stride[j] = total;
    total *= sizes[j];
  }
  // The neighbours' offsets: every combination of -1, 0 and 1 but all 0
  // (one nonzero alone along the axes).
  const int combos = neighbourhood_size(d);
  for (int c = 0; c < combos; ++c) {
    std::array<int, LsqBox::kMaxDims> o{};
    int rest = c, moved = 0;
    for (int j = 0; j < d; ++j) {
      o[j] = rest % 3 - 1;
      rest /= 3;
      moved += o[j] != 0;
    }
    if (moved == 1 || (moved > 1 && !alongAxes)) n.offsets.push_back(o);
  }
  // The face neighbours first: most points have a lower one.
  std::stable_sort(n.offsets.begin(), n.offsets.end(), [d](const auto& a, const auto& b) {
    int na = 0, nb = 0;
    for (int j = 0; j < d; ++j) {
      na += a[j] != 0;
      nb += b[j] != 0;
    }
    return na < nb;
  });
  // Each neighbour's distance in the grid's order; a point off the grid's
  // faces has all its neighbours inside.
  for (const auto& o : n.offsets) {
    std::ptrdiff_t k = 0;
    for (int j = 0; j < d; ++j) k += o[j] * static_cast<std::ptrdiff_t>(stride[j]);
    n.delta.push_back(k);
  }
  return n;
}

std::vector<std::size_t> BoxLeastSquares::grid_basins(const double* sums, const std::vector<std::size_t>& sizes,
                                                      double reach, bool alongAxes) const {
  const int d = static_cast<int>(sizes.size());
  std::size_t total = 1;
  for (const std::size_t size : sizes) total *= size;
  std::vector<std::size_t> basins;
  if (d == 0 || total == 0) return basins;
  const Neighbourhood& hood = neighbourhood(sizes, alongAxes);
  const auto below = [sums](std::size_t a, std::size_t b) {
    return sums[a] < sums[b] || (sums[a] == sums[b] && a < b);
  };
  // The points without a lower neighbour along the last axis: the grid's rows
  // side by side, inner points compared across the whole grid at once,
  // those at a row's end (compared across rows there) left out and taken
  // row by row.
  const std::size_t last = sizes[d - 1];
  std::vector<std::size_t, DefaultInitAllocator<std::size_t>>& rows = grid_scratch().candidates;
  if (rows.size() < total) rows.resize(total);
  std::size_t* found = rows.data();
  std::size_t count = 0;
  if (last >= 3 && total >= 3) {
    const std::size_t inner = candidates(sums, 1, total - 1, reach, found);
    for (std::size_t c = 0; c < inner; ++c) {
      const std::size_t t = found[c] % last;
      if (t != 0 && t + 1 != last) found[count++] = found[c];
    }
  }
  for (std::size_t row = 0; row < total; row += last) {
    if (row_candidate(sums + row, last, reach, 0)) found[count++] = row;
    if (last > 1 && row_candidate(sums + row, last, reach, last - 1)) found[count++] = row + last - 1;
  }
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t i = found[c];
    std::array<std::size_t, LsqBox::kMaxDims> digit{};
    std::size_t rest = i;
    bool inner = true;
    for (int j = d - 1; j >= 0; --j) {
      digit[j] = rest % sizes[j];
      rest /= sizes[j];
      inner = inner && digit[j] > 0 && digit[j] + 1 < sizes[j];
    }
    bool lowest = true;
    for (std::size_t n = 0; n < hood.offsets.size() && lowest; ++n) {
      const auto& o = hood.offsets[n];
      bool inside = true;
      for (int j = 0; j < d && inside && !inner; ++j)
        inside = !(o[j] < 0 && digit[j] == 0) && !(o[j] > 0 && digit[j] + 1 >= sizes[j]);
      if (inside && below(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + hood.delta[n]), i)) lowest = false;
    }
    if (lowest) basins.push_back(i);
  }
  std::sort(basins.begin(), basins.end(), below);
  return basins;
}

BoxLeastSquares::GridScratch& BoxLeastSquares::grid_scratch() {
  thread_local GridScratch scratch;
  return scratch;
}

double BoxLeastSquares::grid_step(const std::vector<double>& axis, double v) {
  if (axis.size() < 2) return 0.0;
  auto above = std::upper_bound(axis.begin(), axis.end(), v);
  if (above == axis.end()) --above;
  if (above == axis.begin()) ++above;
  return *above - *(above - 1);
}

LsqBox::Point BoxLeastSquares::zoom(Point u, double s, const LsqBox& box, const LsqResiduals& residuals,
                                    const Screen& screen, const LsqBoundedSum& bounded,
                                    const LsqBoundedSums& boundedMany) {
  const int d = static_cast<int>(screen.axes.size());
  Point h{};
  for (int j = 0; j < d; ++j) h[j] = grid_step(screen.axes[j], u[j]);
  const int combos = neighbourhood_size(d);
  std::array<Point, kLargestNeighbourhood> near;
  std::array<double, kLargestNeighbourhood> sums;
  for (int level = 0; level < screen.zooms; ++level) {
    for (int j = 0; j < d; ++j) h[j] *= 0.5;
    // The lowest of the point and its neighbours half a step away,
    // diagonal ones included, the first of equal sums kept.
    const Point centre = u;
    int count = 0;
    for (int c = 0; c < combos; ++c) {
      const Point v = neighbour(centre, h, c, d);
      if (v != centre && box.clamp(v) == v) near[static_cast<std::size_t>(count++)] = v;
    }
    // Every neighbour bounded by the centre's sum: one that is lower than
    // those before it has the same sum as when bounded by the lowest of them.
    if (boundedMany && count > 0) boundedMany(near.data(), count, s, sums.data());
    for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c) {
      const double sv = boundedMany ? sums[c] : sum_below(near[c], s, residuals, bounded, trial_.data());
      if (sv < s) {
        s = sv;
        u = near[c];
      }
    }
  }
  return u;
}

std::vector<BoxLeastSquares::Basin> BoxLeastSquares::screen_basins(const LsqBox& box, const LsqResiduals& residuals,
                                                                  const Screen& screen,
                                                                  const std::vector<Approach>* skip) {
  const std::vector<std::vector<double>>& axes = screen.axes;
  const int d = static_cast<int>(axes.size());
  std::vector<std::size_t> sizes;
  std::size_t total = 1;
  for (const auto& axis : axes) {
    sizes.push_back(axis.size());
    total *= axis.size();
  }
  // The sums over the grid, the last axis varying fastest.
  const auto point_of = [&](std::size_t i) {
    Point u{};
    for (int j = d - 1; j >= 0; --j) {
      u[j] = axes[j][i % sizes[j]];
      i /= sizes[j];
    }
    return box.clamp(u);
  };
  // The thread's sums unless a screen that runs this one holds them; grown
  // only: a screen of a replicate follows the one-axis screen of its
  // constant-size fit.
  GridScratch& scratch = grid_scratch();
  std::vector<double, DefaultInitAllocator<double>> own;
  std::vector<double, DefaultInitAllocator<double>>& gridSums = scratch.sumsHeld ? own : scratch.sums;
  struct Hold {
    bool& held;
    const bool was;
    ~Hold() { held = was; }
  } hold{scratch.sumsHeld, scratch.sumsHeld};
  scratch.sumsHeld = true;
  if (gridSums.size() < total) gridSums.resize(total);
  // The grid's points in order, the last axis fastest.
  std::array<std::size_t, LsqBox::kMaxDims> digit{};
  Point u = total > 0 ? point_of(0) : Point{};
  // Only the sums within the basins' reach of the lowest matter.
  const double reach = 1.0 + screen.basinMargin;
  if (screen.sweep && total > 0) screen.sweep(gridSums.data(), reach);
  for (std::size_t i = 0; i < total && !screen.sweep; ++i) {
    gridSums[i] = sum_of_squares(box.clamp(u), residuals, trial_.data());
    for (int j = d - 1; j >= 0; --j) {
      if (++digit[j] < sizes[j]) {
        u[j] = axes[j][digit[j]];
        break;
      }
      digit[j] = 0;
      u[j] = axes[j][0];
    }
  }
  std::vector<Basin> out;
  if (total == 0) return out;
  const double lowest = lowest_of(gridSums.data(), total);
  // Every basin where the reach is infinite, a lowest sum of 0 included.
  const double within = std::isinf(reach) ? reach : lowest * reach;
  const std::vector<std::size_t> basins = grid_basins(gridSums.data(), sizes, within, screen.alongAxes);
  for (std::size_t b = 0; b < basins.size() && b < screen.maxBasins; ++b) {
    Basin basin{{point_of(basins[b]), {}, gridSums[basins[b]], screen.zooms}, {}, {}};
    Approach& a = basin.approach;
    for (int j = 0; j < d; ++j) {
      a.step[j] = grid_step(axes[j], a.point[j]);
      // The cell: from the grid's point before the basin's to the one after.
      const auto at = std::lower_bound(axes[j].begin(), axes[j].end(), a.point[j]);
      basin.lo[j] = at == axes[j].begin() ? a.point[j] : *(at - 1);
      basin.hi[j] = at == axes[j].end() || at + 1 == axes[j].end() ? a.point[j] : *(at + 1);
    }
    basin.lo = box.clamp(basin.lo);
    basin.hi = box.clamp(basin.hi);
    if (skip && std::find(skip->begin(), skip->end(), a) != skip->end()) continue;
    out.push_back(basin);
  }
  return out;
}

LsqFit BoxLeastSquares::global_minimum(const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                                       const Screen& screen, const std::vector<Point>& starts, int maxIterations,
                                       const LsqDerivatives& model, const LsqBoundedSum& bounded,
                                       const LsqBoundedSums& boundedMany) {
  const SubnormalFlush flush;
  const std::vector<std::vector<double>>& axes = screen.axes;
  count_ = residualCount;
  trial_.resize(static_cast<std::size_t>(count_));
  const int d = static_cast<int>(axes.size());
  const std::vector<Basin> basins = screen_basins(box, residuals, screen, nullptr);

  LsqFit best;
  best.outcome.ssd = std::numeric_limits<double>::infinity();
  // Each axis's step where the grid runs evenly, in the fit's coordinates:
  // the median of its intervals, so that the step from the box's floor to
  // the grid or from beyond the last class to the cap does not count as one.
  Point even{};
  for (int j = 0; j < d; ++j) {
    std::vector<double> steps;
    for (std::size_t k = 1; k < axes[j].size(); ++k) steps.push_back(axes[j][k] - axes[j][k - 1]);
    if (steps.empty()) continue;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    even[j] = steps[steps.size() / 2];
  }
  // The ends found so far.
  struct Known {
    Point u;
    double ssd;
  };
  std::vector<Known> known;
  const auto steps_at = [&](const Point& u) {
    Point h{};
    for (int j = 0; j < d; ++j) h[j] = grid_step(axes[j], u[j]);
    return h;
  };
  // Whether v lies within half a step of the grid of an end found before,
  // in every coordinate of the fit, its sum no lower: the same end.
  const auto same_end = [&](const Point& v, double sv, const Known& e) {
    if (sv < e.ssd * (1.0 - kSameFloor)) return false;
    for (int j = 0; j < d; ++j)
      if (std::fabs(v[j] - e.u[j]) >= kReturnRadius * std::min(grid_step(axes[j], e.u[j]), even[j])) return false;
    return true;
  };
  // A fit that comes back to an end found before would end there: it stops.
  const LsqStop back_to_known = [&](const Point& v, double sv) {
    return std::any_of(known.begin(), known.end(), [&](const Known& e) { return same_end(v, sv, e); });
  };
  const auto fit_from = [&](const Point& start) {
    LsqFit f{start, {}};
    f.outcome = descend(f.u, box, residualCount, residuals, maxIterations, model, back_to_known, bounded);
    if (f.outcome.returned) return f;
    if (clearly_lower(f.outcome.ssd, best.outcome.ssd, kRoundingMargin)) best = f;
    known.push_back({f.u, f.outcome.ssd});
    return f;
  };
  // A region of the box that the curve's bounds show fitting worse than
  // the best end everywhere holds no lower basin.
  const auto beyond_best = [&](const Point& lo, const Point& hi) {
    return screen.exceeds && std::isfinite(best.outcome.ssd) && screen.exceeds(lo, hi, best.outcome.ssd);
  };
  // A basin is fitted from its lowest point, zoomed, unless its cell (the
  // grid's points on either side of it) can hold no point below the best
  // end.
  const auto fit_basins = [&](const Screen& grid, const std::vector<Basin>& list) {
    for (const Basin& b : list) {
      if (beyond_best(b.lo, b.hi)) continue;
      fit_from(zoom(b.approach.point, b.approach.sum, box, residuals, grid, bounded, boundedMany));
    }
  };
  for (const Point& start : starts) fit_from(start);
  fit_basins(screen, basins);

  // Hops, from every end of a start or a basin whose neighbourhood (a step
  // of the grid each way) can still hold a lower basin: the bounds of the
  // curve show no point there below the best end, or it is the same end as
  // one hopped from. A local fit from each grid neighbour, diagonal ones
  // too in a box of up to three variables (26 neighbours; 80 in four)
  // unless the screen keeps to the axes: a basin narrower than the grid,
  // next to an end, has no grid point of its own. From a lower end that a
  // hop finds the hops go on, `hops` times at most.
  const int combos = neighbourhood_size(d);
  // Whether a neighbour differs from the end along one axis alone.
  const auto face = [d](int c) {
    int moved = 0;
    for (int j = 0; j < d; ++j, c /= 3) moved += c % 3 != 1;
    return moved == 1;
  };
  const bool diagonal = !screen.alongAxes && d <= 3;
  std::vector<Known> hopped;
  const auto hop_from = [&](Known here) {
    for (int hop = 0; hop < screen.hops && std::isfinite(here.ssd); ++hop) {
      if (std::any_of(hopped.begin(), hopped.end(), [&](const Known& e) { return same_end(here.u, here.ssd, e); }))
        return;
      const Point h = steps_at(here.u);
      Point lo = here.u, hi = here.u;
      for (int j = 0; j < d; ++j) {
        lo[j] -= h[j];
        hi[j] += h[j];
      }
      if (beyond_best(box.clamp(lo), box.clamp(hi))) return;
      hopped.push_back(here);
      Known lowest = here;
      for (int c = 0; c < combos; ++c) {
        const Point start = neighbour(here.u, h, c, d);
        if (start == here.u || box.clamp(start) != start || (!diagonal && !face(c))) continue;
        const LsqFit f = fit_from(start);
        if (!f.outcome.returned && clearly_lower(f.outcome.ssd, lowest.ssd, kRoundingMargin))
          lowest = {f.u, f.outcome.ssd};
      }
      if (lowest.u == here.u) return;
      here = lowest;
    }
  };
  // The offset grids' basins; a basin of theirs approached as one of the
  // first grid's would end where that one ended.
  if (!screen.offsetGrids.empty()) {
    std::vector<Approach> approached;
    for (const Basin& b : basins) approached.push_back(b.approach);
    for (const Screen& grid : screen.offsetGrids) fit_basins(grid, screen_basins(box, residuals, grid, &approached));
  }
  // The ends of starts and basins, lowest first.
  std::vector<Known> ends = known;
  std::stable_sort(ends.begin(), ends.end(), [](const Known& a, const Known& b) { return a.ssd < b.ssd; });
  for (const Known& e : ends) hop_from(e);
  return best;
}
