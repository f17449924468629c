// Result sentinels of the within-sample statistics.
#pragma once

#include <limits>

// A result or p-value that was not computed (printed "N.A.").
inline constexpr double not_available = -1.0;
// An infinite theta or Fs: the largest single-precision value, held as a double.
inline constexpr double infinite_theta = 3.4028234663852886e38;
// The unbounded upper limit of the theta(k) interval.
inline constexpr double unbounded_theta_limit = 1e8;
// Fu's Fs that could not be computed (printed "N.A."): every real number,
// -1 included, is a possible Fs.
inline constexpr double fs_not_available = std::numeric_limits<double>::quiet_NaN();
