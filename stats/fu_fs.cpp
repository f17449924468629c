/*
 * Computes Fu's Fs as the log odds between two tails of the allele-number distribution. fu_fs
 * screens its input and gets the tails from the log Stirling row, then fu_fs_from_log_tails turns
 * them into a value or a signed limit.
 */
#include "stats/fu_fs.h"

#include <cmath>

#include "core/report.h"

// Fu, Genetics 147 (1997): neutrality against population growth from the
// probability of at least as many alleles as observed.

namespace ewens {

namespace {

constexpr const char* kWhere = "PopulDNA::Fu_Fs()";

void warn(bool report_it, int msgNo) {
  if (report_it) report(WARNING, my_string(kWhere), msgNo);
}

}  // namespace

int fu_fs_from_log_tails(const EwensLogTails& tails, double& fs, bool* negative) {
  if (negative) *negative = false;
  // Both tails are logarithms, so their difference is the log odds: 0.9 against 0.1 gives ln 9 =
  // 2.197. An empty tail is minus infinity and makes the difference infinite.
  const long double odds = tails.atLeast - tails.below;
  if (std::isfinite(odds)) {
    fs = static_cast<double>(odds);
    return 1;
  }
  const bool noneAbove = std::isinf(tails.atLeast) && tails.atLeast < 0 && std::isfinite(tails.below);
  const bool noneBelow = std::isinf(tails.below) && tails.below < 0 && std::isfinite(tails.atLeast);
  if (noneAbove) {
    fs = -infinite_theta;
  } else if (noneBelow) {
    fs = infinite_theta;
  } else if (negative) {
    *negative = true;
  }
  return 0;
}

int fu_fs(double theta, int k, double n, double& fs, bool report, BnumMat& b) {
  if (theta <= 0.0) {
    warn(report, 187);
    fs = infinite_theta;
    return 0;
  }
  if (n >= 5000 || k > 999) {
    warn(report, 179);
    return 0;
  }
  if (theta > ewens_theta_limit) {
    if (report)
      log_stream() << "\t\tFu's Fs not computed: theta(pi) = " << theta << " is above " << ewens_theta_limit << "\n";
    warn(report, 105);
    fs = infinite_theta;
    return 0;
  }
  // A fractional n is cut to whole gene copies, and zero or less selects row 0.
  const int genes = n > 0.0 ? static_cast<int>(n) : 0;
  bool negative = false;
  const int ok = fu_fs_from_log_tails(ewens_log_tails(b.log_row(genes), k, theta), fs, &negative);
  if (negative) warn(report, 178);
  // More alleles than gene copies: S' = 0 is no value of Fs either.
  if (!ok && k > genes) warn(report, 179);
  return ok;
}

}  // namespace ewens
