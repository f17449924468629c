/*
 * Converts heterozygosity to theta in closed form; the negated range test also turns NaN into
 * none.
 */
#include "driver/thetah.h"

std::optional<double> theta_h_infinite_alleles(double h) {
  if (!(h >= 0.0 && h < 1.0)) return std::nullopt;
  return 1.0 / (1.0 - h) - 1.0;
}

std::optional<double> theta_h_stepwise(double h) {
  if (!(h >= 0.0 && h < 1.0)) return std::nullopt;
  const double r = 1.0 / (1.0 - h);
  return (r * r - 1.0) / 2.0;
}
