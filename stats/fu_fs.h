// Fu's Fs: the log odds of observing at least k alleles in a sample given
// theta estimated from the mean number of pairwise differences.
#pragma once

#include "stats/ewens.h"

namespace ewens {

// Fs from S' = P(K >= k): ln(S'/(1 - S')) with result 1 for 0 < S' < 1;
// -infinite_theta for S' = 0 and infinite_theta for S' = 1 with result 0; any other
// S' leaves Fs unchanged, result 0 and *negative set.
int fu_fs_from_probability(long double sPrime, double& fs, bool* negative = nullptr);

// Fu's Fs for k alleles in n gene copies given theta. theta <= 0 gives
// infinite_theta (WARNING 187), a sample or table too large leaves Fs unchanged
// (WARNING 179), theta above the limit gives infinite_theta; the warnings are
// written only when `report` is set. Returns 1 when Fs was computed.
int fu_fs(double theta, int k, double n, double& fs, bool report, BnumMat& b, int& bExist);

}  // namespace ewens
