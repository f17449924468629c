/*
 * Computes probabilities of the number of alleles, draws random allele configurations and pools
 * haplotypes into classes. The probability and drawing functions share one coefficient table,
 * which ensure_table has to size for the sample before they are useful. The probabilities read row
 * n and report not_available if it falls short, whereas draw_configuration walks down through
 * smaller rows without checking them. AHaplFreq entries serve both as class counts and as
 * accumulators that calc_mean_freq finally converts.
 */
#include "population/ewens.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>

#include "core/public.h"
#include "core/random.h"
#include "core/report.h"
#include "config/settings.h"

// Ewens, Theoretical Population Biology 3 (1972): the sampling distribution
// of allele counts under the infinite-alleles model.

void AHaplFreq::calc_mean_freq(int nSim, int n) {
  if (n == 0 || nSim <= 0) {
    sum = sumSquares = mean = sd = 0.0;
    return;
  }
  mean = sum / nSim;
  sd = 0.0;
  if (nSim >= 2) {
    // Sample variance from the running sums: values 2 and 4 give sum 6 and sumSquares 20, so (20 -
    // 36 / 2) / 1 = 2.
    const double var = (sumSquares - sum * sum / nSim) / (nSim - 1);
    // Rounding can leave a constant class a tiny negative variance.
    if (var > 0.0) sd = std::sqrt(var);
  }
  // From here the two fields hold relative values instead of running sums, so adding further
  // samples or calling this again would give meaningless results.
  sum = mean / n;
  sumSquares = sd / n;
}

AHaplFreq& AHaplFreq::operator+=(const AHaplFreq& other) {
  sum += other.sum;
  sumSquares += other.sumSquares;
  return *this;
}

std::ostream& operator<<(std::ostream& os, const AHaplFreq& h) {
  using ewens::Fixed;
  return os << Fixed{h.sum, 12, 7} << Fixed{h.sumSquares, 12, 7} << Fixed{h.mean, 16, 4} << Fixed{h.sd, 12, 4}
            << "\n";
}

namespace ewens {

std::ostream& operator<<(std::ostream& os, Fixed f) {
  add_fixed_notation(os);
  // Only the width resets after the number is written; showpoint, right alignment and the
  // precision persist on the stream.
  return os << std::showpoint << std::right << std::setprecision(f.decimals) << std::setw(f.width) << f.value;
}

std::ostream& operator<<(std::ostream& os, Right r) {
  return os << std::right << std::setprecision(r.precision) << std::setw(r.width) << r.value;
}

void put_batch_prefix(std::ostream& os, const my_string& sample) {
  os << "\"" << settings::input_file << "\"\t\"" << sample << "\"\t";
}

long add_class(HaplClassList& list, double count) {
  // The unique_ptr keeps ownership until Add has succeeded, so the entry is freed when the throw
  // below is taken.
  auto entry = std::make_unique<AHaplFreq>(count, count * count);
  const long at = list.Add(entry.get());
  if (at < 0) throw std::bad_alloc();
  entry.release();  // the list owns it now
  return at;
}

std::vector<double> class_values(const HaplClassList& list) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(list.count()));
  for (long i = 0; i < list.count(); ++i) v.push_back(list[i]->sum);
  return v;
}

std::vector<double> haplotype_counts(const MY_TIArrayAsVector<PHaploDef>& haplotypes) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(haplotypes.count()));
  // A null entry yields 0 rather than being skipped, which keeps positions in step with the
  // haplotype list.
  for (long i = 0; i < haplotypes.count(); ++i) v.push_back(haplotypes[i] ? haplotypes[i]->count : 0.0);
  return v;
}

double sum_squared_frequencies(const std::vector<double>& values, double n) {
  double f = 0.0;
  for (double v : values) {
    const double p = v >= 1.0 ? v / n : v;
    f += p * p;
  }
  return f;
}

int check_hapl_freqs(const RectMat& dist, const std::vector<double>& counts, double n, HaplClassList& list) {
  const int m = static_cast<int>(counts.size());
  if (dist.nRows < m || dist.nCols < m) return 0;
  long long total = 0;
  try {
    std::vector<double> classCounts;
    std::vector<int> classOf(counts.size());
    for (int v = 0; v < m; ++v) {
      // Only the first match counts, so classes can chain: if 1 is at 0 from haplotype 0, and 2 at
      // 0 from 1 but not from 0, all three share a class. Counts 4, 3 and 5 then give one class of
      // 12.
      int w = 0;
      while (w < v && dist(v, w) != 0.0) ++w;
      if (w < v) {
        classOf[v] = classOf[w];
        classCounts[classOf[v]] += counts[v];
      } else {
        classOf[v] = static_cast<int>(classCounts.size());
        classCounts.push_back(counts[v]);
      }
    }
    for (double c : classCounts) {
      add_class(list, c);
      // Each class count is cut to a whole number before summing, so classes of 2.5 and 2.5 total
      // 4 and do not match n = 5.
      total += static_cast<long long>(c);
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PopGenetics::check_hapl_freqs()");
  }
  // The classes are already in the list at this point, so a result of 0 does not mean the list is
  // unchanged.
  if (static_cast<double>(total) != n) {
    report(ERROR, my_string("PopGenetics::check_hapl_freqs"), 169);
    return 0;
  }
  return 1;
}

bool table_covers(const BnumMat& b, int rows, int cols) {
  return rows >= 0 && cols >= 0 && rows <= b.nRows && cols <= b.nCols &&
         static_cast<long>(b.cells.size()) >= rows;
}

bool table_finite(const BnumMat& b, int firstRow, int lastRow, int cols) {
  if (!table_covers(b, lastRow, cols)) return false;
  for (int j = std::max(firstRow, 1); j <= lastRow; ++j) {
    const std::vector<double>& row = b.cells[static_cast<std::size_t>(j - 1)];
    // Row j has no alleles beyond column j, so the scan stops at the diagonal, or earlier if the
    // stored row is shorter.
    const int last = std::min({j, cols, static_cast<int>(row.size())});
    for (int l = 0; l < last; ++l)
      if (!std::isfinite(row[static_cast<std::size_t>(l)])) return false;
  }
  return true;
}

int ensure_table(BnumMat& b, int& exist, double n, int k) {
  // Written as a negation so that a NaN sample size is refused too.
  if (!(n >= 0.0) || k < 0) return 0;
  // Sizes beyond the largest table are only asked for, never built.
  const int rows = n > BnumMat::max_rows ? BnumMat::max_rows + 1 : static_cast<int>(n);
  // With n = 25.7, a table of 26 rows is kept, while one of 25 rows is rebuilt with 35.
  if (!(n < b.nRows && k < b.nCols)) {
    int newRows = rows + 10;
    int newCols = k > BnumMat::max_cols ? BnumMat::max_cols + 10 : k + 10;
    // A sample the largest table can hold gets it rather than a refusal.
    if (rows <= BnumMat::max_rows && k <= BnumMat::max_cols) {
      newRows = std::min(newRows, BnumMat::max_rows);
      newCols = std::min(newCols, BnumMat::max_cols);
    }
    if (!b.re_allocate_matrix(newRows, newCols)) {
      exist = 0;
      return 0;
    }
  }
  // Only row [n] is tested, the one the probability functions read; smaller rows used in drawing
  // configurations are not examined here.
  return table_finite(b, rows, rows, k) ? 1 : 0;
}

namespace {

// ln(theta (theta + 1) ... (theta + n - 1) / n!), the Ewens normalising
// constant, and ln i!, both from the library's extended-precision log-gamma:
// S' = 1 - P(K < k) cancels, and the error of a shorter series would swamp
// small values of S'.
long double ln_normaliser(int n, double theta) {
  const long double t = theta;
  // At theta = 1 the rising product equals n!, so the result is 0 up to rounding.
  return std::lgamma(t + n) - std::lgamma(t) - std::lgamma(n + 1.0L);
}

long double ln_factorial(int i) { return std::lgamma(i + 1.0L); }

}  // namespace

double prob_exactly_k(const BnumMat& b, int k, int n, double theta) {
  if (theta <= 0.0) return k == 1 ? 1.0 : 0.0;
  if (theta > theta_limit || k > n || k < 1) return 0.0;
  if (!table_covers(b, n, k)) return not_available;
  const double bnk = b.cells[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)];
  if (!std::isfinite(bnk)) return not_available;
  const long double lnTheta = std::log(static_cast<long double>(theta));
  // The table entry carries k! / n!, so dividing by k! and by the normaliser leaves the Ewens
  // probability. For n = 2, k = 1 and theta = 1 the entry is 1/2 and the exponent 0, giving 1/2.
  return static_cast<double>(bnk * std::exp(k * lnTheta - ln_factorial(k) - ln_normaliser(n, theta)));
}

long double prob_less_than_k(const BnumMat& b, int k, int n, double theta) {
  // This test precedes the one for theta <= 0 because fewer than one allele is impossible even
  // when a single allele is certain.
  if (theta > theta_limit || k <= 1) return 0.0L;
  if (theta <= 0.0) return 1.0L;  // a single allele for sure
  // For k above n the sum covers the whole distribution and comes to about 1.
  const int last = std::min(k - 1, n);
  if (!table_finite(b, n, n, last)) return not_available;
  const std::vector<double>& row = b.cells[static_cast<std::size_t>(n - 1)];
  const long double lnTheta = std::log(static_cast<long double>(theta));
  const long double lnNorm = ln_normaliser(n, theta);
  // Extended precision keeps theta^i / i! in range for the largest tables.
  long double sum = 0.0L;
  for (int i = 1; i <= last; ++i)
    sum += static_cast<long double>(row[static_cast<std::size_t>(i - 1)]) *
           std::exp(i * lnTheta - ln_factorial(i) - lnNorm);
  return std::clamp(sum, 0.0L, 1.0L);
}

double expected_num_alleles(double theta, int n) {
  if (theta <= 0.0) return 1.0;
  double e = 0.0;
  // Each term is the chance that the next gene copy brings a new allele; theta = 1 and n = 3 give
  // 1 + 1/2 + 1/3, about 1.83.
  for (int i = 0; i < n; ++i) e += theta / (theta + i);
  return e;
}

double stream_uniform() {
  // ran3 takes a pointer, so a fresh local is set to 1 on each call to ask for the next deviate.
  long continueStream = 1;
  return ran3(&continueStream);
}

void draw_configuration(const BnumMat& b, int n, int k, std::vector<int>& counts, UniformSource uniform) {
  counts.clear();
  if (k < 1 || k > n) return;
  int r = n;
  int a = k;
  for (int allele = 0; allele < k - 1; ++allele, --a) {
    const double u = uniform() * b.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(a - 1)];
    // The largest count that still leaves one copy for each of the other a - 1 alleles. It is
    // taken without a comparison, so rounding in the sum cannot leave the draw without a result.
    const int last = r - a + 1;
    double total = 0.0;
    int j = 1;
    for (; j < last; ++j) {
      // The terms for all j add up to B(r, a), so j is drawn in proportion to its term. For n = 3
      // and k = 2, B(3, 2) = 1 and the first term is B(2, 1) = 0.5: a deviate up to 0.5 gives
      // counts 1, 2 and a larger one 2, 1.
      total += b.cells[static_cast<std::size_t>(r - j - 1)][static_cast<std::size_t>(a - 2)] / j;
      if (total >= u) break;
    }
    counts.push_back(j);
    r -= j;
  }
  counts.push_back(r);
}

}  // namespace ewens
