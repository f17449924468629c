#include "stats/fu_fs.h"

#include <cmath>

#include "core/report.h"
#include "stats/theta.h"

// Fu, Genetics 147 (1997): neutrality against population growth from the
// probability of at least as many alleles as observed.

namespace ewens {

namespace {

void warn(bool report_it, int msgNo) {
  if (report_it) report(WARNING, my_string("PopulDNA::Fu_Fs()"), msgNo);
}

}  // namespace

int fu_fs_from_probability(long double sPrime, double& fs, bool* negative) {
  if (negative) *negative = false;
  if (sPrime > 0.0L && sPrime < 1.0L) {
    fs = static_cast<double>(std::log(sPrime / (1.0L - sPrime)));
    return 1;
  }
  if (sPrime == 0.0L) {
    fs = -infinite_theta;
  } else if (sPrime == 1.0L) {
    fs = infinite_theta;
  } else if (negative) {
    *negative = true;
  }
  return 0;
}

int fu_fs(double theta, int k, double n, double& fs, bool report, BnumMat& b, int& bExist) {
  if (theta <= 0.0) {
    warn(report, 187);
    fs = infinite_theta;
    return 0;
  }
  const int usable = ensure_stirling_table(b, bExist, n, k);
  if (n >= 5000 || k > 999 || !usable) {
    warn(report, 179);
    return 0;
  }
  if (theta > ewens_theta_limit) {
    fs = infinite_theta;
    return 0;
  }
  fit_stirling_tail(b, bExist, static_cast<int>(n));
  const long double sPrime = proba_at_least_k(b, k, static_cast<int>(n), theta);
  if (sPrime < 0.0L) {
    warn(report, 179);
    return 0;
  }
  bool negative = false;
  const int ok = fu_fs_from_probability(sPrime, fs, &negative);
  if (negative) warn(report, 178);
  return ok;
}

}  // namespace ewens
