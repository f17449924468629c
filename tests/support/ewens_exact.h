// Exact Ewens quantities for small samples, from unsigned Stirling numbers
// of the first kind computed in integers, and an enumeration of all allele
// configurations of n gene copies in k alleles.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/bnum.h"
#include "core/random.h"

namespace ewtest {

// A Stirling table of the given size.
inline BnumMat stirling_table(int rows, int cols) {
  BnumMat b;
  b.re_allocate_matrix(rows, cols);
  return b;
}

// Restarts the run's random stream from a seed.
inline void restart_stream(long seed) {
  long s = -seed;
  ran3(&s);
}

// |s(n, k)| for n <= 20 (exact in 64 bits).
inline std::uint64_t stirling1(int n, int k) {
  std::vector<std::vector<std::uint64_t>> s(n + 1, std::vector<std::uint64_t>(n + 1, 0));
  s[0][0] = 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s[i][j] = s[i - 1][j - 1] + static_cast<std::uint64_t>(i - 1) * s[i - 1][j];
  return s[n][k];
}

// P(K = k) = |s(n, k)| theta^k / (theta (theta + 1) ... (theta + n - 1)).
inline double prob_k(int n, int k, double theta) {
  long double rising = 1.0L;
  for (int i = 0; i < n; ++i) rising *= theta + i;
  return static_cast<double>(static_cast<long double>(stirling1(n, k)) * std::pow(static_cast<long double>(theta), k) /
                             rising);
}

inline double prob_less_than(int n, int k, double theta) {
  double p = 0.0;
  for (int i = 1; i < k; ++i) p += prob_k(n, i, theta);
  return p;
}

// P(K >= k), summed directly so that small values keep their precision.
inline double prob_at_least(int n, int k, double theta) {
  double p = 0.0;
  for (int i = n; i >= k; --i) p += prob_k(n, i, theta);
  return p;
}

// Every configuration of n copies in k alleles, counts in decreasing order.
inline void for_each_configuration(int n, int k, const std::function<void(const std::vector<int>&)>& visit) {
  std::vector<int> parts;
  std::function<void(int, int, int)> rec = [&](int left, int slots, int maxPart) {
    if (slots == 0) {
      if (left == 0) visit(parts);
      return;
    }
    for (int c = std::min(left - (slots - 1), maxPart); c >= 1; --c) {
      parts.push_back(c);
      rec(left - c, slots - 1, c);
      parts.pop_back();
    }
  };
  rec(n, k, n);
}

// Ewens weight of a configuration given k: prod over j of 1 / (j^a_j a_j!).
inline double ewens_weight(const std::vector<int>& counts) {
  double w = 1.0;
  for (std::size_t i = 0; i < counts.size();) {
    std::size_t r = i;
    while (r < counts.size() && counts[r] == counts[i]) ++r;
    const int a = static_cast<int>(r - i);
    for (int t = 0; t < a; ++t) w /= counts[i] * (t + 1.0);
    i = r;
  }
  return w;
}

inline double homozygosity(const std::vector<int>& counts, int n) {
  double f = 0.0;
  for (int c : counts) f += static_cast<double>(c) * c;
  return f / (static_cast<double>(n) * n);
}

struct ExactPValues {
  double slatkin;   // P(probability <= that of the observed configuration)
  double watterson; // P(F <= observed F)
  double meanF;
};

inline ExactPValues exact_p_values(int n, const std::vector<int>& observed) {
  const int k = static_cast<int>(observed.size());
  const double wObs = ewens_weight(observed);
  const double fObs = homozygosity(observed, n);
  double total = 0.0, slatkin = 0.0, watterson = 0.0, meanF = 0.0;
  for_each_configuration(n, k, [&](const std::vector<int>& c) {
    const double w = ewens_weight(c);
    const double f = homozygosity(c, n);
    total += w;
    meanF += w * f;
    if (w <= wObs * (1 + 1e-12)) slatkin += w;
    if (f <= fObs * (1 + 1e-12)) watterson += w;
  });
  return {slatkin / total, watterson / total, meanF / total};
}

}  // namespace ewtest
