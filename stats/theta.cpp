#include "stats/theta.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Every search of theta(k) and its limits stops after this many steps.
constexpr int max_search_steps = 10000;

double homozygosity_target(double t) { return t * (1.0 + 2.0 * (t + 1.0) / ((t + 2.0) * (t + 3.0))); }

// ln(theta (theta + 1) ... (theta + n - 1) / n!), the Ewens normalising
// constant, and ln i!, both from the library's extended-precision log-gamma:
// 1 - P(K < k) cancels, and the error of a shorter series would swamp it.
long double ln_ewens_normaliser(int n, double theta) {
  const long double t = theta;
  return std::lgamma(t + n) - std::lgamma(t) - std::lgamma(n + 1.0L);
}

long double ln_factorial(int i) { return std::lgamma(i + 1.0L); }

// B(n, k), or nothing when the table lacks it or holds infinity.
std::optional<double> stirling_entry(const BnumMat& table, int n, int k) {
  if (k < 1 || !stirling_table_covers(table, n, k)) return std::nullopt;
  const std::vector<double>& row = table.cells[static_cast<std::size_t>(n - 1)];
  if (row.size() < static_cast<std::size_t>(k) || !std::isfinite(row[static_cast<std::size_t>(k - 1)]))
    return std::nullopt;
  return row[static_cast<std::size_t>(k - 1)];
}

// Bisection for the theta at which prob(theta) crosses target, started from
// theta0: a shrinks by thirds while prob(a) < target, b grows by thirds
// while prob(b) > target; then a follows the midpoints with prob > target.
// not_available as soon as a probability is.
template <class Prob>
double bisect_limit(Prob prob, double theta0, long double target) {
  double a = theta0;
  for (int i = 0; i < max_search_steps; ++i) {
    const long double p = prob(a);
    if (p < 0) return not_available;
    if (!(p < target)) break;
    a /= 3.0;
  }
  double b = theta0;
  for (int i = 0; i < max_search_steps; ++i) {
    const long double p = prob(b);
    if (p < 0) return not_available;
    if (!(p > target)) break;
    b *= 3.0;
  }
  double mid = (a + b) / 2.0;
  for (int i = 0; i < max_search_steps && std::fabs(b - a) > 1e-7; ++i) {
    mid = (a + b) / 2.0;
    const long double p = prob(mid);
    if (p < 0) return not_available;
    if (p > target)
      a = mid;
    else
      b = mid;
  }
  return mid;
}

}  // namespace

HarmonicSums harmonic_sums(int n) {
  HarmonicSums h;
  for (int i = 1; i < n; ++i) {
    h.a1 += 1.0 / i;
    h.a2 += 1.0 / (static_cast<double>(i) * i);
  }
  return h;
}

// Watterson, Theor. Popul. Biol. 7 (1975).
ThetaEstimate theta_from_segregating_sites(int n, int S) {
  ThetaEstimate r;
  if (n < 2) return r;
  const HarmonicSums h = harmonic_sums(n);
  r.theta = S / h.a1;
  r.sd = std::sqrt((h.a1 * h.a1 * S + h.a2 * S * S) / (h.a1 * h.a1 * (h.a1 * h.a1 + h.a2)));
  return r;
}

// Tajima, Genetics 105 (1983).
ThetaEstimate theta_from_pairwise_differences(double n, double pi) {
  ThetaEstimate r;
  if (n < 2) return r;
  r.theta = pi;
  r.sd = std::sqrt(((n + 1) / (3 * (n - 1))) * pi + (2 * (n * n + n + 3) / (9 * n * (n - 1))) * pi * pi);
  return r;
}

// Ewens, Theor. Popul. Biol. 3 (1972).
double expected_num_alleles(double theta, int n) {
  if (theta <= 0) return 1.0;
  if (n <= 0) return 0.0;
  double e = 0.0;
  for (int i = 0; i < n; ++i) e += theta / (theta + i);
  return e;
}

double haplotype_frequency(double value, double n) { return value >= 1 ? value / n : value; }

double sum_squared_frequencies(std::span<const double> values, double n) {
  double s = 0.0;
  for (double v : values) {
    const double p = haplotype_frequency(v, n);
    s += p * p;
  }
  return s;
}

// Nei, Molecular Evolutionary Genetics (1987), eq. 8.4.
Homozygosity sample_homozygosity(double numClasses, double n, std::span<const double> values) {
  Homozygosity r;
  // A single gene copy shows no diversity, although it is "all distinct".
  if (n <= 1) {
    r.geneDiversity = 0.0;
    r.homozygosity = 1.0;
  } else if (numClasses == n) {
    r.homozygosity = 0.0;
    r.geneDiversity = 1.0;
  } else {
    r.sumSquares = sum_squared_frequencies(values, n);
    const double H = n / (n - 1) * (1.0 - *r.sumSquares);
    if (H > 1) {
      r.geneDiversity = 1.0;
      r.homozygosity = 0.0;
    } else {
      r.geneDiversity = H;
      r.homozygosity = 1.0 - H;
    }
  }
  return r;
}

// Nei, Molecular Evolutionary Genetics (1987), eq. 8.12.
GeneDiversitySd gene_diversity_sd(std::span<const double> values, double n) {
  GeneDiversitySd r;
  double s3 = 0.0;
  for (double v : values) {
    const double p = haplotype_frequency(v, n);
    r.sumSquares += p * p;
    s3 += p * p * p;
  }
  if (n <= 1) {
    r.sd = 0.0;
    return r;
  }
  const double s2 = r.sumSquares;
  const double V = (2.0 / (n * (n - 1))) * (2.0 * (n - 2) * (s3 - s2 * s2) + s2 - s2 * s2);
  if (V >= 0) r.sd = std::sqrt(V);
  return r;
}

// Zouros, Genetics 92 (1979).
double theta_from_homozygosity(double F) {
  const double x = 1.0 / F - 1.0;
  double t0 = x > 1 ? x - 1.0 : 0.001;
  double t1 = x + 1.0;
  double g0 = homozygosity_target(t0);
  double g1 = homozygosity_target(t1);
  double t = t1;
  for (int i = 0; i < 1000; ++i) {
    if (g1 == g0) break;  // no secant left
    t = t1 - (g1 - x) * (t1 - t0) / (g1 - g0);
    const double gt = homozygosity_target(t);
    const double d = gt - x;
    if (std::fabs(d) <= 1e-7) break;
    if (d > 0) {
      t1 = t;
      g1 = gt;
    } else {
      t0 = t;
      g0 = gt;
    }
  }
  return t;
}

double theta_hom_sd(double theta, double F, double sH) {
  const double t2 = theta + 2.0;
  const double t3 = theta + 3.0;
  return sH * (t2 * t2) * (t3 * t3) / (F * F * (theta + 1.0) * (t2 * t3 * (theta + 4.0) + 10.0 * t2 + 4.0));
}

// Ewens, Theor. Popul. Biol. 3 (1972): the sampling distribution of the number of alleles.
double proba_exactly_k(const BnumMat& table, int k, int n, double theta) {
  if (theta <= 0) return k == 1 ? 1.0 : 0.0;
  if (theta > ewens_theta_limit || k > n || k < 1) return 0.0;
  const std::optional<double> bnk = stirling_entry(table, n, k);
  if (!bnk) return not_available;
  const long double lnTheta = std::log(static_cast<long double>(theta));
  const double p =
      static_cast<double>(*bnk * std::exp(k * lnTheta - ln_factorial(k) - ln_ewens_normaliser(n, theta)));
  return std::isfinite(p) ? p : not_available;
}

long double proba_less_than_k(const BnumMat& table, int k, int n, double theta) {
  if (theta > ewens_theta_limit || k <= 1) return 0.0L;
  if (theta <= 0) return 1.0L;  // a single allele for sure
  // No sample holds more alleles than gene copies.
  const int last = std::min(k - 1, n);
  if (last < 1) return 0.0L;
  if (!stirling_table_finite(table, n, n, last)) return not_available;
  const std::vector<double>& row = table.cells[static_cast<std::size_t>(n - 1)];
  const long double lnTheta = std::log(static_cast<long double>(theta));
  const long double lnNorm = ln_ewens_normaliser(n, theta);
  // Extended precision keeps theta^i / i! in range for the largest tables.
  long double sum = 0.0L;
  for (int i = 1; i <= last; ++i)
    sum += static_cast<long double>(row[static_cast<std::size_t>(i - 1)]) *
           std::exp(i * lnTheta - ln_factorial(i) - lnNorm);
  if (!std::isfinite(sum)) return not_available;
  return std::clamp(sum, 0.0L, 1.0L);
}

EwensLogTails ewens_log_tails(std::span<const double> lnStirling, int k, double theta) {
  constexpr long double none = -std::numeric_limits<long double>::infinity();
  const int n = static_cast<int>(lnStirling.size()) - 1;
  const long double lnTheta = std::log(static_cast<long double>(theta));
  // ln(|s(n, j)| theta^j): P(K = j) up to the normaliser theta (theta + 1)
  // ... (theta + n - 1), the sum of them all, which cancels in the odds.
  auto term = [&](int j) {
    return static_cast<long double>(lnStirling[static_cast<std::size_t>(j)]) + j * lnTheta;
  };
  auto log_sum = [&](int from, int to) {
    long double top = none;
    for (int j = from; j <= to; ++j) top = std::max(top, term(j));
    if (top == none || std::isnan(top)) return top;
    long double scaled = 0.0L;
    // Terms below e^-64 of the largest are past extended precision.
    for (int j = from; j <= to; ++j) {
      const long double d = term(j) - top;
      if (d > -64.0L) scaled += std::exp(d);
    }
    return top + std::log(scaled);
  };
  const int split = std::clamp(k, 0, n + 1);
  const long double upper = log_sum(split, n);
  const long double lower = log_sum(0, split - 1);
  const long double top = std::max(upper, lower);
  if (top == none || std::isnan(top)) return {upper, lower, top};
  const long double all = top + std::log1p(std::exp(std::min(upper, lower) - top));
  const long double exactly = k >= 0 && k <= n ? term(k) - all : none;
  return {upper - all, lower - all, exactly};
}

int prepare_stirling_table(BnumMat& table, int& exists) {
  if (exists) return 1;
  exists = table.re_allocate_matrix(stirling_default_rows, stirling_default_cols) ? 1 : 0;
  return exists;
}

bool stirling_table_covers(const BnumMat& table, int rows, int cols) {
  return rows >= 0 && cols >= 0 && rows <= table.nRows && cols <= table.nCols &&
         static_cast<long>(table.cells.size()) >= rows;
}

bool stirling_table_finite(const BnumMat& table, int firstRow, int lastRow, int cols) {
  if (!stirling_table_covers(table, lastRow, cols)) return false;
  for (int j = std::max(firstRow, 1); j <= lastRow; ++j) {
    const std::vector<double>& row = table.cells[static_cast<std::size_t>(j - 1)];
    const std::size_t needed = static_cast<std::size_t>(std::min(j, cols));
    if (row.size() < needed) return false;
    for (std::size_t l = 0; l < needed; ++l)
      if (!std::isfinite(row[l])) return false;
  }
  return true;
}

bool fit_stirling_table(BnumMat& table, int& exists, double n, int k) {
  if (!(n >= 0.0) || k < 0) return false;
  if (n < table.nRows && k < table.nCols) return true;
  // Sizes beyond the largest table are only asked for, never built.
  const int rows = n > BnumMat::max_rows ? BnumMat::max_rows + 1 : static_cast<int>(n);
  int newRows = rows + 10;
  int newCols = k > BnumMat::max_cols ? BnumMat::max_cols + 10 : k + 10;
  // A sample the largest table can hold gets it rather than a refusal.
  if (rows <= BnumMat::max_rows && k <= BnumMat::max_cols) {
    newRows = std::min(newRows, BnumMat::max_rows);
    newCols = std::min(newCols, BnumMat::max_cols);
  }
  if (!table.re_allocate_matrix(newRows, newCols)) {
    exists = 0;
    return false;
  }
  return true;
}

int ensure_stirling_table(BnumMat& table, int& exists, double n, int k) {
  if (!fit_stirling_table(table, exists, n, k)) return 0;
  const int row = static_cast<int>(n);
  return stirling_table_finite(table, row, row, k) ? 1 : 0;
}

// Ewens, Theor. Popul. Biol. 3 (1972): theta from the number of alleles, with its interval.
ThetaK theta_from_num_alleles(BnumMat& table, int& exists, int n, int k, double alpha) {
  ThetaK r;
  if (k < 2) return r;
  if (k >= n) {
    // Every gene copy distinct: E(K) = n only in the limit of infinite theta.
    r.theta = infinite_theta;
    r.high = unbounded_theta_limit;
    return r;
  }
  double lower = 0.1;
  for (int i = 0; i < max_search_steps && expected_num_alleles(lower, n) > k; ++i) lower /= 10.0;
  double upper = 10.0;
  for (int i = 0; i < max_search_steps && expected_num_alleles(upper, n) < k; ++i) upper *= 10.0;
  double mid = (lower + upper) / 2.0;
  for (int i = 0; i < max_search_steps && upper - lower > 1e-7; ++i) {
    mid = (lower + upper) / 2.0;
    const double e = expected_num_alleles(mid, n);
    r.expected = e;
    if (e > k)
      upper = mid;
    else
      lower = mid;
  }
  r.theta = mid;

  const bool ready = fit_stirling_table(table, exists, n, k);
  if (n > 4999 || k > 999 || !ready) {
    r.low = 0.0;
    r.high = unbounded_theta_limit;
    return r;
  }
  const long double upperTarget = alpha / 2.0;
  r.high = bisect_limit([&](double t) { return proba_less_than_k(table, k, n, t); }, r.theta, upperTarget);
  const long double lowerTarget = 1.0 - alpha / 2.0;
  r.low = bisect_limit(
      [&](double t) -> long double {
        const long double below = proba_less_than_k(table, k, n, t);
        const double exactly = proba_exactly_k(table, k, n, t);
        if (below < 0 || exactly < 0) return not_available;
        return below + exactly;
      },
      r.theta, lowerTarget);
  return r;
}
