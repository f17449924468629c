// Numeric special functions: log-gamma and log-factorials, the chi-square
// tail probability through the incomplete gamma function, and a bracketing
// root finder. Several work in single precision on purpose: the tests that
// use them were calibrated on those values. Bad arguments give message 105
// ("numerical error") and a fixed result.
#pragma once

// ln Γ(x) for x > 0, six-term Lanczos series (no argument check).
double gammln(double x);
// The same series in extended precision; its two logarithms are taken in double.
long double gammlnl(long double x);

// ln n!; 0 for n <= 1; reports message 105 and gives 0 for n < 0.
// Values up to n = 100 are cached for the process.
double factln(int n);
// Extended-precision ln n! with its own cache; a negative n writes a plain
// line to the log and gives 0.
long double factlnl(int n);

namespace velnum {
// The system's extended-precision logarithm: the double logarithm widened.
// Kept apart from the C library's logl, which is more precise and would
// change every value computed from it.
long double logl(long double x);
}  // namespace velnum

// ln n! for n = integer part of x + 0.1, summed term by term (no cache).
double factorial(const float& x);

// Regularised lower incomplete gamma P(a, x) by its series, and ln Γ(a).
void gser(float* gamser, float a, float x, float* gln);
// Regularised upper incomplete gamma Q(a, x) by its continued fraction, and ln Γ(a).
void gcf(float* gammcf, float a, float x, float* gln);

// Probability that a chi-square variable with df degrees of freedom exceeds
// chi2; -1 for invalid arguments.
float Prob_of_chi_sq(float df, float chi2);

// Root of func between x1 and x2 (which must bracket it) to tolerance tol;
// 0 after a report when the root is not bracketed or not found in 100 steps.
float zbrent(float (*func)(float), float x1, float x2, float tol);
