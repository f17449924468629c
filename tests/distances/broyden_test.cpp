#include "distances/broyden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"

namespace {

// Calls of the test residual functions, and the points they were called at.
int residualCalls = 0;
int jacobianCalls = 0;
std::vector<long double> firstCoordinates;

void reset_counts() {
  residualCalls = jacobianCalls = 0;
  firstCoordinates.clear();
}

// A x - b with A = [[2, 1, 0], [1, 3, 1], [0, 1, 4]] and b = A (1, -2, 3) = (0, -2, 10).
void linear(int, long double* x, long double* f) {
  ++residualCalls;
  f[1] = 2 * x[1] + x[2] - 0;
  f[2] = x[1] + 3 * x[2] + x[3] + 2;
  f[3] = x[2] + 4 * x[3] - 10;
}
void linear_jacobian(int, long double*, long double** J) {
  ++jacobianCalls;
  const long double a[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) J[i][j] = a[i - 1][j - 1];
}

// x^2 + y^2 = 4 and x = y: root (sqrt 2, sqrt 2) from a start in the first quadrant.
void circle(int, long double* x, long double* f) {
  ++residualCalls;
  f[1] = x[1] * x[1] + x[2] * x[2] - 4;
  f[2] = x[1] - x[2];
}
void circle_jacobian(int, long double* x, long double** J) {
  ++jacobianCalls;
  J[1][1] = 2 * x[1];
  J[1][2] = 2 * x[2];
  J[2][1] = 1;
  J[2][2] = -1;
}

// The second unknown takes no part: the Jacobian's second column is 0.
void free_second(int, long double* x, long double* f) {
  ++residualCalls;
  f[1] = x[1] - 1;
  f[2] = x[1] * x[1] - 1;
}
void free_second_jacobian(int, long double* x, long double** J) {
  J[1][1] = 1;
  J[1][2] = 0;
  J[2][1] = 2 * x[1];
  J[2][2] = 0;
}

// F(x) = x, recording the points tried.
void identity(int n, long double* x, long double* f) {
  ++residualCalls;
  firstCoordinates.push_back(x[1]);
  for (int i = 1; i <= n; ++i) f[i] = x[i];
}

struct SolverCase {
  const char* name;
  BroydenResidualFn residual;
  BroydenJacobianFn jacobian;  // null: forward differences and Broyden updates
  std::vector<long double> start;
  std::vector<long double> root;
};

TEST(Broyden, FindsKnownRootsWithAndWithoutAnalyticJacobian) {
  const long double r2 = std::sqrt(2.0L);
  const SolverCase cases[] = {
      {"linear, analytic", linear, linear_jacobian, {0, 0, 0}, {1, -2, 3}},
      {"linear, differences", linear, nullptr, {0, 0, 0}, {1, -2, 3}},
      {"circle, analytic", circle, circle_jacobian, {1, 0.5}, {r2, r2}},
      {"circle, differences", circle, nullptr, {1, 0.5}, {r2, r2}},
      {"circle, far start", circle, nullptr, {30, 2}, {r2, r2}},
  };
  for (const SolverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.start.size());
    std::vector<long double> x(n + 1);
    for (int i = 1; i <= n; ++i) x[i] = c.start[i - 1];
    TBroyden solver = c.jacobian ? TBroyden(n, x.data(), c.residual, c.jacobian) : TBroyden(n, x.data(), c.residual);
    int check = -1;
    solver.broydn(x.data(), n, check);
    EXPECT_EQ(check, 0);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(c.root[i - 1]), 1e-5);
    for (int i = 1; i <= n; ++i) EXPECT_LT(std::fabs(static_cast<double>(solver.fvec[i])), 1e-4);
  }
}

TEST(Broyden, ConstructorsSetTheJacobianFlag) {
  long double x[3] = {0, 1, 2};
  TBroyden plain(2, x, circle);
  EXPECT_EQ(plain.size, 2);
  EXPECT_EQ(plain.unknowns, x);
  EXPECT_EQ(plain.hasJacobian, 0);
  EXPECT_EQ(plain.jacobianFn, nullptr);
  TBroyden analytic(2, x, circle, circle_jacobian);
  EXPECT_EQ(analytic.hasJacobian, 1);
  EXPECT_EQ(analytic.jacobianFn, circle_jacobian);
  EXPECT_EQ(analytic.residualFn, circle);
}

TEST(Broyden, StartAtARootReturnsAtOnce) {
  reset_counts();
  long double x[4] = {0, 1, -2, 3};
  TBroyden solver(3, x, linear, linear_jacobian);
  int check = -1;
  solver.broydn(x, 3, check);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(residualCalls, 1);
  EXPECT_EQ(jacobianCalls, 0);
  EXPECT_EQ(x[1], 1);
  EXPECT_EQ(x[2], -2);
  EXPECT_EQ(x[3], 3);
}

TEST(Broyden, ZeroJacobianColumnFailsBeforeAnyStep) {
  for (bool analytic : {true, false}) {
    SCOPED_TRACE(analytic);
    reset_counts();
    long double x[3] = {0, 3, 5};
    TBroyden solver = analytic ? TBroyden(2, x, free_second, free_second_jacobian) : TBroyden(2, x, free_second);
    int check = -1;
    solver.broydn(x, 2, check);
    EXPECT_EQ(check, 1);
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(x[2], 5);
    // The start point, and for differences one evaluation per unknown.
    EXPECT_EQ(residualCalls, analytic ? 1 : 3);
  }
}

TEST(Broyden, NonFiniteJacobianCountsAsSingular) {
  struct Local {
    static void residual(int, long double* x, long double* f) {
      f[1] = x[1] - 1;
      f[2] = x[2] - 1;
    }
    static void jacobian(int, long double*, long double** J) {
      J[1][1] = 1;
      J[1][2] = 0;
      J[2][1] = NAN;
      J[2][2] = 1;
    }
  };
  long double x[3] = {0, 0, 0};
  TBroyden solver(2, x, Local::residual, Local::jacobian);
  int check = -1;
  solver.broydn(x, 2, check);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(x[1], 0);
}

TEST(Broyden, StartWithoutNumbersFails) {
  struct Local {
    static void residual(int, long double*, long double* f) { f[1] = NAN; }
    static void jacobian(int, long double*, long double** J) { J[1][1] = 1; }
  };
  long double x[2] = {0, 0.5};
  TBroyden solver(1, x, Local::residual, Local::jacobian);
  int check = -1;
  solver.broydn(x, 1, check);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(x[1], 0.5L);
}

TEST(Broyden, StepLongerThanStpmaxIsShortened) {
  reset_counts();
  // f = x.x / 2; from (10, 0) the step (-10, 0) is cut to length 1.
  long double xold[3] = {0, 10, 0}, g[3] = {0, 10, 0}, p[3] = {0, -10, 0}, x[3] = {};
  long double f = 0;
  int check = -1;
  TBroyden solver(2, xold, identity);
  solver.lnsrch(2, xold, 50, g, p, x, f, 1, check);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(p[1], -1);
  EXPECT_EQ(x[1], 9);
  EXPECT_EQ(f, 40.5);
  EXPECT_EQ(residualCalls, 1);
}

// One line search in one unknown from x = 1 along the step p, with f = 1/2
// at the start and gradient 1.
struct LineSearch {
  long double x = 0, f = -1;
  int check = -1;
};
LineSearch search_from_one(BroydenResidualFn residual, long double step) {
  reset_counts();
  long double xold[2] = {0, 1}, g[2] = {0, 1}, p[2] = {0, step}, x[2] = {};
  LineSearch out;
  TBroyden solver(1, xold, residual);
  solver.lnsrch(1, xold, 0.5, g, p, x, out.f, 100, out.check);
  out.x = x[1];
  return out;
}

TEST(Broyden, BacktrackingSteps) {
  // F(x) = x: f(lambda) = (1 + p lambda)^2 / 2.
  // p = -4: f(1) = 4.5 is rejected; the quadratic model gives
  // -slope / (2 (f - fold - slope)) = 4 / 16 = 0.25, which lands on the root.
  LineSearch s = search_from_one(identity, -4);
  EXPECT_EQ(s.check, 0);
  EXPECT_EQ(firstCoordinates, (std::vector<long double>{-3, 0}));
  EXPECT_EQ(s.f, 0);
  // p = -40: the model gives 40 / 1600 = 0.025, floored at 0.1.
  s = search_from_one(identity, -40);
  EXPECT_EQ(s.check, 0);
  ASSERT_GE(firstCoordinates.size(), 3u);
  EXPECT_EQ(firstCoordinates[0], -39);
  EXPECT_NEAR(static_cast<double>(firstCoordinates[1]), -3, 1e-15);
  EXPECT_LT(s.f, 0.5);
  // A step of length 0 cannot move: lambda_min is infinite.
  s = search_from_one(identity, 0);
  EXPECT_EQ(s.check, 1);
  EXPECT_EQ(s.x, 1);
}

TEST(Broyden, ValuesThatAreNotNumbersAreBacktrackedOver) {
  struct Local {
    static void residual(int, long double* x, long double* f) {
      firstCoordinates.push_back(x[1]);
      f[1] = x[1] > -0.5 ? x[1] : NAN;
    }
  };
  // lambda 1 gives no number and is cut to 0.1: the point 0.6 is accepted.
  const LineSearch s = search_from_one(Local::residual, -4);
  EXPECT_EQ(s.check, 0);
  EXPECT_EQ(firstCoordinates.size(), 2u);
  EXPECT_NEAR(static_cast<double>(s.x), 0.6, 1e-15);
  EXPECT_TRUE(std::isfinite(s.f));
}

TEST(Broyden, ForwardDifferenceJacobian) {
  long double x[4] = {0, 2, 0, -5};
  long double f[4];
  TBroyden solver(3, x, linear);
  linear(3, x, f);
  BroydenMatrix J;
  J.resize(3);
  solver.approx_fdjac(3, x, f, J.rows());
  const long double a[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(static_cast<double>(J[i][j]), static_cast<double>(a[i - 1][j - 1]), 1e-9);
  EXPECT_EQ(x[1], 2);  // the unknowns are restored
  EXPECT_EQ(x[2], 0);
  // Circle at (1, 0.5): the forward difference of x^2 is 2x + h with h = 1e-4 |x|.
  long double y[3] = {0, 1, 0.5};
  long double g[3];
  circle(2, y, g);
  TBroyden onCircle(2, y, circle);
  onCircle.approx_fdjac(2, y, g, J.rows());
  EXPECT_NEAR(static_cast<double>(J[1][1]), 2 + 1e-4, 1e-12);
  EXPECT_NEAR(static_cast<double>(J[1][2]), 1 + 0.5e-4, 1e-12);
  EXPECT_EQ(J[2][2], -1);
}

TEST(Broyden, QrDecomposition) {
  // [[3, 1], [4, 2]]: scale 4, sigma 1.25, c1 = 2.5, d1 = -5, then
  // tau = 1.6 and R = [[-5, -2.2], [0, 0.4]] (R^T R = A^T A = [[25, 11], [11, 5]]).
  BroydenMatrix a;
  a.resize(2);
  a[1][1] = 3, a[1][2] = 1, a[2][1] = 4, a[2][2] = 2;
  long double c[3], d[3];
  int sing = -1;
  TBroyden::qrdcmp(a.rows(), 2, c, d, sing);
  EXPECT_EQ(sing, 0);
  EXPECT_NEAR(static_cast<double>(c[1]), 2.5, 1e-15);
  EXPECT_NEAR(static_cast<double>(d[1]), -5, 1e-15);
  EXPECT_NEAR(static_cast<double>(a[1][2]), -2.2, 1e-15);
  EXPECT_NEAR(static_cast<double>(d[2]), 0.4, 1e-15);

  // A zero first column: reported singular, and the decomposition goes on.
  a[1][1] = 0, a[1][2] = 1, a[2][1] = 0, a[2][2] = 2;
  TBroyden::qrdcmp(a.rows(), 2, c, d, sing);
  EXPECT_EQ(sing, 1);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(d[2], 2);
}

TEST(Broyden, QrUpdateGivesTheFactorsOfTheUpdatedMatrix) {
  // Q = I, R upper triangular; afterwards Qt'^T R' must be R + u v^T.
  const long double r0[3][3] = {{2, -1, 0.5}, {0, 3, 1}, {0, 0, -1.5}};
  const long double u0[3] = {0.3, -0.7, 1.1}, v0[3] = {1, 2, -0.5};
  BroydenMatrix r, qt;
  r.resize(3);
  qt.resize(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      r[i][j] = r0[i - 1][j - 1];
      qt[i][j] = i == j;
    }
  long double u[4] = {0, u0[0], u0[1], u0[2]}, v[4] = {0, v0[0], v0[1], v0[2]};
  TBroyden::qrupdt(r.rows(), qt.rows(), 3, u, v);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      long double product = 0;
      for (int k = 1; k <= 3; ++k) product += qt[k][i] * r[k][j];
      EXPECT_NEAR(static_cast<double>(product), static_cast<double>(r0[i - 1][j - 1] + u0[i - 1] * v0[j - 1]), 1e-12);
      if (j < i) {
        EXPECT_NEAR(static_cast<double>(r[i][j]), 0, 1e-12);
      }
    }
  // Rotation with a = 0: cos 0, sin 1, rows (y, w) become (-w, y).
  r[1][1] = 1, r[1][2] = 2, r[2][1] = 3, r[2][2] = 4;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) qt[i][j] = i == j;
  TBroyden::rotate(r.rows(), qt.rows(), 2, 1, 0, 5);
  EXPECT_EQ(r[1][1], -3);
  EXPECT_EQ(r[1][2], -4);
  EXPECT_EQ(r[2][1], 1);
  EXPECT_EQ(r[2][2], 2);
  EXPECT_EQ(qt[1][2], -1);
  EXPECT_EQ(qt[2][1], 1);
}

TEST(Broyden, BackSubstitutionAndHalfSumOfSquares) {
  // [[2, 1, -1], [., 4, 2], [., ., 5]] x = (1, 10, 10): x = (1, 1.5, 2).
  BroydenMatrix a;
  a.resize(3);
  a[1][2] = 1, a[1][3] = -1, a[2][3] = 2;
  long double d[4] = {0, 2, 4, 5}, b[4] = {0, 2.5, 10, 10};
  TBroyden::rsolv(a.rows(), 3, d, b);
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(b[2], 1.5);
  EXPECT_EQ(b[1], 1.5);

  long double x[4] = {0, 0, 0, 0};
  TBroyden solver(3, x, linear);
  // F(0) = (0, 2, -10): f = 104 / 2.
  EXPECT_EQ(solver.fmin(x), 52);
  EXPECT_EQ(solver.fvec[3], -10);
}

TEST(Broyden, IndexRangeAllocatorsAndDoubleFunctions) {
  long double* v = my_vector(1, 4);
  for (int i = 1; i <= 4; ++i) v[i] = i;
  EXPECT_EQ(v[4], 4);
  my_free_vector(v, 1, 4);
  long double* w = my_vector(-2, 2);
  for (int i = -2; i <= 2; ++i) w[i] = i;
  EXPECT_EQ(w[-2] + w[2], 0);
  my_free_vector(w, -2, 2);
  my_free_vector(nullptr, 1, 4);
  EXPECT_EQ(my_vector(3, 2), nullptr);

  long double** m = my_matrix(1, 3, 1, 2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) m[i][j] = 10 * i + j;
  EXPECT_EQ(m[3][2], 32);
  EXPECT_EQ(m[2][1], 21);
  my_free_matrix(m, 1, 3, 1, 2);
  long double** z = my_matrix(0, 1, 0, 1);
  z[0][0] = 1, z[1][1] = 2;
  EXPECT_EQ(z[0][0] + z[1][1], 3);
  my_free_matrix(z, 0, 1, 0, 1);

  EXPECT_EQ(my_expl(1.0L), static_cast<long double>(std::exp(1.0)));
  EXPECT_EQ(my_sqrtl(2.0L), static_cast<long double>(std::sqrt(2.0)));
}

// ---------------------------------------------------------------------------
// Divergence times.

// pi values of (theta0, k, tau) by the three equations.
struct Pis {
  long double x, y, xy;
};
Pis forward(long double theta0, long double k, long double tau) {
  return {theta0 * (k + (1 - k) * std::exp(-tau / (k * theta0))),
          theta0 * ((1 - k) + k * std::exp(-tau / ((1 - k) * theta0))), theta0 + tau};
}

TEST(DivergenceTimes, JacobianMatchesCentralDifferences) {
  const long double targets[3] = {0.7, 0.4, 1.3};
  const long double points[][3] = {{1.0, 0.3, 0.5}, {0.8, 0.6, 0.2}, {2.5, 0.45, 1.7}, {0.5, 0.9, 0.05}};
  BroydenMatrix J;
  J.resize(3);
  for (const auto& pt : points) {
    long double x[4] = {0, pt[0], pt[1], pt[2]};
    divergence_jacobian(x, targets, J.rows());
    for (int j = 1; j <= 3; ++j) {
      const long double h = 1e-6L;
      long double up[4] = {0, x[1], x[2], x[3]}, down[4] = {0, x[1], x[2], x[3]};
      up[j] += h;
      down[j] -= h;
      long double fu[4], fd[4];
      divergence_residuals(up, targets, fu);
      divergence_residuals(down, targets, fd);
      for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(static_cast<double>(J[i][j]), static_cast<double>((fu[i] - fd[i]) / (2 * h)), 1e-7)
            << "at (" << static_cast<double>(pt[0]) << ", " << static_cast<double>(pt[1]) << ", "
            << static_cast<double>(pt[2]) << ") entry " << i << j;
    }
  }
}

TEST(DivergenceTimes, SolverFunctionsReadTheActiveTargets) {
  const Pis p = forward(1.0L, 0.3L, 0.5L);
  const long double targets[3] = {p.x, p.y, p.xy};
  long double x[4] = {0, 1.0L, 0.3L, 0.5L};
  long double f[4] = {9, 9, 9, 9};
  {
    DivergenceTargets scope(targets);
    vecfunc2(3, x, f);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(static_cast<double>(f[i]), 0, 1e-15);
    BroydenMatrix J, K;
    J.resize(3);
    K.resize(3);
    my_jacobian2(3, x, J.rows());
    divergence_jacobian(x, targets, K.rows());
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(J[i][j], K[i][j]);
  }
  // Outside a solve the targets are 0: the residuals are the model's pi values.
  vecfunc2(3, x, f);
  EXPECT_NEAR(static_cast<double>(f[3]), 1.5, 1e-15);
}

TEST(DivergenceTimes, ExponentsOutOfRangeTakeFixedValues) {
  const long double targets[3] = {0, 0, 0};
  // tau / (k theta0) = 1000: e^w is replaced by 1e-50 in the residuals and
  // by 1.1754943508222876e-39 in the Jacobian.
  long double x[4] = {0, 1, 0.001L, 1};
  long double f[4];
  divergence_residuals(x, targets, f);
  EXPECT_NEAR(static_cast<double>(f[1]), static_cast<double>(0.999L * 1e-50L + 0.001L), 1e-18);
  BroydenMatrix J;
  J.resize(3);
  divergence_jacobian(x, targets, J.rows());
  EXPECT_DOUBLE_EQ(static_cast<double>(J[1][3]), -(0.999 / 0.001) * 1.1754943508222876e-39);
  // A negative tau that large: e^w above 1e300 becomes 1e50.
  long double y[4] = {0, 1, 0.5L, -200};
  divergence_residuals(y, targets, f);
  EXPECT_DOUBLE_EQ(static_cast<double>(f[1]), 0.5 * 1e50 + 0.5);
  divergence_jacobian(y, targets, J.rows());
  EXPECT_DOUBLE_EQ(static_cast<double>(J[2][3]), -3.4028234663852886e39);
}

TEST(DivergenceTimes, RecoversGeneratedParameters) {
  struct Case {
    long double theta0, k, tau;
  };
  const Case cases[] = {
      {1.0, 0.3, 0.5}, {2.0, 0.5, 1.0}, {5.0, 0.2, 3.0}, {0.8, 0.7, 0.3}, {10.0, 0.4, 2.0}, {3.0, 0.85, 1.5},
  };
  for (const Case& c : cases) {
    for (long double scale : {1.0L, 1e-4L, 1e4L}) {
      SCOPED_TRACE(testing::Message() << static_cast<double>(c.theta0) << " " << static_cast<double>(c.k) << " "
                                      << static_cast<double>(c.tau) << " x" << static_cast<double>(scale));
      const Pis p = forward(c.theta0 * scale, c.k, c.tau * scale);
      TSolveDivTimes s(p.x, p.y, p.xy);
      ASSERT_EQ(s.solve(50), 0);
      EXPECT_EQ(s.converged, 1);
      EXPECT_NEAR(static_cast<double>(s.theta0 / scale), static_cast<double>(c.theta0), 1e-3 * c.theta0);
      EXPECT_NEAR(static_cast<double>(s.k), static_cast<double>(c.k), 1e-3);
      EXPECT_NEAR(static_cast<double>(s.tau / scale), static_cast<double>(c.tau), 1e-3 * c.theta0);
    }
  }
}

TEST(DivergenceTimes, EqualWithinDiversitiesStartFromAnEvenSplit) {
  // piX = piY = piXY = 2: the start (theta0 2, k 0.5, tau 0) is the root, and
  // no random number is drawn.
  long seed = -4321;
  long next = 1;
  ran3(&seed);
  const double expected = ran3(&next);
  seed = -4321;
  ran3(&seed);
  TSolveDivTimes s(2.0L, 2.0L, 2.0L);
  EXPECT_EQ(s.solve(20), 0);
  EXPECT_EQ(s.theta0, 2);
  EXPECT_EQ(s.k, 0.5L);
  EXPECT_EQ(s.tau, 0);
  EXPECT_EQ(ran3(&next), expected);

  // piX = piY with tau > 0: the symmetric solution k = 1/2.
  const Pis p = forward(1.5L, 0.5L, 0.8L);
  EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(p.y), 1e-15);
  TSolveDivTimes t(p.x, p.x, p.xy);
  ASSERT_EQ(t.solve(50), 0);
  EXPECT_NEAR(static_cast<double>(t.k), 0.5, 1e-6);
  EXPECT_NEAR(static_cast<double>(t.theta0), 1.5, 1e-4);
  EXPECT_NEAR(static_cast<double>(t.tau), 0.8, 1e-4);
}

TEST(DivergenceTimes, NoTriesMeansFailure) {
  TSolveDivTimes s(1.0L, 2.0L, 3.0L);
  EXPECT_EQ(s.solve(0), 1);
  EXPECT_EQ(s.maxTries, 0);
  EXPECT_EQ(s.converged, 0);
  EXPECT_EQ(s.solve(-3), 1);
}

TEST(DivergenceTimes, NegativeAncestralThetaIsAFailure) {
  // The values are negative, so the unit t = -1: the solve in units of t
  // converges to theta0 1.40224..., which becomes negative and is refused.
  TSolveDivTimes s(-1.0L, -1.0L, -2.0L);
  EXPECT_EQ(s.solve(1), 1);
  EXPECT_EQ(s.converged, 0);
  EXPECT_LT(s.theta0, 0);
  // The refused estimates stay readable and solve the equations.
  const Pis p = forward(-s.theta0, s.k, -s.tau);
  EXPECT_NEAR(static_cast<double>(p.x), 1, 1e-4);
  EXPECT_NEAR(static_cast<double>(p.xy), 2, 1e-4);
}

TEST(DivergenceTimes, SharesAtTheBorderNeverSucceedWithoutNumbers) {
  // piX = 0 needs k = 0, where the Jacobian divides by zero; piY = 0 needs
  // k = 1. Further attempts draw three random factors each.
  struct Case {
    long double piX, piY, piXY;
  };
  const Case cases[] = {{0, 1, 2}, {1, 0, 2}, {0, 0, 1}, {1e-9L, 1, 2}, {0, 3, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.piX) << " " << static_cast<double>(c.piY) << " "
                                    << static_cast<double>(c.piXY));
    TSolveDivTimes s(c.piX, c.piY, c.piXY);
    const int result = s.solve(5);
    EXPECT_EQ(result == 0, s.converged == 1);
    if (result == 0) {
      EXPECT_TRUE(std::isfinite(s.theta0) && std::isfinite(s.k) && std::isfinite(s.tau));
      EXPECT_GE(s.theta0, 0);
    }
  }
  // piX = 0 with piY = 1, piXY = 2 has no solution: five attempts, twelve draws.
  long seed = -99;
  long next = 1;
  ran3(&seed);
  for (int i = 0; i < 12; ++i) ran3(&next);
  const double thirteenth = ran3(&next);
  seed = -99;
  ran3(&seed);
  TSolveDivTimes s(0.0L, 1.0L, 2.0L);
  EXPECT_EQ(s.solve(5), 1);
  EXPECT_TRUE(std::isfinite(s.theta0) && std::isfinite(s.k) && std::isfinite(s.tau));
  EXPECT_EQ(ran3(&next), thirteenth);
  // piX = piY = 0: the start (theta0 0, k 0.5, tau 1) is already a root.
  TSolveDivTimes z(0.0L, 0.0L, 1.0L);
  EXPECT_EQ(z.solve(1), 0);
  EXPECT_EQ(z.k, 0.5L);
  EXPECT_EQ(z.theta0, 0);
  EXPECT_EQ(z.tau, 1);
}

TEST(DivergenceTimes, AgreesWithAnotherSolver) {
  // scipy 1.10.1, once:
  //   scipy.optimize.root(eqs, [h, piX / (piX + piY), piXY - h], method='hybr', tol=1e-14)
  // on the three equations in the units of the pi values, h = (piX + piY) / 2.
  struct Case {
    long double piX, piY, piXY;
    double theta0, k, tau;
  };
  const Case cases[] = {
      {3.2, 5.1, 6.0, 5.270958930535432, 0.20347091783190827, 0.7290410694645679},
      {0.5, 3.0, 3.2, 3.006307001209035, 0.03256216366521183, 0.1936929987909653},
      {2.4, 1.1, 4.0, 2.7427719041873186, 0.7315736385824536, 1.2572280958126811},
      {4.0, 4.0, 3.0, 3.4657079989646498, 0.5, -0.46570799896465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.piX));
    TSolveDivTimes s(c.piX, c.piY, c.piXY);
    ASSERT_EQ(s.solve(50), 0);
    // The solve stops once the residuals in units of the largest pi are below 1e-4.
    EXPECT_NEAR(static_cast<double>(s.theta0), c.theta0, 5e-4 * c.theta0);
    EXPECT_NEAR(static_cast<double>(s.k), c.k, 5e-4);
    EXPECT_NEAR(static_cast<double>(s.tau), c.tau, 5e-4 * c.theta0);
  }
}

}  // namespace
