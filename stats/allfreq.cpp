/*
 * Binomial sampling deviation of a frequency, 0 when p(1 - p) isn't positive.
 */
#include "stats/allfreq.h"

#include <cmath>

double frequency_sd(double p, double n) {
  const double d = n - 1.0 > 1.0 ? std::sqrt(n - 1.0) : 1.0;
  const double v = p * (1.0 - p);
  return (v > 0.0 ? std::sqrt(v) : 0.0) / d;
}
