// Fu's Fs: the log odds of observing at least k alleles in a sample given
// theta estimated from the mean number of pairwise differences.
#pragma once

#include "stats/ewens.h"
#include "stats/theta.h"

namespace ewens {

// Fs = ln(S'/(1 - S')) from the two tails ln S' = ln P(K >= k) and
// ln(1 - S') = ln P(K < k), with result 1 when both are finite;
// -infinite_theta for S' = 0 and infinite_theta for S' = 1 with result 0;
// anything else leaves Fs unchanged, result 0 and *negative set.
int fu_fs_from_log_tails(const EwensLogTails& tails, double& fs, bool* negative = nullptr);

// Fu's Fs for k alleles in n gene copies given theta, from the row of
// log Stirling numbers that `b` keeps for n. theta <= 0 gives
// infinite_theta (WARNING 187); n >= 5000 or k > 999 leaves Fs unchanged
// (WARNING 179); theta above the limit gives infinite_theta (WARNING 105),
// more alleles than gene copies -infinite_theta (WARNING 179). The warnings
// are written only when `report` is set. Returns 1 when Fs was computed.
int fu_fs(double theta, int k, double n, double& fs, bool report, BnumMat& b);

}  // namespace ewens
