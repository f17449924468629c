// Estimators of the population mutation parameter theta within one sample
// (from segregating sites, pairwise differences, homozygosity and the number
// of alleles), the gene diversity of the sample, and the Ewens sampling
// probabilities of the number of alleles with the Stirling-number table they
// read.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/bnum.h"
#include "stats/sentinels.h"

// a1 = sum of 1/i and a2 = sum of 1/i^2 for i = 1 .. n-1; both 0 for n < 2.
struct HarmonicSums {
  double a1 = 0.0;
  double a2 = 0.0;
};
HarmonicSums harmonic_sums(int n);

struct ThetaEstimate {
  double theta = 0.0;
  double sd = 0.0;
};

// theta(S) from S segregating sites among n gene copies; 0 and 0 for n < 2.
ThetaEstimate theta_from_segregating_sites(int n, int S);
// theta(pi) from the mean number of pairwise differences; 0 and 0 for n < 2.
ThetaEstimate theta_from_pairwise_differences(double n, double pi);

// Expected number of alleles among n gene copies for theta, E(K) = sum over
// i < n of theta / (theta + i): 1 for theta <= 0, 0 for n <= 0.
double expected_num_alleles(double theta, int n);

// Frequency of a haplotype value among n gene copies: a value of at least 1
// is a count, a smaller one is already a frequency.
double haplotype_frequency(double value, double n);
// Sum of the squared frequencies of the values; 0 when there is none.
double sum_squared_frequencies(std::span<const double> values, double n);

// Homozygosity and gene diversity of a sample of n gene copies carrying
// numClasses distinct haplotypes. sumSquares is set when the sum of squared
// frequencies was needed (neither every copy distinct nor n <= 1).
struct Homozygosity {
  double homozygosity = 0.0;
  double geneDiversity = 0.0;
  std::optional<double> sumSquares;
};
Homozygosity sample_homozygosity(double numClasses, double n, std::span<const double> values);

// Sampling standard deviation of the gene diversity; absent when its
// variance comes out negative (rounding), in which case the previous value
// stands. sumSquares is always set.
struct GeneDiversitySd {
  double sumSquares = 0.0;
  std::optional<double> sd;
};
GeneDiversitySd gene_diversity_sd(std::span<const double> values, double n);

// theta solving theta (1 + 2 (theta + 1) / ((theta + 2) (theta + 3))) = 1/F - 1
// for a homozygosity 0 < F < 1, by regula falsi.
double theta_from_homozygosity(double F);
// Its standard deviation from the gene-diversity s.d. sH.
double theta_hom_sd(double theta, double F, double sH);

// Above this theta every Ewens probability counts as 0.
inline constexpr double ewens_theta_limit = 10000.0;

// Ewens probability that n gene copies carry exactly k alleles for theta:
// 1 or 0 for theta <= 0 (k = 1 or not), 0 for theta above the limit or k
// outside 1..n; not_available when the table entry is missing or infinite
// or the result is not finite.
double proba_exactly_k(const BnumMat& table, int k, int n, double theta);
// Probability of fewer than k alleles, accumulated in extended precision
// and clamped to [0, 1]: 0 for theta above the limit or k <= 1, 1 for
// theta <= 0 and k > 1; not_available as above.
long double proba_less_than_k(const BnumMat& table, int k, int n, double theta);

// ln P(K >= k), ln P(K < k) and ln P(K = k) for n gene copies given
// theta > 0, from the row ln|s(n, j)|, j = 0 .. n (log_stirling_row): each
// tail is summed over its own terms in logarithms, so both keep their
// relative precision however small, and no entry leaves the range of a
// double at any n; an empty tail, or k outside 0..n, is -infinity.
struct EwensLogTails {
  long double atLeast;
  long double below;
  long double exactly = -std::numeric_limits<long double>::infinity();
};
EwensLogTails ewens_log_tails(std::span<const double> lnStirling, int k, double theta);

// The Stirling table B(j, l) = |s(j, l)| l! / j! (core/bnum.h).
// Default size.
inline constexpr int stirling_default_rows = 200;
inline constexpr int stirling_default_cols = 80;
// Builds the default table unless `exists` says it is ready; 1 when ready, 0
// when it could not be built. `exists` follows the result.
int prepare_stirling_table(BnumMat& table, int& exists);
// Whether the table has row `rows` and column `cols`.
bool stirling_table_covers(const BnumMat& table, int rows, int cols);
// Whether every entry of rows firstRow..lastRow, columns 1..cols is there
// and finite (entries beyond the double range are infinite).
bool stirling_table_finite(const BnumMat& table, int firstRow, int lastRow, int cols);
// Sizes the table for n gene copies and k alleles: kept when n is below its
// row count and k below its column count, otherwise rebuilt with [n + 10]
// rows and k + 10 columns, no more than the largest table when n and k fit
// in it. A failed rebuild sets `exists` to 0. Whether the table is there.
bool fit_stirling_table(BnumMat& table, int& exists, double n, int k);
// fit_stirling_table, then 1 when the table covers row [n] and column k
// with finite values only, else 0.
int ensure_stirling_table(BnumMat& table, int& exists, double n, int k);

// theta(k) with the limits of its 100 (1 - alpha) % interval. `expected` is
// E(K) at the last midpoint of the search, absent when no search ran.
struct ThetaK {
  double theta = 0.0;
  double low = 0.0;
  double high = 0.0;
  std::optional<double> expected;
};
// theta(k) of n gene copies carrying k alleles. The table is sized with
// fit_stirling_table. k >= n has no finite estimate: infinite_theta with the
// limits 0 and unbounded_theta_limit. A limit whose probabilities read an
// infinite table entry is not_available.
ThetaK theta_from_num_alleles(BnumMat& table, int& exists, int n, int k, double alpha);
