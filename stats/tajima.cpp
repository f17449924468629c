/*
 * Divides the gap between pi and S / a1 by its estimated standard deviation to give D. Both D
 * functions rebuild the constants from n on each call and share one variance formula; the density
 * takes its shapes and bounds from the caller.
 */
#include "stats/tajima.h"

#include <cmath>

#include "stats/theta.h"

// Tajima, Genetics 123 (1989).

TajimaConstants tajima_constants(int n) {
  TajimaConstants c;
  const HarmonicSums h = harmonic_sums(n);
  c.a1 = h.a1;
  c.a2 = h.a2;
  // At n = 1 both m - 1 and a1 would be zero divisors. At n = 2, e1 and e2 come out as 0, so D is
  // unavailable there.
  if (n < 2) return c;
  const double m = n;
  c.b1 = (m + 1) / (3 * (m - 1));
  c.b2 = 2 * (m * m + m + 3) / (9 * m * (m - 1));
  c.c1 = c.b1 - 1 / c.a1;
  c.c2 = c.b2 - (m + 2) / (c.a1 * m) + c.a2 / (c.a1 * c.a1);
  c.e1 = c.c1 / c.a1;
  c.e2 = c.c2 / (c.a1 * c.a1 + c.a2);
  return c;
}

namespace {

double variance_of_difference(const TajimaConstants& c, double S) { return c.e1 * S + c.e2 * S * (S - 1); }

}  // namespace

TajimaD tajima_d(int n, double pi, double S) {
  TajimaD r;
  const TajimaConstants c = tajima_constants(n);
  if (S <= 0 || n < 2) {
    r.available = false;
    return r;
  }
  const double diff = pi - S / c.a1;
  if (std::fabs(diff) < 1e-15) {
    r.available = c.e2 > 0;
    return r;
  }
  const double V = variance_of_difference(c, S);
  if (V <= 0) {
    r.available = false;
    return r;
  }
  r.D = diff / std::sqrt(V);
  // e1 * S can keep V positive although e2 is not, so e2 needs its own test.
  if (c.e2 <= 0) {
    r.D = 0.0;
    r.available = false;
  }
  return r;
}

TajimaD fast_tajima_d(int n, double pi, double S) {
  TajimaD r;
  const TajimaConstants c = tajima_constants(n);
  const double V = variance_of_difference(c, S);
  if (S <= 0 || n < 2 || V <= 0) {
    r.available = false;
    return r;
  }
  r.D = (pi - S / c.a1) / std::sqrt(V);
  return r;
}

double Tajima_D_density(double alpha, double beta, double lower, double upper, double D) {
  // At either end, a shape below 1 would raise 0 to a negative power.
  if (std::fabs(upper - D) < 1e-15 || std::fabs(D - lower) < 1e-15 || std::fabs(upper - lower) < 1e-15) return 0.0;
  double f = std::pow(upper - D, alpha - 1) * std::pow(D - lower, beta - 1) / std::pow(upper - lower, alpha + beta - 1);
  // tgamma has a pole at 0, so a zero shape skips this factor.
  if (alpha != 0 && beta != 0) f *= std::tgamma(alpha + beta) / (std::tgamma(alpha) * std::tgamma(beta));
  return f;
}
