/*
 * Solves small nonlinear systems by Newton steps with a line search, and applies this to the
 * divergence-time equations. broydn factorises a Jacobian into r_ and qt_, solves for a step and
 * lets lnsrch shorten it; each trial calls fmin, which leaves the residuals in the shared fvec
 * that broydn reads next. An analytic Jacobian is factorised anew in each iteration, a
 * forward-difference one is updated in place. TSolveDivTimes scales its inputs, passes them to the
 * callbacks through a thread-local pointer, and retries from scaled starts until a solution is
 * usable or the tries run out.
 */
#include "distances/broyden.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/random.h"
#include "core/report.h"

// Quasi-Newton method with Broyden's update of a QR factorisation and a
// backtracking line search: Dennis & Schnabel, Numerical Methods for
// Unconstrained Optimization and Nonlinear Equations (1983), ch. 6 and 8.

namespace {

constexpr int kMaxIterations = 200;
constexpr double kEps = 1e-7;     // threshold of the Broyden update
constexpr double kTolF = 1e-4;    // convergence on the residuals
constexpr double kTolMin = 1e-6;  // spurious convergence
constexpr double kTolX = 1e-7;    // convergence on x
constexpr double kStepMax = 1000.0;
constexpr double kAlf = 1e-4;     // sufficient decrease
constexpr double kFdStep = 1e-4;  // forward-difference step

double dabs(long double v) { return std::fabs(static_cast<double>(v)); }
long double droot(long double v) { return std::sqrt(static_cast<double>(v)); }
long double with_sign(long double magnitude, long double sign) {
  return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Largest |v_i| for i = 1 .. n; not a number as soon as one entry is not a
// number, so that a failed evaluation never passes for a small residual.
long double max_abs(const long double* v, int n) {
  long double m = 0;
  for (int i = 1; i <= n; ++i) {
    if (std::isnan(v[i])) return v[i];
    m = std::max<long double>(m, dabs(v[i]));
  }
  return m;
}

bool all_finite(const long double* v, int n) {
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

long double half_sum_of_squares(const long double* v, int n) {
  long double sum = 0;
  for (int i = 1; i <= n; ++i) sum += v[i] * v[i];
  return 0.5L * sum;
}

}  // namespace

// ------------------------------------------------------------------ storage

void BroydenMatrix::resize(int n) {
  // rows_ points into cells_, so the pointers are rebuilt whenever the cells are reallocated: for
  // n = 3 the width is 4 and row 2 starts at cell 8. An unchanged size keeps the old contents.
  const std::size_t width = static_cast<std::size_t>(n) + 1;
  if (rows_.size() == width) return;
  cells_.assign(width * width, 0.0L);
  rows_.resize(width);
  for (std::size_t i = 0; i < width; ++i) rows_[i] = cells_.data() + i * width;
}

// The pointer is shifted so that index nl works directly, and my_free_vector needs the same nl to
// undo this. For nl = -2 and nh = 2, low is -3, six zeroed cells are allocated and block + 3 is
// returned.
long double* my_vector(long nl, long nh) {
  const long low = std::min(nl - 1, 0L);  // lowest usable index
  if (nh < nl) return nullptr;
  try {
    long double* block = new long double[static_cast<std::size_t>(nh - low + 1)]();
    return block - low;
  } catch (const std::bad_alloc&) {
    report_out_of_memory("my_float *vector() : ");
  }
}

void my_free_vector(long double* v, long nl, long nh) {
  if (v == nullptr || nh < nl) return;
  delete[] (v + std::min(nl - 1, 0L));
}

// All cells lie in one block, whose start my_free_matrix finds through the pointer of row nrl;
// that pointer must stay as set here.
long double** my_matrix(long nrl, long nrh, long ncl, long nch) {
  if (nrh < nrl || nch < ncl) return nullptr;
  const long lowRow = std::min(nrl, 0L);
  const long lowCol = std::min(ncl, 0L);
  const std::size_t width = static_cast<std::size_t>(nch - lowCol + 1);
  const std::size_t rows = static_cast<std::size_t>(nrh - nrl + 1);
  long double** pointers = nullptr;
  try {
    pointers = new long double*[static_cast<std::size_t>(nrh - lowRow + 1)]();
    long double* cells = new long double[rows * width + 1]();
    for (long i = nrl; i <= nrh; ++i)
      pointers[i - lowRow] = cells + static_cast<std::size_t>(i - nrl) * width - lowCol;
  } catch (const std::bad_alloc&) {
    delete[] pointers;
    report_out_of_memory("my_float **my_matrix() : ");
  }
  return pointers - lowRow;
}

void my_free_matrix(long double** m, long nrl, long nrh, long ncl, long nch) {
  if (m == nullptr || nrh < nrl || nch < ncl) return;
  delete[] (m[nrl] + std::min(ncl, 0L));
  delete[] (m + std::min(nrl, 0L));
}

long double my_expl(long double x) { return std::exp(static_cast<double>(x)); }
long double my_sqrtl(long double x) { return droot(x); }

// ------------------------------------------------------------------ solver

TBroyden::TBroyden(int n, long double* x, BroydenResidualFn residual)
    : size(n), unknowns(x), residualFn(residual) {}

TBroyden::TBroyden(int n, long double* x, BroydenResidualFn residual, BroydenJacobianFn jacobian)
    : size(n), unknowns(x), jacobianFn(jacobian), residualFn(residual), hasJacobian(1) {}

void TBroyden::prepare(int n) {
  numEquations = n;
  const std::size_t len = static_cast<std::size_t>(n) + 1;
  try {
    for (std::vector<long double>* v : {&fvec, &c_, &d_, &fvcold_, &g_, &p_, &s_, &t_, &w_, &xold_, &scratch_})
      v->resize(len);
    qt_.resize(n);
    r_.resize(n);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("my_float *vector() : ");
  }
}

// The residuals left in fvec matter as much as the returned value: broydn holds a pointer to them
// and so sees the latest trial. After prepare the resize here does nothing, which keeps that
// pointer valid.
long double TBroyden::fmin(long double* x) {
  const int n = numEquations > 0 ? numEquations : size;
  if (fvec.size() < static_cast<std::size_t>(n) + 1) fvec.resize(static_cast<std::size_t>(n) + 1);
  residualFn(n, x, fvec.data());
  return half_sum_of_squares(fvec.data(), n);
}

// With forward differences fvec must already hold F(x). On success qt_ holds Q^T, r_ the upper
// triangle R, and d_ a copy of R's diagonal for rsolv.
bool TBroyden::factorise_jacobian(long double* x, int n) {
  long double** r = r_.rows();
  long double** qt = qt_.rows();
  if (hasJacobian)
    jacobianFn(n, x, r);
  else
    approx_fdjac(n, x, fvec.data(), r);
  // A Jacobian entry that is not a finite number (a division by zero at a
  // border of the domain) leaves no usable Newton step.
  for (int i = 1; i <= n; ++i)
    if (!all_finite(r[i], n)) return false;
  int sing = 0;
  qrdcmp(r, n, c_.data(), d_.data(), sing);
  if (sing) return false;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) qt[i][j] = i == j ? 1.0L : 0.0L;
  for (int k = 1; k < n; ++k) {
    if (c_[k] == 0) continue;
    for (int j = 1; j <= n; ++j) {
      long double sum = 0;
      for (int i = k; i <= n; ++i) sum += r[i][k] * qt[i][j];
      sum /= c_[k];
      for (int i = k; i <= n; ++i) qt[i][j] -= sum * r[i][k];
    }
  }
  // The lower part of r can be cleared only now, because it held the reflection vectors from which
  // Q^T was built.
  for (int i = 1; i <= n; ++i) {
    r[i][i] = d_[i];
    for (int j = 1; j < i; ++j) r[i][j] = 0;
  }
  return true;
}

void TBroyden::broydn(long double* x, int n, int& check) {
  prepare(n);
  long double* fv = fvec.data();
  long double** r = r_.rows();
  long double** qt = qt_.rows();
  long double f = fmin(x);
  // The start point must meet a limit a hundred times stricter, 1e-6, to count as the solution. A
  // NaN fails this comparison and is caught by the finite test on f.
  if (max_abs(fv, n) < 0.01 * kTolF) {
    check = 0;
    return;
  }
  if (!std::isfinite(f)) {
    check = 1;
    return;
  }
  long double sum = 0;
  for (int i = 1; i <= n; ++i) sum += x[i] * x[i];
  // Longest step allowed. For x = (0.5, 0.25, 0.5) the norm is 0.75, below n = 3, so the limit is
  // 3000.
  const long double stpmax = kStepMax * std::max<long double>(droot(sum), n);
  bool restart = true;
  for (int its = 1; its <= kMaxIterations; ++its) {
    if (restart) {
      if (!factorise_jacobian(x, n)) {
        check = 1;
        return;
      }
    } else {
      // Broyden's rank-one update, reached only with a forward-difference Jacobian: J gains (dF -
      // J.s).s^T / (s.s), so that it maps the last step s to the change seen in F. t_ first holds
      // R.s.
      for (int i = 1; i <= n; ++i) s_[i] = x[i] - xold_[i];
      for (int i = 1; i <= n; ++i) {
        long double t = 0;
        for (int j = i; j <= n; ++j) t += r[i][j] * s_[j];
        t_[i] = t;
      }
      bool skip = true;
      for (int i = 1; i <= n; ++i) {
        long double w = fv[i] - fvcold_[i];
        for (int j = 1; j <= n; ++j) w -= qt[j][i] * t_[j];
        // Components at the level of rounding noise are dropped; when none remains the factors
        // stay as they are.
        if (dabs(w) >= kEps * (dabs(fv[i]) + dabs(fvcold_[i]))) {
          skip = false;
          w_[i] = w;
        } else {
          w_[i] = 0;
        }
      }
      if (!skip) {
        long double den = 0;
        for (int i = 1; i <= n; ++i) {
          long double t = 0;
          for (int j = 1; j <= n; ++j) t += qt[i][j] * w_[j];
          t_[i] = t;
          den += s_[i] * s_[i];
        }
        for (int i = 1; i <= n; ++i) s_[i] /= den;
        qrupdt(r, qt, n, t_.data(), s_.data());
        for (int i = 1; i <= n; ++i) {
          // rsolv divides by the diagonal it reads from d_, so a zero ends the solve here and d_
          // is refreshed along with r.
          if (r[i][i] == 0) {
            check = 1;
            return;
          }
          d_[i] = r[i][i];
        }
      }
    }
    for (int i = 1; i <= n; ++i) {
      long double g = 0;
      for (int j = 1; j <= n; ++j) g += qt[i][j] * fv[j];
      g_[i] = g;
    }
    // Turns Q^T.F into R^T.Q^T.F, the gradient of f. It runs downwards because entry i needs
    // entries 1 to i - 1 before they are overwritten.
    for (int i = n; i >= 1; --i) {
      long double g = 0;
      for (int j = 1; j <= i; ++j) g += r[j][i] * g_[j];
      g_[i] = g;
    }
    for (int i = 1; i <= n; ++i) {
      xold_[i] = x[i];
      fvcold_[i] = fv[i];
    }
    const long double fold = f;
    // The Newton step p solves R.p = -Q^T.F.
    for (int i = 1; i <= n; ++i) {
      long double p = 0;
      for (int j = 1; j <= n; ++j) p += qt[i][j] * fv[j];
      p_[i] = -p;
    }
    rsolv(r, n, d_.data(), p_.data());
    lnsrch(n, xold_.data(), fold, g_.data(), p_.data(), x, f, stpmax, check);
    if (max_abs(fv, n) < kTolF) {
      check = 0;
      return;
    }
    if (check) {
      // With a Jacobian computed in this iteration a failed search is final. With an updated one,
      // a nearly zero scaled gradient is taken as a local minimum of f that is no root, and check
      // stays 1; otherwise a new Jacobian is computed.
      if (restart) return;
      long double test = 0;
      const long double den = std::max<long double>(f, 0.5L * n);
      for (int i = 1; i <= n; ++i)
        test = std::max<long double>(test, dabs(g_[i]) * std::max(dabs(x[i]), 1.0) / den);
      if (test < kTolMin) return;
      restart = true;
    } else {
      // An analytic Jacobian is computed again for the next step. A relative change in x below
      // 1e-7 also ends the solve, with check left at 0 by the line search.
      restart = hasJacobian != 0;
      long double test = 0;
      for (int i = 1; i <= n; ++i)
        test = std::max<long double>(test, dabs(x[i] - xold_[i]) / std::max(dabs(x[i]), 1.0));
      if (test < kTolX) return;
    }
  }
  check = 1;
}

void TBroyden::lnsrch(int n, long double* xold, long double fold, long double* g, long double* p, long double* x,
                      long double& f, long double stpmax, int& check) {
  check = 0;
  long double sum = 0;
  for (int i = 1; i <= n; ++i) sum += p[i] * p[i];
  sum = droot(sum);
  if (sum > stpmax)
    for (int i = 1; i <= n; ++i) p[i] *= stpmax / sum;
  long double slope = 0;
  for (int i = 1; i <= n; ++i) slope += g[i] * p[i];
  long double test = 0;
  for (int i = 1; i <= n; ++i) test = std::max<long double>(test, dabs(p[i]) / std::max(dabs(xold[i]), 1.0));
  // Below this fraction no component of x changes by more than about 1e-7 in relative terms; a
  // largest scaled component of 0.5 gives 2e-7.
  const long double alamin = kTolX / test;
  if (!std::isfinite(slope) || !all_finite(p, n)) {
    for (int i = 1; i <= n; ++i) x[i] = xold[i];
    check = 1;
    return;
  }
  long double alam = 1, alam2 = 0, f2 = 0;
  for (;;) {
    for (int i = 1; i <= n; ++i) x[i] = xold[i] + alam * p[i];
    f = fmin(x);
    if (alam < alamin) {
      for (int i = 1; i <= n; ++i) x[i] = xold[i];
      check = 1;
      return;
    }
    const bool finite = std::isfinite(f);
    if (finite && f <= fold + kAlf * alam * slope) return;
    long double tmplam;
    if (!finite) {
      // No model can be fitted through a value that is not a number.
      tmplam = 0.1L * alam;
    } else if (alam == 1) {
      // Minimum of the parabola through f(0), the slope and f(1). With fold = 2, slope = -4 and f
      // = 6 it is 4 / (2 * 8) = 0.25.
      tmplam = -slope / (2.0L * (f - fold - slope));
    } else if (!std::isfinite(f2)) {
      // Quadratic through f(0), f'(0) and this trial only.
      tmplam = std::min(-slope * alam * alam / (2.0L * (f - fold - slope * alam)), 0.5L * alam);
    } else {
      // a and b are the coefficients of the cubic through fold, slope and the last two trials,
      // whose minimum is the next fraction, capped at half the current one.
      const long double rhs1 = f - fold - alam * slope;
      const long double rhs2 = f2 - fold - alam2 * slope;
      const long double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const long double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0) {
        tmplam = -slope / (2.0L * b);
      } else {
        const long double disc = b * b - 3.0L * a * slope;
        if (disc < 0) {
          check = 1;
          return;
        }
        tmplam = (-b + droot(disc)) / (3.0L * a);
      }
      tmplam = std::min(tmplam, 0.5L * alam);
    }
    alam2 = alam;
    f2 = f;
    // A fraction of 0.25 is followed by no less than 0.025. tmplam stands first in min and max, so
    // a NaN in it survives to the finite test below.
    alam = std::max(tmplam, 0.1L * alam);
    if (!std::isfinite(alam)) {
      for (int i = 1; i <= n; ++i) x[i] = xold[i];
      check = 1;
      return;
    }
  }
}

void TBroyden::approx_fdjac(int n, long double* x, long double* fvec, long double** J) {
  if (scratch_.size() < static_cast<std::size_t>(n) + 1) {
    try {
      scratch_.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
      report_out_of_memory("TBroyden::approx_fdjac()");
    }
  }
  for (int j = 1; j <= n; ++j) {
    const long double temp = x[j];
    long double h = kFdStep * dabs(temp);
    if (h == 0) h = kFdStep;
    x[j] = temp + h;
    // Taking the step back from the stored sum makes h the difference really applied, rounding
    // included.
    h = x[j] - temp;
    residualFn(n, x, scratch_.data());
    x[j] = temp;
    for (int i = 1; i <= n; ++i) J[i][j] = (scratch_[i] - fvec[i]) / h;
  }
}

// Reflection k clears column k below the diagonal. Its vector is kept in a from the diagonal down,
// R's upper part stays above it, and R's diagonal goes to d. A zero column sets sing, but the loop
// runs on.
void TBroyden::qrdcmp(long double** a, int n, long double* c, long double* d, int& sing) {
  sing = 0;
  for (int k = 1; k < n; ++k) {
    long double scale = 0;
    for (int i = k; i <= n; ++i) scale = std::max<long double>(scale, dabs(a[i][k]));
    if (scale == 0) {
      sing = 1;
      c[k] = d[k] = 0;
      continue;
    }
    for (int i = k; i <= n; ++i) a[i][k] /= scale;
    long double sum = 0;
    for (int i = k; i <= n; ++i) sum += a[i][k] * a[i][k];
    // Giving sigma the sign of a[k][k] keeps the next addition from cancelling. A column (3, 4) is
    // scaled to (0.75, 1); sigma is 1.25, a[k][k] becomes 2, c 2.5 and d -5.
    const long double sigma = with_sign(droot(sum), a[k][k]);
    a[k][k] += sigma;
    c[k] = sigma * a[k][k];
    d[k] = -scale * sigma;
    for (int j = k + 1; j <= n; ++j) {
      long double s = 0;
      for (int i = k; i <= n; ++i) s += a[i][k] * a[i][j];
      const long double tau = s / c[k];
      for (int i = k; i <= n; ++i) a[i][j] -= tau * a[i][k];
    }
  }
  d[n] = a[n][n];
  if (d[n] == 0) sing = 1;
}

// Called with (r[i][i], -r[i + 1][i]) it clears the entry below the diagonal: entries 3 and 4 give
// c = 0.6 and s = -0.8, and become 5 and 0. Working from the ratio avoids squaring large values.
void TBroyden::rotate(long double** r, long double** qt, int n, int i, long double a, long double b) {
  long double c, s;
  if (a == 0) {
    c = 0;
    s = b >= 0 ? 1.0L : -1.0L;
  } else if (dabs(a) > dabs(b)) {
    const long double fact = b / a;
    c = with_sign(1.0L / droot(1.0L + fact * fact), a);
    s = fact * c;
  } else {
    const long double fact = a / b;
    s = with_sign(1.0L / droot(1.0L + fact * fact), b);
    c = fact * s;
  }
  for (int j = i; j <= n; ++j) {
    const long double y = r[i][j], w = r[i + 1][j];
    r[i][j] = c * y - s * w;
    r[i + 1][j] = s * y + c * w;
  }
  for (int j = 1; j <= n; ++j) {
    const long double y = qt[i][j], w = qt[i + 1][j];
    qt[i][j] = c * y - s * w;
    qt[i + 1][j] = s * y + c * w;
  }
}

// u must arrive multiplied by Q^T, as broydn passes t_. The first loop rotates u into its first
// entry, which leaves r one extra diagonal below the main one; u.v^T then changes row 1 only, and
// the last loop rotates the extra diagonal away.
void TBroyden::qrupdt(long double** r, long double** qt, int n, long double* u, long double* v) {
  int k = n;
  while (k > 1 && u[k] == 0) --k;
  for (int i = k - 1; i >= 1; --i) {
    rotate(r, qt, n, i, u[i], -u[i + 1]);
    if (u[i] == 0) {
      u[i] = dabs(u[i + 1]);
    } else if (dabs(u[i]) > dabs(u[i + 1])) {
      const long double q = u[i + 1] / u[i];
      u[i] = dabs(u[i]) * droot(1.0L + q * q);
    } else {
      const long double q = u[i] / u[i + 1];
      u[i] = dabs(u[i + 1]) * droot(1.0L + q * q);
    }
  }
  for (int j = 1; j <= n; ++j) r[1][j] += u[1] * v[j];
  for (int i = 1; i < k; ++i) rotate(r, qt, n, i, r[i][i], -r[i + 1][i]);
}

// Back substitution from the last row up. Every d[i] must be nonzero; the diagonal of a is not
// read.
void TBroyden::rsolv(long double** a, int n, long double* d, long double* b) {
  b[n] /= d[n];
  for (int i = n - 1; i >= 1; --i) {
    long double sum = 0;
    for (int j = i + 1; j <= n; ++j) sum += a[i][j] * b[j];
    b[i] = (b[i] - sum) / d[i];
  }
}

// ------------------------------------------------------------------ divergence times

namespace {

const long double kNoTargets[3] = {0, 0, 0};
// Each thread has its own pointer, so solves in different threads do not read each other's
// targets.
thread_local const long double* activeTargets = kNoTargets;

// e^w in double precision, with fixed values outside [-300, 300].
long double bounded_exp(long double w, long double below, long double above) {
  if (w < -300) return below;
  if (w > 300) return above;
  return my_expl(w);
}

// The exponents -tau / (k theta0) and -tau / ((1 - k) theta0); -400 where
// the divisor is 0.
void exponents(const long double* x, long double& w, long double& v) {
  const long double theta0 = x[1], k = x[2], tau = x[3], q = 1 - k;
  w = theta0 != 0 && k != 0 ? -tau / (k * theta0) : -400.0L;
  v = theta0 != 0 && q != 0 ? -tau / (q * theta0) : -400.0L;
}

}  // namespace

void divergence_residuals(const long double* x, const long double* targets, long double* f) {
  const long double theta0 = x[1], k = x[2], tau = x[3], q = 1 - k;
  long double w, v;
  exponents(x, w, v);
  const long double e = bounded_exp(w, 1e-50L, 1e50L);
  const long double g = bounded_exp(v, 1e-50L, 1e50L);
  f[1] = theta0 * (q * e + k) - targets[0];
  f[2] = theta0 * (q + k * g) - targets[1];
  f[3] = theta0 + tau - targets[2];
}

// The targets are subtracted as constants, so they drop out of the derivatives. k = 0 or k = 1
// divides by zero here, and factorise_jacobian rejects the entries that are not finite.
void divergence_jacobian(const long double* x, const long double* /*targets*/, long double** J) {
  constexpr long double kBelow = 1.1754943508222876e-39L;
  constexpr long double kAbove = 3.4028234663852886e39L;
  const long double theta0 = x[1], k = x[2], tau = x[3], q = 1 - k;
  long double w, v;
  exponents(x, w, v);
  const long double e = bounded_exp(w, kBelow, kAbove);
  const long double g = bounded_exp(v, kBelow, kAbove);
  J[1][1] = k + q * e + (q * tau / (k * theta0)) * e;
  J[1][2] = theta0 * (1 - e + (q * tau / (k * k * theta0)) * e);
  J[1][3] = -(q / k) * e;
  J[2][1] = q + k * g + (k * tau / (q * theta0)) * g;
  J[2][2] = theta0 * (g - (k * tau / (q * q * theta0)) * g - 1);
  J[2][3] = -(k / q) * g;
  J[3][1] = 1;
  J[3][2] = 0;
  J[3][3] = 1;
}

void vecfunc2(int /*n*/, long double* x, long double* f) { divergence_residuals(x, activeTargets, f); }

void my_jacobian2(int /*n*/, long double* x, long double** J) { divergence_jacobian(x, activeTargets, J); }

// Only the pointer is kept, so the array must outlive this object, and nested objects must end in
// reverse order.
DivergenceTargets::DivergenceTargets(const long double* targets) : previous_(activeTargets) {
  activeTargets = targets;
}

DivergenceTargets::~DivergenceTargets() { activeTargets = previous_; }

TSolveDivTimes::TSolveDivTimes(const long double& piX, const long double& piY, const long double& piXY)
    : TBroyden(3, x, vecfunc2, my_jacobian2), piX(piX), piY(piY), piXY(piXY) {}

int TSolveDivTimes::solve(const int& tries) {
  converged = 0;
  maxTries = tries;
  if (maxTries <= 0) return 1;
  for (int attempt = 1;; ++attempt) {
    // Works in units of the largest input. For 2, 6 and 8, t is 8, the targets are 0.25, 0.75 and
    // 1, and the start is (0.5, 0.25, 0.5), which already satisfies the third equation.
    long double t = std::max({piX, piY, piXY});
    // Three zero inputs would otherwise divide 0 by 0; with t = 1 the start (0, 0.5, 0) has zero
    // residuals and is accepted at once.
    if (t == 0) t = 1;
    targets[0] = piX / t;
    targets[1] = piY / t;
    targets[2] = piXY / t;
    const long double p1 = targets[0], p2 = targets[1], p3 = targets[2];
    const long double h = (p1 + p2) / 2;
    x[1] = h;
    x[2] = p1 + p2 == 0 ? 0.5L : p1 / (p1 + p2);
    x[3] = p3 - h;
    if (attempt > 1) {
      // The start was just reset to the moment estimates, so scalings do not pile up over
      // attempts. A draw r from 0 to 1 gives a factor (200r + 1) / 100, from 0.01 to 2.01.
      long next = 1;
      x[1] *= (200.0L * ran3(&next) + 1) / 100;
      x[3] *= (200.0L * ran3(&next) + 1) / 100;
      x[2] *= (200.0L * ran3(&next) + 1) / 100;
    }
    int check = 1;
    {
      DivergenceTargets scope(targets);
      broydn(x, 3, check);
    }
    converged = check == 0 ? 1 : 0;
    // Back to the units of the inputs; k is a share and needs no scaling.
    theta0 = x[1] * t;
    k = x[2];
    tau = x[3] * t;
    // A negative ancestral theta, or an estimate that is not a number, is
    // no solution.
    const bool usable = theta0 >= 0 && std::isfinite(theta0) && std::isfinite(k) && std::isfinite(tau);
    if (!usable)
      converged = 0;
    else if (check == 0)
      return 0;
    if (attempt >= maxTries) return 1;
  }
}
