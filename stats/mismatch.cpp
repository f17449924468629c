/*
 * Counts pairs of gene copies by their number of differences and fits a sudden-expansion model to
 * the counts. mismatch_distribution runs the chain: the observed counts give the moments, these
 * give theta0 and tau, expected_mismatch turns them into expected counts, and mismatch_fit
 * compares the two. Each step needs the result of the one before, and the last expected class sets
 * how far the test reaches. The listing function stands apart and prints the raw distances.
 */
#include "stats/mismatch.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <utility>

#include "core/mathfun.h"
#include "stats/copypairs.h"
#include "stats/sentinels.h"

// Rogers and Harpending, Mol. Biol. Evol. 9 (1992); raggedness: Harpending, Hum. Biol. 66 (1994).

namespace {

// log(exp(a) + exp(b)) without overflow.
double log_add(double a, double b) {
  // -INFINITY is the logarithm of 0. If both arguments had it, the difference below would be NaN,
  // so it is handled first.
  if (a == -INFINITY) return b;
  if (b == -INFINITY) return a;
  return a > b ? a + std::log1p(std::exp(b - a)) : b + std::log1p(std::exp(a - b));
}

}  // namespace

std::vector<int> observed_mismatch(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                   int maxDistance) {
  return copy_pair_sums(haplotypes, distances).mismatch(maxDistance);
}

MismatchMoments mismatch_moments(std::span<const int> observed, int maxDistance) {
  MismatchMoments m;
  double s1 = 0.0;
  double s2 = 0.0;
  double rag = 0.0;
  // Keeps the loop inside the array; an empty array gives -1 and so all-zero moments.
  if (maxDistance >= static_cast<int>(observed.size())) maxDistance = static_cast<int>(observed.size()) - 1;
  if (maxDistance < 0) return m;
  for (int i = 0; i <= maxDistance; ++i) {
    const double x = observed[i];
    m.pairs += x;
    s1 += i * x;
    // The cast makes i * i a double product, which cannot overflow an int.
    s2 += static_cast<double>(i) * i * x;
    if (i > 0) {
      const double step = x - observed[i - 1];
      rag += step * step;
    }
  }
  const double last = observed[maxDistance];
  // The last class also steps down to an empty one. Counts 1, 2, 1 have squared steps 1 and 1 plus
  // this 1, so the raggedness is 3 / 4^2 = 0.1875.
  rag += last * last;
  m.raggedness = m.pairs == 0 ? rag : rag / (m.pairs * m.pairs);
  if (m.pairs <= 0) return m;
  m.mean = s1 / m.pairs;
  m.variance = m.pairs > 1 ? (s2 - s1 * s1 / m.pairs) / (m.pairs - 1) : 0.0;
  // The root exists only when the variance reaches the mean; otherwise theta0 is 0 and tau takes
  // the whole mean. Mean 2 and variance 3 give theta0 = 1 and tau = 1.
  m.theta0 = m.mean <= m.variance ? std::sqrt(m.variance - m.mean) : 0.0;
  m.tau = m.theta0 <= m.mean ? m.mean - m.theta0 : 0.0;
  return m;
}

ExpectedMismatch expected_mismatch(double pairs, double theta0, double tau, int maxDistance) {
  ExpectedMismatch r;
  const int classes = 2 * maxDistance + 1;
  r.expected.assign(classes, 0.0);
  // The case of a variance below the mean. The formula further down divides by theta0, so the
  // expected counts stay 0, as does lastClass, and mismatch_fit then makes no test.
  if (tau > 0 && theta0 <= 0) return r;
  const double a = theta0 / (theta0 + 1.0);
  const double la = std::log(a);
  // a^i, with 0^0 = 1.
  auto power = [la](int i) { return i == 0 ? 1.0 : std::exp(i * la); };
  if (tau <= 0) {
    // With 10 pairs and theta0 = 1 the classes get 5, 2.5, 1.25 and so on.
    for (int i = 0; i < classes; ++i) r.expected[i] = pairs * power(i) / (theta0 + 1.0);
    return r;
  }
  // E_i = T a^i / (theta0 + 1) e^-tau sum_j<=i x^j / j!, with x = tau (theta0 + 1) / theta0,
  // formed in logarithms so that a long tail neither overflows nor loses its terms.
  const double lx = std::log(tau * (theta0 + 1.0) / theta0);
  const double lscale = std::log(pairs / (theta0 + 1.0)) - tau;
  double lsum = -INFINITY;
  double lfact = 0.0;
  for (int i = 0; i < classes; ++i) {
    if (i > 0) lfact += std::log(static_cast<double>(i));
    // The sum over j is carried from class to class, so each class adds only its own term x^i /
    // i!; lfact holds log i! in the same way.
    lsum = log_add(lsum, i * lx - lfact);
    const double e = pairs > 0 ? std::exp(lscale + i * la + lsum) : 0.0;
    r.expected[i] = e;
    if (e > 1e-5) r.lastClass = i;
  }
  return r;
}

MismatchFit mismatch_fit(std::span<const int> observed, std::span<const double> expected, int lastClass) {
  MismatchFit f;
  if (lastClass <= 0) return f;
  // Classes a shorter array lacks hold 0.
  std::vector<double> o(lastClass + 1, 0.0);
  std::vector<double> e(lastClass + 1, 0.0);
  for (int i = 0; i <= lastClass; ++i) {
    if (i < static_cast<int>(observed.size())) o[i] = observed[i];
    if (i < static_cast<int>(expected.size())) e[i] = expected[i];
  }
  int pool = -1;  // class holding the open pool
  for (int i = 0; i <= lastClass; ++i) {
    // A large class is passed over without closing an open pool. Expected counts 6, 3, 1, 2, 8
    // become 6, 6, 0, 0, 8: the pool opened at class 1 closes once it reaches 5.
    if (e[i] >= 5) continue;
    if (pool < 0) {
      pool = i;
      continue;
    }
    o[pool] += o[i];
    e[pool] += e[i];
    o[i] = e[i] = 0.0;
    if (e[pool] >= 5) pool = -1;
  }
  int used = 0;
  for (int i = 0; i <= lastClass; ++i) {
    // Drops a pool that never reached 5, with its observed pairs. What remains is either 0 or at
    // least 5, so the next test only skips the emptied classes.
    if (e[i] < 5) o[i] = e[i] = 0.0;
    if (e[i] > 1) {
      f.chi2 += (e[i] - o[i]) * (e[i] - o[i]) / e[i];
      ++used;
    }
  }
  f.df = used - 2;
  f.pValue = f.df > 0 ? Prob_of_chi_sq(static_cast<float>(f.df), static_cast<float>(f.chi2)) : not_available;
  return f;
}

MismatchDistribution mismatch_distribution(std::vector<int> observed, int maxDistance) {
  MismatchDistribution r;
  // From here on the counts must be read from r.observed, as the argument has been moved from.
  r.observed = std::move(observed);
  r.moments = mismatch_moments(r.observed, maxDistance);
  ExpectedMismatch e = expected_mismatch(r.moments.pairs, r.moments.theta0, r.moments.tau, maxDistance);
  r.expected = std::move(e.expected);
  r.lastClass = e.lastClass;
  r.fit = mismatch_fit(r.observed, r.expected, r.lastClass);
  return r;
}

MismatchDistribution mismatch_distribution(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                           int maxDistance) {
  return mismatch_distribution(observed_mismatch(haplotypes, distances, maxDistance), maxDistance);
}

void write_mismatch_listing(std::ostream& os, std::span<const PHaploDef> haplotypes, const RectMat& distances) {
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(1);
  const int h = static_cast<int>(haplotypes.size());
  for (int i = 0; i < h; ++i) {
    // With counts 2 and 1 the three lines hold 1, 2 and 3 numbers, a lower triangle with its
    // diagonal.
    for (int c = 0; c < haplotypes[i].count; ++c) {
      for (int j = 0; j < i; ++j)
        for (int e = 0; e < haplotypes[j].count; ++e) os << std::setw(6) << distances(i, j);
      // The earlier copies of the same haplotype, then the copy itself.
      for (int e = 0; e <= c; ++e) os << std::setw(6) << distances(i, i);
      os << "\n" << std::flush;
    }
  }
}
