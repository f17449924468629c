/*
 * Turns quantiles into positions in a sorted list of B replicates and counts the replicates that
 * reach an observed value.
 */
#include "simulation/expansion/percentile.h"

#include <algorithm>

PercentileBounds percentile_bounds(int B, double qLow, double qHigh) {
  PercentileBounds b{static_cast<int>(qLow * B), static_cast<int>(qHigh * B)};
  // B = 0 gives hi = -1, which is no position.
  if (b.hi == B) b.hi = B - 1;
  return b;
}

int stored_percentile_index(double q, int B) { return static_cast<int>(q * B - 1.0); }

int count_at_least(const std::vector<double>& values, double observed) {
  return static_cast<int>(std::count_if(values.begin(), values.end(), [observed](double v) { return v >= observed; }));
}
