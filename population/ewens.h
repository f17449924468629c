// The Ewens sampling distribution under the infinite-alleles model: the
// probabilities of the number of alleles in a sample, random allele
// configurations with a given number of alleles, and the haplotype classes
// the neutrality tests built on it work with.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/arrays.h"
#include "core/bnum.h"
#include "core/cstring.h"
#include "core/recmat.h"

// One haplotype class: its gene copies, or running sums of them over
// simulated samples that calc_mean_freq turns into a mean and an s.d.
class AHaplFreq {
public:
  AHaplFreq() = default;
  AHaplFreq(double sum, double sumSquares, double mean = 0.0, double sd = 0.0)
      : sum(sum), sumSquares(sumSquares), mean(mean), sd(sd) {}

  // From sums over nSim samples of n gene copies: mean = sum / nSim, sd its
  // s.d. (0 below two samples), sum = mean / n, sumSquares = sd / n. All
  // four become 0 when n or nSim is 0.
  void calc_mean_freq(int nSim, int n);
  // Adds the two running sums.
  AHaplFreq& operator+=(const AHaplFreq& other);
  // The class list keeps the larger classes first.
  bool operator<(const AHaplFreq& other) const { return sum > other.sum; }

  double sum = 0.0;
  double sumSquares = 0.0;
  double mean = 0.0;
  double sd = 0.0;
};

// sum and sumSquares fixed with 7 decimals in 12 columns, mean in 16 and
// sd in 12 with 4 decimals, then a newline.
std::ostream& operator<<(std::ostream& os, const AHaplFreq& h);

// Haplotype classes in decreasing order of gene copies, equal classes in
// the order they were added; owns its entries.
using HaplClassList = MY_TISArrayAsVector<AHaplFreq>;

namespace ewens {

// Result sentinels of the within-sample statistics.
inline constexpr double not_available = -1.0;
inline constexpr double infinite = 3.4028234663852886e38;
// Above this theta every Ewens probability counts as 0.
inline constexpr double theta_limit = 10000.0;

// Adds the class {count, count^2, 0, 0}; returns its index. Throws
// std::bad_alloc when memory runs out.
long add_class(HaplClassList& list, double count);
// The `sum` of every entry, in list order.
std::vector<double> class_values(const HaplClassList& list);
// The gene copies of every entry of a sample's haplotype list, in order.
std::vector<double> haplotype_counts(const MY_TIArrayAsVector<PHaploDef>& haplotypes);

// Sum of squared class frequencies; a value of at least 1 is a count of
// n gene copies, a smaller one already a frequency.
double sum_squared_frequencies(const std::vector<double>& values, double n);

// Pools haplotypes at distance 0 (lower triangle of `dist`) into classes:
// a haplotype joins the class of the first earlier one at distance exactly
// 0, or opens a class. Appends one entry per class to `list`. Returns 1
// when the class counts add up to n; 0 without message when the matrix is
// smaller than the haplotype list, and 0 after ERROR 169 when they do not.
int check_hapl_freqs(const RectMat& dist, const std::vector<double>& counts, double n, HaplClassList& list);

// The Stirling table B(j, l) = |s(j, l)| l! / j! (core/bnum.h).
// Whether it has row `rows` and column `cols`.
bool table_covers(const BnumMat& b, int rows, int cols);
// Whether every entry of rows firstRow..lastRow, columns 1..cols is finite
// (entries beyond the double range are infinite).
bool table_finite(const BnumMat& b, int firstRow, int lastRow, int cols);
// Makes the table cover n gene copies and k alleles: kept when n is below
// its row count and k below its column count, otherwise rebuilt with
// [n + 10] rows and k + 10 columns (no more than the largest table when n
// and k fit in it). A failed rebuild sets exist to 0. Returns 1 when the
// table covers row [n] and column k with finite values only.
int ensure_table(BnumMat& b, int& exist, double n, int k);

// P(K = k) for n gene copies: 1 or 0 for theta <= 0 (k = 1 or not), 0 for
// theta above the limit or k > n. not_available when an entry read is
// infinite or missing.
double prob_exactly_k(const BnumMat& b, int k, int n, double theta);
// P(K < k), accumulated in extended precision and clamped to [0, 1]: 0 for
// theta above the limit or k <= 1, 1 for theta <= 0 and k > 1.
// not_available when an entry read is infinite or missing.
long double prob_less_than_k(const BnumMat& b, int k, int n, double theta);
// E(K) = sum over i < n of theta / (theta + i); 1 for theta <= 0, 0 for n <= 0.
double expected_num_alleles(double theta, int n);

// Source of uniform deviates in [0, 1).
using UniformSource = double (*)();
// The next deviate of the run's stream.
double stream_uniform();

// One configuration of n gene copies in exactly k alleles (1 <= k <= n)
// drawn from the Ewens distribution given k, allele by allele: for each of
// the first k - 1 alleles one deviate u picks the first count j with
// sum over i <= j of B(r - i, a - 1) / i >= u B(r, a), where r genes and a
// alleles remain (r - a + 1 when the sum never gets there, and at least 1
// copy); the last allele takes the remaining copies. The table must cover
// row n and column k; k outside 1..n gives no counts.
void draw_configuration(const BnumMat& b, int n, int k, std::vector<int>& counts,
                        UniformSource uniform = stream_uniform);

// Text forms shared by the tests' result blocks and batch lines.
// A number in fixed notation, right-aligned: os << Fixed{v, 12, 5}.
struct Fixed {
  double value;
  int width;
  int decimals;
};
std::ostream& operator<<(std::ostream& os, Fixed f);
// A number right-aligned in `width` with `precision` in the stream's
// current notation.
struct Right {
  double value;
  int width;
  int precision;
};
std::ostream& operator<<(std::ostream& os, Right r);
// The head of a batch summary line: the project path and the sample name,
// each between double quotes and followed by a tab.
void put_batch_prefix(std::ostream& os, const my_string& sample);

}  // namespace ewens
