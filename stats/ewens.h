// The Ewens sampling distribution under the infinite-alleles model: random
// allele configurations with a given number of alleles, the haplotype
// classes the neutrality tests built on it work with, and the text forms of
// their results. The probabilities of the number of alleles and the
// Stirling table are in stats/theta.h.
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

// Adds the class {count, count^2, 0, 0}; returns its index. Throws
// std::bad_alloc when memory runs out.
long add_class(HaplClassList& list, double count);
// The `sum` of every entry, in list order.
std::vector<double> class_values(const HaplClassList& list);
// The gene copies of every entry of a sample's haplotype list, in order.
std::vector<double> haplotype_counts(const MY_TIArrayAsVector<PHaploDef>& haplotypes);

// Pools haplotypes at distance 0 (lower triangle of `dist`) into classes:
// a haplotype joins the class of the first earlier one at distance exactly
// 0, or opens a class. Appends one entry per class to `list`. Returns 1
// when the class counts add up to n; 0 without message when the matrix is
// smaller than the haplotype list, and 0 after ERROR 169 when they do not.
int check_hapl_freqs(const RectMat& dist, const std::vector<double>& counts, double n, HaplClassList& list);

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
// The count of the next allele when r genes in a alleles remain (2 <= a <= r),
// chosen by the deviate u as in draw_configuration.
int draw_allele_count(const BnumMat& b, int r, int a, double u);
// The first allele of such a draw as a class {count, count^2, 0, 0}: all n
// copies when k = 1, an empty class when k is outside 1..n.
AHaplFreq first_rand_freq(const BnumMat& b, int n, int k, UniformSource uniform = stream_uniform);

// For each of m haplotypes, the haplotype whose class absorbs it: the first
// earlier kept one at distance exactly 0 (lower triangle of `dist`), or
// itself. Nothing is absorbed when the matrix is smaller than m.
std::vector<int> redundant_haplotypes(const RectMat& dist, int m);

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
// each between double quotes (as batch fields) and followed by a tab. The
// line starts in the number format of a stream as made.
void put_batch_prefix(std::ostream& os, const my_string& sample);

}  // namespace ewens
