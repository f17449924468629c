/*
 * Computes the pooled allelic size range of a locus from per-sample extremes and rescales a
 * sample's index to it; 64-bit arithmetic keeps the difference of two ints from overflowing.
 */
#include "driver/garza_williamson.h"

#include <algorithm>
#include <climits>

std::optional<long long> pooled_size_range(std::span<const int> minSizes, std::span<const int> maxSizes) {
  long long low = LLONG_MAX;
  long long high = LLONG_MIN;
  for (int v : minSizes) low = std::min<long long>(low, v);
  for (int v : maxSizes) high = std::max<long long>(high, v);
  if (minSizes.empty() || maxSizes.empty() || high < low) return std::nullopt;
  return high - low;
}

double modified_garza_williamson(double gw, int range, long long pooledRange) {
  // An index of 0.5 at range 3 and pooled range 7 becomes 0.5 * 4 / 8 = 0.25.
  return gw * (static_cast<double>(range) + 1.0) / (static_cast<double>(pooledRange) + 1.0);
}
