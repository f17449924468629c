// The expected mismatch distributions of the two expansion models, the
// raggedness index and the percentile rules, against hand-computed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "simulation/expansion/curve_sweep.h"
#include "simulation/expansion/percentile.h"
#include "simulation/expansion/raggedness.h"
#include "simulation/expansion/spatial_model.h"
#include "simulation/expansion/sudden_model.h"

namespace {

TEST(SuddenExpansionModel, FirstClassBoundHoldsAtEveryTau) {
  const auto bound = [](double theta0, double theta1, double y0, double margin) {
    return first_class_bound(sudden_first_class_range(theta0, theta1), y0, margin);
  };
  // θ0 = 1, θ1 = 3: class 0 runs from F_0(θ0) = 1/2 at the expansion to
  // F_0(θ1) = 1/4 long after it.
  EXPECT_DOUBLE_EQ(bound(1.0, 3.0, 0.9, 0.0), 0.4 * 0.4);
  EXPECT_DOUBLE_EQ(bound(1.0, 3.0, 0.9, 0.1), 0.3 * 0.3);
  EXPECT_DOUBLE_EQ(bound(1.0, 3.0, 0.05, 0.0), 0.2 * 0.2);
  EXPECT_EQ(bound(1.0, 3.0, 0.3, 0.0), 0.0);
  EXPECT_EQ(bound(1.0, 3.0, 0.9, 1.0), 0.0);
  // Never above the class's own misfit, a contraction too (θ0 > θ1).
  for (const double theta0 : {1e-7, 0.2, 4.0, 300.0, 99999.0})
    for (const double theta1 : {1e-7, 0.5, 6.0, 2000.0, 99999.0})
      for (const double y0 : {0.0, 0.1, 0.5, 1.0})
        for (const double tau : {1e-7, 0.01, 1.0, 7.5, 60.0, 99999.0}) {
          const double e = sudden_expansion_mismatch(0, theta0, theta1, tau);
          EXPECT_LE(bound(theta0, theta1, y0, 0.0), (e - y0) * (e - y0) * (1.0 + 1e-12) + 1e-300)
              << theta0 << " " << theta1 << " " << y0 << " " << tau;
        }
}

TEST(SuddenExpansionModel, HandValues) {
  // θ0 = 0.5, θ1 = 2, τ = 1: F_0(2) = 1/3, F_0(0.5) = 2/3, F_1(2) = F_1(0.5) = 2/9.
  const double decay = std::exp(-1.5);
  EXPECT_NEAR(sudden_expansion_mismatch(0, 0.5, 2.0, 1.0), 1.0 / 3 + decay / 3, 1e-15);
  EXPECT_NEAR(sudden_expansion_mismatch(1, 0.5, 2.0, 1.0), 2.0 / 9 + decay / 3, 1e-15);
  EXPECT_NEAR(equilibrium_mismatch(3, 1.0), 1.0 / 16, 1e-15);
  EXPECT_NEAR(tau_weight(3, 2.0), 8.0 / 6, 1e-14);
  // θ = 99999 overflows θ^k at k = 62; the share stays (θ / (θ + 1))^k / (θ + 1).
  EXPECT_NEAR(equilibrium_mismatch(100, 99999.0), std::pow(0.99999, 100) / 100000.0, 1e-15);
}

TEST(SuddenExpansionModel, TableOfClassesIsEachClassBitForBit) {
  // The table printed beside the fit: the hand values above, then every
  // class of the function itself, past the overflow of θ^k too.
  std::vector<double> row(2);
  sudden_expansion_mismatches(2, 0.5, 2.0, 1.0, row.data());
  EXPECT_NEAR(row[0], 1.0 / 3 + std::exp(-1.5) / 3, 1e-15);
  EXPECT_NEAR(row[1], 2.0 / 9 + std::exp(-1.5) / 3, 1e-15);
  std::vector<double> shares(200);
  for (const auto& p : std::vector<std::array<double, 3>>{{0.5, 2.0, 1.0}, {1e-7, 99999.0, 30.0}, {3.0, 3.0, 1e-7}}) {
    sudden_expansion_mismatches(200, p[0], p[1], p[2], shares.data());
    for (int i = 0; i < 200; ++i) EXPECT_EQ(shares[i], sudden_expansion_mismatch(i, p[0], p[1], p[2])) << i;
  }
}

TEST(SuddenExpansionModel, EqualThetasGiveTheEquilibriumAtAnyTau) {
  for (double tau : {0.3, 2.0, 7.5})
    for (int i : {0, 1, 4, 12}) EXPECT_DOUBLE_EQ(sudden_expansion_mismatch(i, 3.0, 3.0, tau), equilibrium_mismatch(i, 3.0));
}

TEST(SuddenExpansionModel, SharesSumToOne) {
  for (const auto& p : std::vector<std::array<double, 3>>{{0.5, 2.0, 1.0}, {0.1, 10.0, 6.0}, {2.0, 8.0, 4.0}}) {
    double sum = 0.0;
    for (int i = 0; i < 600; ++i) sum += sudden_expansion_mismatch(i, p[0], p[1], p[2]);
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
}

TEST(SuddenExpansionModel, EquilibriumRowBuiltAlongTheClasses) {
  // θ = 1 and θ = 3 give binary fractions, exact either way: 2^-(k+1) and 3^k / 4^(k+1).
  std::vector<double> row(8);
  equilibrium_mismatch_row(1.0, 8, row.data());
  for (int k = 0; k < 8; ++k) EXPECT_EQ(row[k], std::ldexp(1.0, -(k + 1))) << k;
  equilibrium_mismatch_row(3.0, 8, row.data());
  for (int k = 0; k < 8; ++k) EXPECT_EQ(row[k], std::pow(3.0, k) / std::pow(4.0, k + 1)) << k;
  // Past the overflow of θ^k (k = 62 at θ = 99999) the row goes on; class k
  // carries about k roundings of the ratio, well inside 1e-13 relative.
  std::vector<double> far(120);
  equilibrium_mismatch_row(99999.0, 120, far.data());
  for (int k : {0, 1, 61, 62, 100, 119})
    EXPECT_NEAR(far[k], std::pow(0.99999, k) / 100000.0, 1e-13 * far[k]) << k;
  // Tiny θ: the far classes underflow towards 0 and stay finite.
  equilibrium_mismatch_row(1e-7, 120, far.data());
  EXPECT_EQ(far[119], 0.0);
  EXPECT_NEAR(far[1], 1e-7 / (1 + 1e-7) / (1 + 1e-7), 1e-22);
}

TEST(SuddenExpansionModel, CurveAgreesWithTheFormulaInExactArithmetic) {
  // Reference shares in 60-digit decimal arithmetic of the same doubles:
  //   python3: Decimal(x) of each parameter, getcontext().prec = 60,
  //   F_i = θ^i / (θ+1)^(i+1), weights τ^j / j!, exp() of Decimal.
  struct Case {
    std::array<double, 3> p;
    std::array<std::pair<int, double>, 6> shares;
  };
  const Case cases[] = {
      {{0.5, 2.0, 1.0},
       {{{0, 0.40771005338280997},
         {1, 0.2965989422716988},
         {5, 0.011459233577874003},
         {20, 8.568905816702521e-10},
         {30, 1.4511517242934043e-14},
         {39, 7.372614562279146e-19}}}},
      {{0.01, 80.0, 9.5},
       {{{0, 0.012410670915761233},
         {1, 0.012810527419531825},
         {5, 0.0532988503146368},
         {20, 0.000999986667841497},
         {30, 5.526449029730793e-08},
         {39, 4.566369413554268e-13}}}},
  };
  SuddenExpansionCurve curve;
  std::vector<double> out(40);
  for (const Case& c : cases) {
    curve.evaluate(c.p[0], c.p[1], c.p[2], 40, out.data());
    // Shares are at most 1: the powers and weights built along the classes
    // agree with the exact values to rounding in absolute terms, as does the
    // class-by-class formula (the far tail is a difference of nearly equal
    // terms, where relative agreement means nothing).
    for (const auto& [i, exact] : c.shares) {
      EXPECT_NEAR(out[i], exact, 1e-14) << i;
      EXPECT_NEAR(sudden_expansion_mismatch(i, c.p[0], c.p[1], c.p[2]), exact, 1e-12) << i;
    }
  }
}

TEST(SuddenExpansionModel, DerivativesAgreeWithThoseOfTheFormula) {
  // First and second derivatives of the share of class i in θ0, θ1 and τ,
  // from mpmath 1.2.1 (mp.dps = 50) differentiating the class-by-class
  // formula: mp.diff(lambda a, b, c: e(i, a, b, c), (θ0, θ1, τ), orders),
  // the second ones in the order θ0θ0, θ0θ1, θ0τ, θ1θ1, θ1τ, ττ.
  struct Case {
    std::array<double, 3> p;
    int i;
    std::array<double, 3> first;
    std::array<double, 6> second;
  };
  const Case cases[] = {
      {{0.5, 2.0, 1.0}, 0, {-0.099168960065968813, -0.067724691082249755, -0.11156508007421491},
       {0.13222528008795842, -0.024792240016492203, 0.14875344009895322, 0.055996399062048509, -0.046485450030922881,
        0.16734762011132237}},
      {{0.5, 2.0, 1.0}, 5, {0.027485717944209875, 0.0027587565462199965, 0.014106325453828203},
       {0.016813831912419404, 0.0068714294860524687, 0.0036117090394396049, -0.0020867427177064148,
        0.0058776356057617511, 0.010002980173320813}},
      {{0.5, 2.0, 1.0}, 20, {1.8851592796938573e-8, 2.142226454163632e-10, 1.2853358723642935e-9},
       {3.6789168973366157e-7, 4.7128981992346432e-9, 2.4849826869103076e-8, -1.6066698406254332e-10,
        5.3555661348512228e-10, 1.9280038059326031e-9}},
      {{0.01, 80.0, 9.5}, 1, {-0.0005551581316569284, -0.00014763005867764743, -0.00055998809651473988},
       {0.00097156904890685026, -8.2406285167825309e-7, 0.0004969366887240813, 3.6001209084172082e-6,
        -8.3210742155121969e-7, 0.00050118364551292663}},
      {{0.01, 80.0, 9.5}, 5, {-0.02015814714882911, -6.0608185406283634e-5, -0.020227902087426802},
       {0.014442098230004562, -2.992224967404321e-5, 0.0074803510852706572, 1.3911729981892457e-6,
        -3.0057402209291797e-5, 0.0074874742744672475}},
      {{0.01, 80.0, 9.5}, 20, {0.0011023220789032757, 1.363014100212604e-6, 0.0010922608482246762},
       {0.0019980248784468937, 1.6362593358720498e-6, 0.00097868907439991299, -3.2205881559959047e-8,
        1.6230315675177216e-6, 0.00097216710654895657}},
  };
  SuddenExpansionCurve curve;
  std::vector<double> out(21), plain(21), rows(9 * 21);
  double* const first[3] = {rows.data(), rows.data() + 21, rows.data() + 42};
  double* const second[6] = {rows.data() + 63,  rows.data() + 84,  rows.data() + 105,
                             rows.data() + 126, rows.data() + 147, rows.data() + 168};
  for (const Case& c : cases) {
    curve.evaluate(c.p[0], c.p[1], c.p[2], 21, out.data(), first, second);
    curve.evaluate(c.p[0], c.p[1], c.p[2], 21, plain.data());
    EXPECT_EQ(out, plain);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(first[d][c.i], c.first[d], 1e-13 + 1e-11 * std::fabs(c.first[d])) << c.i;
    for (int d = 0; d < 6; ++d)
      EXPECT_NEAR(second[d][c.i], c.second[d], 1e-13 + 1e-11 * std::fabs(c.second[d])) << c.i << " " << d;
  }
}

// The residuals e - y into r and their sum of squares, class after class.
double residual_squares(const std::vector<double>& e, const std::vector<double>& y, std::vector<double>& r) {
  r.resize(y.size());
  double s = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    r[i] = e[i] - y[i];
    s += r[i] * r[i];
  }
  return s;
}

TEST(SuddenExpansionModel, BoundedSumIsTheSumOfSquaresOrStaysAtItsBound) {
  // Points where the weights start at class 0, where the first ones
  // underflow (τ (θ1 + 1) / θ1 beyond 708) and where all of them do, each
  // with and without class 0 at equilibrium: below the bound the sum and
  // residuals are those of evaluate() bit for bit, and a bound at or below
  // the sum is never passed below.
  const std::vector<double> y = {0.2, 0.3, 0.25, 0.1, 0.05, 0.04, 0.03, 0.02, 0.01};
  const int count = static_cast<int>(y.size());
  SuddenExpansionCurve curve;
  std::vector<double> e(y.size()), r(y.size());
  for (const auto& [t0, t1, tau] :
       {std::array{0.5, 2.0, 1.0}, std::array{1e-7, 1e4, 720.0}, std::array{0.3, 4.0, 99999.0}}) {
    for (const bool equilibriumFirst : {false, true}) {
      curve.evaluate(t0, t1, tau, count, e.data());
      if (equilibriumFirst) e[0] = equilibrium_mismatch(0, t0);
      std::vector<double> expected;
      const double full = residual_squares(e, y, expected);
      const double unbounded = std::numeric_limits<double>::infinity();
      EXPECT_EQ(curve.bounded_sum(t0, t1, tau, count, equilibriumFirst, y.data(), unbounded, r.data()), full);
      EXPECT_EQ(r, expected);
      EXPECT_EQ(curve.bounded_sum(t0, t1, tau, count, equilibriumFirst, y.data(), std::nextafter(full, 1.0), r.data()),
                full);
      for (const double bound : {full, 0.5 * full, 1e-300})
        EXPECT_GE(curve.bounded_sum(t0, t1, tau, count, equilibriumFirst, y.data(), bound, r.data()), bound)
            << t0 << " " << t1 << " " << tau << " " << bound;
    }
  }
}

TEST(SuddenExpansionModel, BoundedSumsSideBySideEqualOneAtATime) {
  // Points of every kind (weights from class 0, first ones underflowing,
  // all underflowing, θ1 at the cap, class 0 at equilibrium or not) in
  // runs of 1, 6 and 11, so that the last four lanes are partly empty: each
  // sum below the bound equals bounded_sum()'s bit for bit, each other one
  // stays at or above the bound.
  const std::vector<double> y = {0.2, 0.3, 0.25, 0.1, 0.05, 0.04, 0.03, 0.02, 0.01, 0.0, 0.0};
  std::vector<SuddenExpansionCurve::Point> kinds;
  for (const auto& [t0, t1, tau] : {std::array{0.5, 2.0, 1.0}, std::array{1e-7, 1e4, 720.0},
                                    std::array{0.3, 4.0, 99999.0}, std::array{2.0, 99999.0, 0.4},
                                    std::array{1.0, 1.5, 3.0}, std::array{0.01, 30.0, 0.05}})
    for (const bool equilibriumFirst : {false, true}) kinds.push_back({t0, t1, tau, equilibriumFirst});
  SuddenExpansionCurve one, many;
  std::vector<double> r(y.size()), sums(kinds.size());
  for (const int count : {1, 4, 7, 11}) {
    for (const double bound : {std::numeric_limits<double>::infinity(), 0.02, 0.0}) {
      for (std::size_t first = 0; first < kinds.size(); first += 3) {
        for (int points = 1; points <= 11 && first + points <= kinds.size(); points += 5) {
          many.bounded_sums(points, kinds.data() + first, count, y.data(), bound, sums.data());
          for (int k = 0; k < points; ++k) {
            const SuddenExpansionCurve::Point& p = kinds[first + k];
            const double alone = one.bounded_sum(p.theta0, p.theta1, p.tau, count, p.equilibriumFirst, y.data(),
                                                 std::numeric_limits<double>::infinity(), r.data());
            if (alone < bound)
              EXPECT_EQ(sums[k], alone) << count << " " << bound << " " << first + k;
            else
              EXPECT_GE(sums[k], bound) << count << " " << bound << " " << first + k;
          }
        }
      }
    }
  }
}

TEST(SpatialExpansionModel, HandValues) {
  // θ0 = θ1 = 1, M = 1, τ = 1: A = 3, Q = e^-1 (1 + e^-2) / 4, E = e^-3, θ0 / (1 + θ0) = 1/2.
  const SpatialPoint p{1.0, 1.0, 1.0, 1.0};
  const double Q = std::exp(-1.0) * (1.0 + std::exp(-2.0)) / 4.0;
  const double E = std::exp(-3.0);
  EXPECT_NEAR(spatial_expansion_mismatch(0, p), 1.0 / 3 + Q - E / 3, 1e-15);
  // Class 1: θ1 / A² = 1/9, first sum 1 + 1/2, second sum 1/3 + 1.
  EXPECT_NEAR(spatial_expansion_mismatch(1, p), 1.0 / 9 + 1.5 * Q - E / 3 * (4.0 / 3), 1e-15);
}

TEST(SpatialExpansionModel, SharesSumToOne) {
  for (const SpatialPoint& p : {SpatialPoint{1.0, 1.0, 1.0, 1.0}, SpatialPoint{0.5, 3.0, 4.0, 6.0},
                                SpatialPoint{2.0, 2.0, 0.2, 3.0}}) {
    double sum = 0.0;
    for (int i = 0; i < 400; ++i) sum += spatial_expansion_mismatch(i, p);
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
}

TEST(SpatialExpansionModel, LateTermKeptWhereEAloneIsSmall) {
  // One deme size (θ0 = θ1 = 1000, M = 1, A = 1002) on both sides of
  // A τ / θ1 = 300 (τ 299.4: 299.9988; τ 299.6: 300.1992). E = e^-300 is
  // small, but E / A times Σ τ^k / k! is of order 1e-4 at class 300: left
  // out, the curve jumps there. The formula term by term in 40-digit
  // arithmetic (mpmath 1.2.1, mp.dps = 40):
  struct Share {
    double tau;
    int i;
    double exact;
  };
  SpatialExpansionCurve curve;
  std::vector<double> out(421);
  for (const Share& c : {Share{299.4, 0, 0.00099800399201596806}, Share{299.4, 300, 0.00066963034097872913},
                         Share{299.4, 420, 0.00068617437463130267}, Share{299.6, 0, 0.00099800399201596806},
                         Share{299.6, 300, 0.0006686165129607058}, Share{299.6, 420, 0.0006862142912382059}}) {
    const SpatialPoint p{1000.0, 1000.0, 1.0, c.tau};
    // The class-by-class formula takes its log factorials from factln.
    EXPECT_NEAR(spatial_expansion_mismatch(c.i, p), c.exact, 1e-10 * c.exact) << c.tau << " " << c.i;
    curve.evaluate(p, 421, out.data());
    EXPECT_NEAR(out[c.i], c.exact, 1e-12 * c.exact) << c.tau << " " << c.i;
  }
}

TEST(SpatialExpansionModel, CurveEqualsTheClassByClassFormula) {
  SpatialExpansionCurve curve;
  std::vector<double> out(500);
  {
    // Sums built along the classes, against the formula in 40-digit
    // arithmetic (mpmath, as below; A τ / θ1 = 13):
    // class 0 0.15681876218061865, 1 0.075258663942990505,
    // 9 0.043734345192173916, 10 0.026007336496797717, 29 3.7289279225636851e-9.
    // The class-by-class formula, its log factorials good to about 1e-10 of
    // themselves, agrees within 1e-13.
    const SpatialPoint p{0.7, 2.5, 3.0, 5.0};
    curve.evaluate(p, 30, out.data());
    for (const auto& [i, exact] : {std::pair{0, 0.15681876218061865}, std::pair{1, 0.075258663942990505},
                                   std::pair{9, 0.043734345192173916}, std::pair{10, 0.026007336496797717},
                                   std::pair{29, 3.7289279225636851e-9}})
      EXPECT_NEAR(out[i], exact, 1e-16) << i;
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(out[i], spatial_expansion_mismatch(i, p), 1e-13) << i;
    // An old expansion: e^-τ underflows a double, τ^j / j! overflows it
    // (760^499 / 499! is about e^705), their products do neither. The far
    // classes against the formula in 40-digit arithmetic (mpmath, mp.dps =
    // 40, the sums of the formula term by term; E / A times its sum is below
    // 1e-800 here):
    //   class 0: 0.15384615384615385, 300: 2.6065229002689594e-81,
    //   450: 6.7499334457064286e-35, 497: 3.0844584884720196e-25.
    const SpatialPoint old{0.7, 2.5, 3.0, 760.0};
    curve.evaluate(old, 500, out.data());
    for (const auto& [i, exact] : {std::pair{0, 0.15384615384615385}, std::pair{300, 2.6065229002689594e-81},
                                   std::pair{450, 6.7499334457064286e-35}, std::pair{497, 3.0844584884720196e-25}})
      EXPECT_NEAR(out[i], exact, 1e-12 * exact) << i;
    for (int i = 0; i < 500; i += 7) EXPECT_NEAR(out[i], spatial_expansion_mismatch(i, old), 1e-13) << i;
  }
}

TEST(SpatialExpansionModel, BoundedSumIsTheSumOfSquaresOrStaysAtItsBound) {
  // Points where the weights start at class 0, where the first ones
  // underflow (τ beyond 708), where all of them do, and where the late
  // term is dropped beside M: below the bound the sum and residuals are
  // those of evaluate() bit for bit, and a bound at or below the sum is
  // never passed below.
  const std::vector<double> y = {0.2, 0.3, 0.25, 0.1, 0.05, 0.04, 0.03, 0.02, 0.01};
  const int count = static_cast<int>(y.size());
  SpatialExpansionCurve curve;
  std::vector<double> e(y.size()), r(y.size());
  for (const SpatialPoint& p : {SpatialPoint{0.5, 2.0, 3.0, 1.0}, SpatialPoint{1e-7, 1e4, 1e-7, 720.0},
                                SpatialPoint{0.3, 4.0, 0.5, 99999.0}, SpatialPoint{2.0, 0.01, 40.0, 0.2}}) {
    curve.evaluate(p, count, e.data());
    std::vector<double> expected;
    const double full = residual_squares(e, y, expected);
    const double unbounded = std::numeric_limits<double>::infinity();
    EXPECT_EQ(curve.bounded_sum(p, count, y.data(), unbounded, r.data()), full) << p.tau;
    EXPECT_EQ(r, expected) << p.tau;
    EXPECT_EQ(curve.bounded_sum(p, count, y.data(), std::nextafter(full, 1.0), r.data()), full) << p.tau;
    for (const double bound : {full, 0.5 * full, 1e-300})
      EXPECT_GE(curve.bounded_sum(p, count, y.data(), bound, r.data()), bound) << p.tau << " " << bound;
  }
}

// The sums of the sudden curve of θ0 and θ1 along the τ of the sweep.
void sudden_sums(CurveSweep& sweep, const std::vector<double>& taus, double t0, double t1, std::vector<double>& sums) {
  // Read as whole lanes, those past the last τ 0.
  std::vector<double> alpha(static_cast<std::size_t>(sweep.lanes())), beta(alpha.size());
  sweep.set_fixed_ratio(t0 / (t0 + 1.0));
  for (std::size_t k = 0; k < taus.size(); ++k) {
    const double scale = std::exp(-taus[k] / t1);
    alpha[k] = scale / (t0 + 1.0);
    beta[k] = scale / (t1 + 1.0);
  }
  sweep.sums(1.0 / (t1 + 1.0), t1 / (t1 + 1.0), alpha.data(), beta.data(), sums.data());
}

TEST(CurveSweep, SumsAlongTauEqualThoseOfEachPoint) {
  // Both curves through the shared weights, at τ from below the first
  // class to beyond the last (where the weights underflow in part), against
  // the point-by-point curves; one sweep set again on the same axis with
  // other shares (the weights it keeps) and with more classes; on axes of
  // 5, 19 and 27 τ, which between them take every size of block.
  const auto axis = [](int count) {
    std::vector<double> taus{1e-7};
    for (int k = 1; k < count; ++k) taus.push_back(0.25 * k * k);
    return taus;
  };
  for (const std::vector<double>& taus : {std::vector<double>{1e-7, 0.4, 3.0, 25.0, 900.0}, axis(19), axis(27)}) {
    CurveSweep sweep;
    for (const std::vector<double>& observed :
         {std::vector<double>{0.05, 0.2, 0.3, 0.25, 0.1, 0.05, 0.03, 0.02},
          std::vector<double>{0.4, 0.1, 0.1, 0.05, 0.1, 0.15, 0.05, 0.05},
          std::vector<double>{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.05, 0.05}}) {
      const int count = static_cast<int>(observed.size());
      sweep.set_taus(taus, observed.data(), count);
      const auto sum_of = [&](const std::vector<double>& e) {
        double s = 0.0;
        for (int i = 0; i < count; ++i) s += (e[i] - observed[i]) * (e[i] - observed[i]);
        return s;
      };
      std::vector<double> e(observed.size()), alpha(static_cast<std::size_t>(sweep.lanes())), beta(alpha.size()),
          sums(taus.size());
      SuddenExpansionCurve sudden;
      SpatialExpansionCurve spatial;
      for (const auto& [t0, t1, m] :
           {std::array{0.3, 4.0, 0.01}, std::array{6.0, 6.0, 20.0}, std::array{1e-7, 50.0, 1e-7}}) {
        sudden_sums(sweep, taus, t0, t1, sums);
        for (std::size_t k = 0; k < taus.size(); ++k) {
          sudden.evaluate(t0, t1, taus[k], count, e.data());
          EXPECT_NEAR(sums[k], sum_of(e), 1e-14) << t0 << " " << t1 << " " << taus[k] << " " << count;
        }
        const double a = t1 + m + 1.0;
        for (std::size_t k = 0; k < taus.size(); ++k) {
          const double late = (1.0 + m) * taus[k] / t1;
          alpha[k] = (m + std::exp(-late)) / ((1.0 + m) * (1.0 + t0));
          beta[k] = std::exp(-late) / a;
        }
        sweep.sums(1.0 / a, t1 / a, alpha.data(), beta.data(), sums.data());
        for (std::size_t k = 0; k < taus.size(); ++k) {
          spatial.evaluate({t0, t1, m, taus[k]}, count, e.data());
          EXPECT_NEAR(sums[k], sum_of(e), 1e-14) << t0 << " " << t1 << " " << m << " " << taus[k] << " " << count;
        }
      }
    }
  }
}

TEST(CurveSweep, SumsThatAreNotFiniteAreInfinity) {
  // α so large that the squares overflow, α not a number, and α of a
  // finite sum, in turn along 21 τ: whole blocks and one past the last τ.
  std::vector<double> taus, alpha, beta(21, 0.0), sums(21);
  for (int k = 0; k < 21; ++k) {
    taus.push_back(0.5 * (k + 1));
    alpha.push_back(k % 3 == 0 ? 1e300 : k % 3 == 1 ? std::numeric_limits<double>::quiet_NaN() : 0.1);
  }
  const std::vector<double> observed{0.2, 0.3, 0.5};
  CurveSweep sweep;
  sweep.set_taus(taus, observed.data(), 3);
  sweep.set_fixed_ratio(0.5);
  alpha.resize(static_cast<std::size_t>(sweep.lanes()), 0.0);
  beta.resize(alpha.size(), 0.0);
  sweep.sums(0.5, 0.5, alpha.data(), beta.data(), sums.data());
  for (int k = 0; k < 21; ++k) {
    if (k % 3 == 2) {
      EXPECT_TRUE(std::isfinite(sums[k])) << k;
    } else {
      EXPECT_EQ(sums[k], std::numeric_limits<double>::infinity()) << k;
    }
  }
}

// The distance of two doubles of one sign in units in the last place.
std::int64_t ulps_between(double a, double b) {
  std::int64_t i = 0, j = 0;
  std::memcpy(&i, &a, sizeof a);
  std::memcpy(&j, &b, sizeof b);
  return i > j ? i - j : j - i;
}

TEST(CurveSweep, ExponentialsAlongTauWithinAnUlpOrTwo) {
  // e^(τ rate) against the library's exponential: around 0, across the
  // reduction's half-steps of ln 2, into the subnormal range, at the last
  // results that round to the smallest subnormal or to 0, and 0 from -746
  // on; 17 τ, so that a τ is left after the blocks of four, and 3, fewer
  // than a block; four times each (exact) into a second row.
  const std::vector<double> all{0.0,   1e-300, 0.051,  0.34657359027997264, 0.5,   1.0,   10.0,    100.5,  700.0,
                                708.39, 709.5, 744.44, 745.13,              745.2, 746.0, 746.01, 1000.0};
  const std::vector<double> observed{0.5, 0.5};
  for (const std::vector<double>& taus : {all, std::vector<double>(all.begin() + 9, all.begin() + 12)}) {
    CurveSweep sweep;
    sweep.set_taus(taus, observed.data(), 2);
    std::vector<double> out(taus.size()), scaled(taus.size());
    for (const double rate : {-1.0, 0.95, -0.37}) {
      sweep.exps(rate, 1.0, out.data(), 4.0, scaled.data());
      for (std::size_t k = 0; k < taus.size(); ++k) {
        const double v = taus[k] * rate;
        if (v <= -746.0) {
          EXPECT_EQ(out[k], 0.0) << v;
        } else {
          EXPECT_LE(ulps_between(out[k], std::exp(v)), 2) << v << " " << out[k] << " " << std::exp(v);
        }
        EXPECT_EQ(scaled[k], 4.0 * out[k]) << v;
      }
    }
  }
}

TEST(CurveSweep, SumsBeyondTheReachStayBeyondIt) {
  // Sudden curves far from and near a distribution of twelve classes, in a
  // reach of 2: a sum within twice the lowest given before it is whole, one
  // beyond may stop early but stays beyond; set_reach forgets the lowest.
  const std::vector<double> taus{1e-7, 0.5, 2.0, 4.0, 6.0, 9.0, 30.0};
  const std::vector<double> observed{0.01, 0.03, 0.07, 0.12, 0.16, 0.17, 0.15, 0.11, 0.08, 0.05, 0.03, 0.02};
  const int count = static_cast<int>(observed.size());
  CurveSweep sweep;
  sweep.set_taus(taus, observed.data(), count);
  std::vector<double> e(observed.size()), sums(taus.size());
  SuddenExpansionCurve sudden;
  for (int pass = 0; pass < 2; ++pass) {
    sweep.set_reach(2.0);
    double lowest = std::numeric_limits<double>::infinity();
    int stopped = 0;
    for (const auto& [t0, t1] : {std::array{0.5, 6.0}, std::array{40.0, 900.0}, std::array{1e-7, 0.05},
                                 std::array{1.0, 10.0}, std::array{3.0, 3.0}}) {
      sudden_sums(sweep, taus, t0, t1, sums);
      double lowestHere = lowest;
      for (std::size_t k = 0; k < taus.size(); ++k) {
        sudden.evaluate(t0, t1, taus[k], count, e.data());
        double whole = 0.0;
        for (int i = 0; i < count; ++i) whole += (e[i] - observed[i]) * (e[i] - observed[i]);
        if (whole <= 2.0 * lowest) {
          EXPECT_NEAR(sums[k], whole, 1e-14) << t0 << " " << t1 << " " << taus[k];
        } else {
          EXPECT_GT(sums[k], 2.0 * lowest) << t0 << " " << t1 << " " << taus[k];
          EXPECT_LE(sums[k], whole * (1.0 + 1e-14)) << t0 << " " << t1 << " " << taus[k];
          stopped += sums[k] < whole * (1.0 - 1e-9);
        }
        lowestHere = std::min(lowestHere, whole);
      }
      lowest = lowestHere;
    }
    EXPECT_GT(stopped, 0);  // the far curves stop early
  }
}

TEST(Raggedness, HandValues) {
  // Observed shares 0.5, 0.3, 0.2 of classes 0..2 and 0 after: 0.04 + 0.01 + 0.04.
  const double y[] = {0.0, 0.5, 0.3, 0.2, 0.0};
  EXPECT_NEAR(raggedness_index(y, 4), 0.09, 1e-15);
  // A window holding 0.5 of the pairs: (0 + 0.01 + 0.01) / 0.25.
  const double w[] = {0.0, 0.2, 0.2, 0.1};
  EXPECT_NEAR(raggedness_index(w, 3), 0.08, 1e-15);
  // No pair in the window: the numerator alone.
  const double z[] = {0.0, 0.0, 0.0};
  EXPECT_EQ(raggedness_index(z, 2), 0.0);
  const double x[] = {0.0, 0.0, 1.0, 2.0, 3.0};
  EXPECT_NEAR(mismatch_mean(x, y, 4), 0.3 + 0.4, 1e-15);
  EXPECT_EQ(mismatch_mean(x, y, 1), 0.0);
}

TEST(Percentiles, BoundsAndStoredIndexes) {
  struct Case {
    int B;
    double low, high;
    int lo, hi;
  };
  for (const Case& c : {Case{100, 0.005, 0.995, 0, 99}, Case{100, 0.025, 0.975, 2, 97}, Case{100, 0.05, 0.95, 5, 95},
                        Case{1, 0.005, 0.995, 0, 0}, Case{1, 0.05, 0.95, 0, 0}, Case{20, 0.025, 0.975, 0, 19}}) {
    const PercentileBounds b = percentile_bounds(c.B, c.low, c.high);
    EXPECT_EQ(b.lo, c.lo) << c.B << " " << c.low;
    EXPECT_EQ(b.hi, c.hi) << c.B << " " << c.high;
  }
  EXPECT_EQ(stored_percentile_index(0.025, 100), 1);
  EXPECT_EQ(stored_percentile_index(0.05, 100), 4);
  EXPECT_EQ(stored_percentile_index(0.95, 100), 94);
  EXPECT_EQ(stored_percentile_index(0.975, 100), 96);
  for (double q : {0.025, 0.05, 0.95, 0.975}) EXPECT_EQ(stored_percentile_index(q, 1), 0);
}

TEST(Percentiles, TiesCountAsAtLeastAsLarge) {
  EXPECT_EQ(count_at_least({0.1, 0.2, 0.2, 0.3}, 0.2), 3);
  EXPECT_EQ(count_at_least({0.1}, 0.2), 0);
  EXPECT_EQ(count_at_least({}, 0.0), 0);
}

}  // namespace
