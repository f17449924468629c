// Globally convergent quasi-Newton solver for n nonlinear equations in n
// unknowns, in extended precision, and the divergence-time equations of two
// populations of unequal sizes that it solves.
//
// Vectors are indexed from 1 to n (index 0 exists and is not used); matrices
// are arrays of row pointers indexed from 1 whose rows are indexed from 1.
// Square roots and exponentials are taken in double precision.
#pragma once

#include <vector>

using my_float = long double;

// Sets f[i] = F_i(x) for i = 1 .. n.
using BroydenResidualFn = void (*)(int n, long double* x, long double* f);
// Sets J[i][j] = dF_i/dx_j at x for i, j = 1 .. n.
using BroydenJacobianFn = void (*)(int n, long double* x, long double** J);

// Square table of long doubles addressed as rows()[i][j] for i, j = 0 .. n.
class BroydenMatrix {
public:
  void resize(int n);
  long double** rows() { return rows_.data(); }
  long double* operator[](int i) { return rows_[i]; }

private:
  std::vector<long double> cells_;
  std::vector<long double*> rows_;
};

class TBroyden {
public:
  TBroyden() = default;
  TBroyden(int n, long double* x, BroydenResidualFn residual);
  TBroyden(int n, long double* x, BroydenResidualFn residual, BroydenJacobianFn jacobian);
  // `unknowns` may point into the object that derives from the solver.
  TBroyden(const TBroyden&) = delete;
  TBroyden& operator=(const TBroyden&) = delete;

  // Solves F(x) = 0 from the start point in x[1..n]; x holds the last point
  // reached. check: 0 on success, 1 on any numerical failure.
  void broydn(long double* x, int n, int& check);
  // Backtracking along the Newton step p from xold (where f = fold and the
  // gradient of f is g) until f decreases enough; x and f receive the point
  // taken. check 1 when no acceptable step was found.
  void lnsrch(int n, long double* xold, long double fold, long double* g, long double* p, long double* x,
              long double& f, long double stpmax, int& check);
  // Forward-difference Jacobian at x, fvec holding F(x).
  void approx_fdjac(int n, long double* x, long double* fvec, long double** J);
  // Householder QR of a in place; sing 1 for a singular matrix.
  static void qrdcmp(long double** a, int n, long double* c, long double* d, int& sing);
  // R and Q^T become the factors of Q.R + u.v^T (u and v are overwritten).
  static void qrupdt(long double** r, long double** qt, int n, long double* u, long double* v);
  // Plane rotation of rows i and i + 1 of r and qt.
  static void rotate(long double** r, long double** qt, int n, int i, long double a, long double b);
  // Solves R.x = b in place: d the diagonal of R, a its upper triangle.
  static void rsolv(long double** a, int n, long double* d, long double* b);
  // f = 1/2 F.F at x; F is left in fvec.
  long double fmin(long double* x);

  int numEquations = 0;
  int size = 0;
  std::vector<long double> fvec;  // F at the current point, 1-based
  long double* unknowns = nullptr;
  BroydenJacobianFn jacobianFn = nullptr;
  BroydenResidualFn residualFn = nullptr;
  int hasJacobian = 0;

private:
  // Sizes the work arrays for n equations; kept between solves.
  void prepare(int n);
  // The Jacobian at x, factorised into qt and r; false when it is singular
  // or has an entry that is not a finite number.
  bool factorise_jacobian(long double* x, int n);

  std::vector<long double> c_, d_, fvcold_, g_, p_, s_, t_, w_, xold_, scratch_;
  BroydenMatrix qt_, r_;
};

// Index-range allocators: a vector usable at indexes nl .. nh, a matrix at
// rows nrl .. nrh and columns ncl .. nch; null for an empty range. Failure to
// allocate is reported as out of memory.
long double* my_vector(long nl, long nh);
long double** my_matrix(long nrl, long nrh, long ncl, long nch);
void my_free_vector(long double* v, long nl, long nh);
void my_free_matrix(long double** m, long nrl, long nrh, long ncl, long nch);

// e^x and the square root of x through the double-precision functions.
long double my_expl(long double x);
long double my_sqrtl(long double x);

// ---------------------------------------------------------------------------
// Divergence of two populations X and Y from an ancestral population of
// theta theta0, X founded by the share k and Y by 1 - k, tau mutational time
// units ago:
//   piX  = theta0 (k + (1 - k) e^(-tau / (k theta0)))
//   piY  = theta0 ((1 - k) + k e^(-tau / ((1 - k) theta0)))
//   piXY = theta0 + tau

// Residuals and Jacobian of the three equations at x = (theta0, k, tau),
// 1-based, for the targets (piX, piY, piXY) given 0-based.
void divergence_residuals(const long double* x, const long double* targets, long double* f);
void divergence_jacobian(const long double* x, const long double* targets, long double** J);

// The same in the form the solver calls, reading the targets of the
// divergence-time solve in progress (all 0 outside one).
void vecfunc2(int n, long double* x, long double* f);
void my_jacobian2(int n, long double* x, long double** J);

// Makes `targets` (three values) those that vecfunc2 and my_jacobian2 read,
// for the lifetime of the object; the previous ones come back after it.
class DivergenceTargets {
public:
  explicit DivergenceTargets(const long double* targets);
  ~DivergenceTargets();
  DivergenceTargets(const DivergenceTargets&) = delete;
  DivergenceTargets& operator=(const DivergenceTargets&) = delete;

private:
  const long double* previous_;
};

class TSolveDivTimes : public TBroyden {
public:
  TSolveDivTimes(const long double& piX, const long double& piY, const long double& piXY);

  // Up to maxTries solves from the moment estimates, the later ones from
  // randomly scaled starts; 0 when one converged to finite estimates with
  // theta0 >= 0, else 1. The estimates of the last attempt stay in theta0,
  // k and tau either way.
  int solve(const int& maxTries);

  int converged = 0;
  long double piX, piY, piXY;
  long double x[4] = {0, 0, 0, 0};  // theta0, k, tau in units of the largest pi
  long double targets[3] = {0, 0, 0};
  long double theta0 = 0, tau = 0, k = 0;
  int maxTries = 20;
};
