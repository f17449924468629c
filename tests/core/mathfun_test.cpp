/*
 * Checks log-gamma, log-factorials, incomplete gamma functions, the chi-square tail and a
 * bracketing root finder against closed forms, table values and one another. Where reports matter,
 * a RecordedReports takes over the global reporter and log stream for its lifetime and puts the
 * old ones back when its block ends. Its only() demands exactly one report, so two failing calls
 * cannot share a recorder. Return values are checked beside the reports, because a failure value
 * such as 0 can also be a valid result.
 */
#include "core/mathfun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics_support.h"

namespace {

using numtest::RecordedReports;

// ln Γ(x) from Γ(1/2) = √π, Γ(n) = (n - 1)! and Γ(7/2) = 15√π / 8.
struct LnGammaCase {
  double x;
  double expected;
};
const LnGammaCase kLnGamma[] = {
    {0.5, 0.5723649429247001},  // ln √π
    {1.0, 0.0},
    {2.0, 0.0},
    {3.5, 1.2009736023470743},  // ln(15√π / 8)
    {10.0, 12.801827480081469},  // ln 362880
    {30.2, 71.93460296839497},
};

TEST(LogGamma, KnownValuesInBothPrecisions) {
  for (const auto& c : kLnGamma) {
    EXPECT_NEAR(gammln(c.x), c.expected, 1e-9) << "x = " << c.x;
    EXPECT_NEAR(static_cast<double>(gammlnl(c.x)), c.expected, 1e-9) << "x = " << c.x;
  }
}

TEST(LogGamma, ExtendedLogarithmIsTheDoubleOneWidened) {
  // The system's extended logarithm must not pick up the C library's more
  // precise one: results computed with it are pinned to double logarithms.
  for (long double x : {3.0L, 0.1L, 12345.678L})
    EXPECT_EQ(velnum::logl(x), static_cast<long double>(std::log(static_cast<double>(x))));
}

TEST(LogFactorial, ValuesAndCache) {
  EXPECT_EQ(factln(0), 0.0);
  EXPECT_EQ(factln(1), 0.0);
  EXPECT_NEAR(factln(5), std::log(120.0), 1e-9);
  EXPECT_EQ(factln(5), factln(5));
  EXPECT_NEAR(factln(20), 42.335616460753485, 1e-9);
  EXPECT_NEAR(factln(101), 368.35449607240474, 1e-8);  // beyond the cache
  // 101! = 100! * 101, so the logs differ by ln 101: about 363.739 + 4.615 = 368.354. This ties
  // the value past the cache to one computed separately.
  EXPECT_NEAR(factln(100) + std::log(101.0), factln(101), 1e-8);
  EXPECT_EQ(factlnl(1), 0.0L);
  EXPECT_NEAR(static_cast<double>(factlnl(20)), 42.335616460753485, 1e-9);
  EXPECT_NEAR(static_cast<double>(factlnl(150)), factln(150), 1e-9);
}

TEST(LogFactorial, NegativeArgument) {
  {
    RecordedReports r;
    EXPECT_EQ(factln(-1), 0.0);
    EXPECT_TRUE(r.only(ERROR, "factln(int n) negative factorial: setting it to zero", 105));
  }
  {
    RecordedReports r;
    EXPECT_EQ(factlnl(-1), 0.0L);
    EXPECT_TRUE(r.entries.empty()) << "a plain log line, no numbered report";
    EXPECT_EQ(r.log.str(), "factlnl(int n) negative factorial: setting it to zero\n");
  }
}

TEST(LogFactorial, RoundedSumOfLogs) {
  const double ln120 = std::log(2.0) + std::log(3.0) + std::log(4.0) + std::log(5.0);
  EXPECT_DOUBLE_EQ(factorial(4.95f), ln120);
  EXPECT_DOUBLE_EQ(factorial(2.95f), std::log(2.0) + std::log(3.0)) << "2.95 counts as 3";
  // An empty sum: 1.85 is not raised to 2, which would give ln 2, about 0.693.
  EXPECT_EQ(factorial(1.85f), 0.0);
  EXPECT_EQ(factorial(-3.0f), 0.0);
}

TEST(IncompleteGamma, SeriesAndContinuedFraction) {
  float g = 0.0f;
  // Starts at -1 so that the check for ln Γ(1) = 0 proves gser wrote it.
  float gln = -1.0f;
  gser(&g, 1.0f, 1.0f, &gln);  // P(1, x) = 1 - e^-x
  EXPECT_NEAR(g, 0.6321205588285577, 1e-6);
  EXPECT_NEAR(gln, 0.0, 1e-7);
  gcf(&g, 1.0f, 3.0f, &gln);  // Q(1, x) = e^-x
  EXPECT_NEAR(g, 0.049787068367863944, 1e-7);
  gcf(&g, 2.0f, 4.0f, &gln);  // Q(2, x) = e^-x (1 + x)
  EXPECT_NEAR(g, 5.0 * std::exp(-4.0), 1e-7);

  RecordedReports r;
  // A nonzero start shows that the refused call itself sets the result to 0.
  g = 0.5f;
  gser(&g, 1.0f, -1.0f, &gln);
  EXPECT_EQ(g, 0.0f);
  EXPECT_TRUE(r.only(ERROR, "gser() x less than 0", 105));
}

// Upper tail of chi-square: closed forms for even df, and table values at 5%.
struct ChiCase {
  float df;
  float chi2;
  double expected;
  // Wider for the table rows, whose chi2 is rounded to three decimals; the closed forms need only
  // allow for float precision.
  double tol;
};
// The tail is Q(a, x) with a = df / 2 and x = chi2 / 2. The series serves x < a + 1: df 2 gives a
// + 1 = 2, so chi2 1 (x = 0.5) takes the series and chi2 4 (x = 2) the continued fraction.
const ChiCase kChi[] = {
    {1, 3.841f, 0.05, 2e-4},
    {5, 11.070f, 0.05, 2e-4},
    {10, 18.307f, 0.05, 2e-4},
    {2, 1.0f, 0.6065306597126334, 1e-6},  // e^-1/2, series side
    {2, 4.0f, 0.1353352832366127, 1e-6},  // e^-2, continued-fraction side
    {4, 2.0f, 0.7357588823428847, 1e-6},  // e^-1 (1 + 1)
    {3, 0.0f, 1.0, 0.0},
};

TEST(ChiSquare, TailProbabilities) {
  RecordedReports r;
  for (const auto& c : kChi) EXPECT_NEAR(Prob_of_chi_sq(c.df, c.chi2), c.expected, c.tol) << c.df << ", " << c.chi2;
  EXPECT_EQ(Prob_of_chi_sq(0, 5), -1.0f);
  EXPECT_EQ(Prob_of_chi_sq(-2, 5), -1.0f);
  EXPECT_TRUE(r.entries.empty()) << "no degrees of freedom is refused without a report";
}

TEST(ChiSquare, InvalidAndNonConvergingArguments) {
  {
    RecordedReports r;
    EXPECT_EQ(Prob_of_chi_sq(2, -1), -1.0f);
    EXPECT_TRUE(r.only(ERROR, "Prob_of_chi_sq()  invalid arguments", 105));
  }
  {
    // a = 1e6 near x: neither expansion converges in 100 terms.
    RecordedReports r;
    // x = 1000002 lies just above a + 1 = 1000001, which selects gcf.
    const float q = Prob_of_chi_sq(2e6f, 2e6f + 4.0f);
    EXPECT_TRUE(r.only(ERROR, "gcf() a too large, ITMAX too small in gcf", 105));
    EXPECT_TRUE(std::isfinite(q));
  }
  {
    RecordedReports r;
    // x = 999995 lies below a + 1, which selects gser.
    Prob_of_chi_sq(2e6f, 2e6f - 10.0f);
    EXPECT_TRUE(r.only(ERROR, "gser() a too large, ITMAX too small ", 105));
  }
}

float sqrt2_root(float x) { return x * x - 2.0f; }
float cos_root(float x) { return std::cos(x) - x; }
// Jumps from -1 to 1 at 0.3 and is never 0, so a search can end only by narrowing its interval to
// the tolerance.
float step(float x) { return x < 0.3f ? -1.0f : 1.0f; }
float positive(float x) { return x * x + 1.0f; }

TEST(RootFinder, FindsBracketedRoots) {
  RecordedReports r;
  EXPECT_NEAR(zbrent(sqrt2_root, 0.0f, 2.0f, 1e-6f), 1.41421356, 1e-5);
  // The ends may be given in descending order.
  EXPECT_NEAR(zbrent(sqrt2_root, 2.0f, 0.0f, 1e-6f), 1.41421356, 1e-5);
  EXPECT_NEAR(zbrent(cos_root, 0.0f, 1.0f, 1e-6f), 0.7390851332, 1e-5);
  EXPECT_NEAR(zbrent(step, 0.0f, 1.0f, 1e-4f), 0.3, 1e-4) << "a sign change without a zero";
  EXPECT_TRUE(r.entries.empty());
}

TEST(RootFinder, Failures) {
  {
    RecordedReports r;
    // The function is 2 at both ends, so there is no sign change to bracket a root; only the
    // report tells this 0 from a root at 0.
    EXPECT_EQ(zbrent(positive, -1.0f, 1.0f, 1e-6f), 0.0f);
    EXPECT_TRUE(r.only(ERROR, "zbrent() root must be bracketed in zbrent", 105));
  }
  {
    // A negative tolerance can never be met: the step count runs out.
    RecordedReports r;
    EXPECT_EQ(zbrent(step, 0.0f, 1.0f, -1.0f), 0.0f);
    EXPECT_TRUE(r.only(ERROR, "zbrent() maximum number of iterations exceeded in zbrent", 105));
  }
}

}  // namespace
