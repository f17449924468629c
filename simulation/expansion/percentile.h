// Percentile bootstrap: positions of the bounds in a sorted list of
// replicate values and the share of replicates at least as extreme.
// Efron (1979), Ann. Stat. 7: 1-26.
#pragma once

#include <vector>

struct PercentileBounds {
  int lo;
  int hi;
};

// The printed bounds of an interval between the quantiles qLow and qHigh of
// B sorted values: int(qLow B) and int(qHigh B), the latter moved to B - 1
// when it falls on B.
PercentileBounds percentile_bounds(int B, double qLow, double qHigh);

// The position of the stored q-percentile of B sorted values: int(q B - 1),
// truncated toward zero (so 0 for small B).
int stored_percentile_index(double q, int B);

// The number of values at least as large as `observed` (ties count).
int count_at_least(const std::vector<double>& values, double observed);
