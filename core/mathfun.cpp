/*
 * Evaluates log-gamma, log-factorials and the chi-square tail, and finds roots by bracketing.
 * Prob_of_chi_sq halves both arguments and hands them to gser or gcf, whichever converges quickly
 * there; both scale their result by gammln narrowed to float. The two factorial caches are the
 * only state this code keeps between calls. A series or fraction that fails to converge is
 * reported, yet its last value is still handed back.
 */
#include "core/mathfun.h"

#include <cmath>
#include <ostream>

#include "core/cstring.h"
#include "core/report.h"

namespace {

constexpr int kNumericalError = 105;

void numerical_error(const char* where) { report(ERROR, my_string(where), kNumericalError); }

// Lanczos (1964) series with gamma = 5 and six terms. Both logarithms are
// taken in double precision whatever Real is.
constexpr double kLanczos[6] = {76.18009172947146,     -86.50532032941678,   24.01409824083091,
                                -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};

template <class Real>
Real ln_double(Real v) {
  return static_cast<Real>(std::log(static_cast<double>(v)));
}

template <class Real>
Real lanczos_lngamma(Real x) {
  Real y = x;
  Real tmp = x + Real(5.5);
  // tmp now holds (x + 5.5) - (x + 0.5) ln(x + 5.5), which the return negates.
  tmp -= (x + Real(0.5)) * ln_double(tmp);
  Real ser = Real(1.000000000190015);
  // y is raised before each division, so the denominators run from x + 1 to x + 6.
  for (double c : kLanczos) ser += Real(c) / ++y;
  return -tmp + ln_double(Real(2.5066282746310007) * ser / x);
}

// ln n! for 2 <= n, through the cache up to n = 100.
template <class Real>
Real cached_lnfact(int n, Real (&cache)[101], Real (*lngamma)(Real)) {
  if (n > 100) return lngamma(Real(n + 1));
  // Zero marks an empty slot. No computed entry can equal it, since ln 2! is already 0.69 and the
  // callers answer n <= 1 themselves.
  if (cache[n] == Real(0)) cache[n] = lngamma(Real(n + 1));
  return cache[n];
}

// Sign transfer: |a| with the sign of b.
float sign_of(float a, float b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Zero counts as neither sign, so zbrent accepts an end point that is itself a root.
bool same_sign(float u, float v) { return (u > 0.0 && v > 0.0) || (u < 0.0 && v < 0.0); }

constexpr int kItMax = 100;
constexpr double kGammaEps = 3.0e-7;
constexpr double kFpMin = 1.0e-30;

}  // namespace

double gammln(double x) { return lanczos_lngamma(x); }

long double gammlnl(long double x) { return lanczos_lngamma(x); }

long double velnum::logl(long double x) { return ln_double(x); }

double factln(int n) {
  static double cache[101] = {};
  if (n < 0) {
    numerical_error("factln(int n) negative factorial: setting it to zero");
    return 0.0;
  }
  if (n <= 1) return 0.0;
  return cached_lnfact(n, cache, &gammln);
}

long double factlnl(int n) {
  static long double cache[101] = {};
  if (n < 0) {
    if (_AOS_) *_AOS_ << "factlnl(int n) negative factorial: setting it to zero\n";
    return 0.0L;
  }
  if (n <= 1) return 0.0L;
  return cached_lnfact(n, cache, &gammlnl);
}

double factorial(const float& x) {
  // The 0.1 rescues a whole number stored slightly low: 2.95 gives 3, while 2.5 still gives 2.
  const int n = static_cast<int>(x + 0.1);
  double sum = 0.0;
  for (int i = 2; i <= n; ++i) sum += std::log(static_cast<double>(i));
  return sum;
}

// Incomplete gamma function by its series and its continued fraction:
// Abramowitz & Stegun, Handbook of Mathematical Functions (1964), 6.5.29 and
// 6.5.31; the fraction by the modified Lentz method (Thompson & Barnett,
// J. Comput. Phys. 64, 1986).
void gser(float* gamser, float a, float x, float* gln) {
  *gln = static_cast<float>(gammln(a));
  // Handled before the logarithm of x is taken; x = 0 is a valid argument with P = 0 and no
  // report.
  if (x <= 0.0) {
    if (x < 0.0) numerical_error("gser() x less than 0");
    *gamser = 0.0;
    return;
  }
  float ap = a;
  // Terms start at 1/a and each is the last times x / (a + n). For a = x = 1 they are 1, 1/2,
  // 1/6..., summing to 1.718; the factor exp(-1) makes P = 0.632.
  float sum = 1.0 / a;
  float del = sum;
  for (int n = 1; n <= kItMax; ++n) {
    ++ap;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kGammaEps) {
      *gamser = sum * std::exp(-x + a * std::log(static_cast<double>(x)) - (*gln));
      return;
    }
  }
  numerical_error("gser() a too large, ITMAX too small ");
  *gamser = sum * std::exp(-x + a * std::log(static_cast<double>(x)) - (*gln));
}

void gcf(float* gammcf, float a, float x, float* gln) {
  *gln = static_cast<float>(gammln(a));
  float b = x + 1.0 - a;
  // Stands in for infinity, so that an / c vanishes in the first step and c starts out as b.
  float c = 1.0 / kFpMin;
  float d = 1.0 / b;
  float h = d;
  int i = 1;
  for (; i <= kItMax; ++i) {
    const float an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    // Keeps the coming division finite when the denominator cancels to almost nothing.
    if (std::fabs(d) < kFpMin) d = kFpMin;
    c = b + an / c;
    if (std::fabs(c) < kFpMin) c = kFpMin;
    d = 1.0 / d;
    const float del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < kGammaEps) break;
  }
  // i lives outside the loop so that running out of steps differs from converging on the last one.
  if (i > kItMax) numerical_error("gcf() a too large, ITMAX too small in gcf");
  *gammcf = std::exp(-x + a * std::log(static_cast<double>(x)) - (*gln)) * h;
}

float Prob_of_chi_sq(float df, float chi2) {
  const float a = df / 2.0;
  const float x = chi2 / 2.0;
  if (x < 0.0) {
    numerical_error("Prob_of_chi_sq()  invalid arguments");
    return -1.0;
  }
  if (a <= 0.0) return -1.0;
  float gln = 0.0;
  // The series converges fast below a + 1, the fraction above it. With df = 2 and chi2 = 2, a = x
  // = 1 takes the series and gives 1 - 0.632 = 0.368.
  if (x < a + 1.0) {
    float gamser = 0.0;
    gser(&gamser, a, x, &gln);
    return 1.0 - gamser;
  }
  float gammcf = 0.0;
  gcf(&gammcf, a, x, &gln);
  return gammcf;
}

// Van Wijngaarden-Dekker-Brent root finding: Brent, Algorithms for
// Minimization without Derivatives (1973).
float zbrent(float (*func)(float), float x1, float x2, float tol) {
  constexpr double kEps = 3.0e-8;
  float a = x1;
  float b = x2;
  float w = x2;
  float d = 0.0;
  float e = 0.0;
  float fa = func(a);
  float fb = func(b);
  if (same_sign(fa, fb)) {
    numerical_error("zbrent() root must be bracketed in zbrent");
    return 0.0;
  }
  float fw = fb;
  for (int iter = 1; iter <= kItMax; ++iter) {
    // b and w must enclose the root. As fw starts equal to fb, the first pass moves w to the other
    // end.
    if (same_sign(fb, fw)) {
      w = a;
      fw = fa;
      e = d = b - a;
    }
    // Keeps b the best estimate so far, with the smaller function value.
    if (std::fabs(fw) < std::fabs(fb)) {
      a = b;
      b = w;
      w = a;
      fa = fb;
      fb = fw;
      fw = fa;
    }
    const float tol1 = 2.0 * kEps * std::fabs(b) + 0.5 * tol;
    const float xm = 0.5 * (w - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const float s = fb / fa;
      float p;
      float q;
      // Two distinct points allow only a secant step; three allow inverse quadratic interpolation.
      if (a == w) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        q = fa / fw;
        const float r = fb / fw;
        p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const float min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const float min2 = std::fabs(e * q);
      // Interpolation is accepted only if it goes less than about three quarters of the way to w
      // and less than half of e, an earlier step; otherwise the interval is bisected.
      if (2.0 * p < (min1 < min2 ? min1 : min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // Moves by at least tol1, since smaller steps would not change func meaningfully.
    if (std::fabs(d) > tol1)
      b += d;
    else
      b += sign_of(tol1, xm);
    fb = func(b);
  }
  numerical_error("zbrent() maximum number of iterations exceeded in zbrent");
  return 0.0;
}
