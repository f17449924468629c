/*
 * Draws random allele configurations for a given number of alleles, pools haplotypes at distance 0
 * and formats test results. draw_configuration calls draw_allele_count once per allele except the
 * last, while first_rand_freq takes only the first of those steps. Results of many draws are
 * summed in AHaplFreq objects with +=, and calc_mean_freq then turns the sums into means.
 * check_hapl_freqs and redundant_haplotypes both look for zeros in the lower triangle, but they
 * treat chains of zeros differently.
 */
#include "stats/ewens.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>

#include "config/escape.h"
#include "core/numtext.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/random.h"
#include "core/report.h"
#include "config/settings.h"
#include "stats/locusdiv.h"

// Ewens, Theoretical Population Biology 3 (1972): the sampling distribution
// of allele counts under the infinite-alleles model.

void AHaplFreq::calc_mean_freq(int nSim, int n) {
  if (n == 0 || nSim <= 0) {
    sum = sumSquares = mean = sd = 0.0;
    return;
  }
  // Rounding can leave a constant class a tiny negative variance: s.d. 0.
  const MeanSd m = mean_and_sd_of_sums(sum, sumSquares, nSim);
  mean = m.mean;
  sd = m.sd;
  // The running sums are overwritten by relative values, so this must run once, after the last
  // addition. A sum of 50 over 10 samples with n = 20 gives mean 5 and leaves 0.25 in sum.
  sum = mean / n;
  sumSquares = sd / n;
}

AHaplFreq& AHaplFreq::operator+=(const AHaplFreq& other) {
  // Only the sums are added; mean and sd keep their old values until calc_mean_freq sets them.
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
  os << std::showpoint << std::right << std::setprecision(f.decimals);
  // On a stream that was in scientific notation the pair means general notation.
  if ((os.flags() & std::ios::floatfield) != std::ios::fixed) return os << std::setw(f.width) << f.value;
  // Clears a width still pending on the stream, since put_fixed gets its width as an argument.
  os.width(0);
  put_fixed(os, f.value, f.width, f.decimals);
  return os;
}

std::ostream& operator<<(std::ostream& os, Right r) {
  return os << std::right << std::setprecision(r.precision) << std::setw(r.width) << r.value;
}

void put_batch_prefix(std::ostream& os, const my_string& sample) {
  // Each record in the same number format, whatever the records before it
  // in the file left on the stream.
  reset_number_format(os);
  os << "\"" << esc::batch_field(settings::input_file.view(), true) << "\"\t\""
     << esc::batch_field(sample.view(), true) << "\"\t";
}

long add_class(HaplClassList& list, double count) {
  auto entry = std::make_unique<AHaplFreq>(count, count * count);
  // The unique_ptr keeps the entry until Add has returned an index, so a failure frees it. As the
  // list is sorted, adding a larger class later can shift that index.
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
  // A null entry counts as 0 rather than being skipped, so positions still match the haplotype
  // list.
  for (long i = 0; i < haplotypes.count(); ++i) v.push_back(haplotypes[i] ? haplotypes[i]->count : 0.0);
  return v;
}

int check_hapl_freqs(const RectMat& dist, const std::vector<double>& counts, double n, HaplClassList& list) {
  const int m = static_cast<int>(counts.size());
  if (dist.nRows < m || dist.nCols < m) return 0;
  long long total = 0;
  try {
    std::vector<double> classCounts;
    std::vector<int> classOf(counts.size());
    for (int v = 0; v < m; ++v) {
      int w = 0;
      while (w < v && dist(v, w) != 0.0) ++w;
      if (w < v) {
        // Joining through w makes chains merge: if d(1,0) = 0 and d(2,1) = 0 but d(2,0) = 1,
        // haplotype 2 still lands in the class of 0.
        classOf[v] = classOf[w];
        classCounts[classOf[v]] += counts[v];
      } else {
        classOf[v] = static_cast<int>(classCounts.size());
        classCounts.push_back(counts[v]);
      }
    }
    for (double c : classCounts) {
      add_class(list, c);
      // Each class count is cut to a whole number before it is added, so fractional counts can
      // make the total miss n.
      total += static_cast<long long>(c);
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PopGenetics::check_hapl_freqs()");
  }
  // The classes are in the list before this check, so a return of 0 does not mean that the list is
  // empty.
  if (static_cast<double>(total) != n) {
    report(ERROR, my_string("PopGenetics::check_hapl_freqs"), 169);
    return 0;
  }
  return 1;
}

double stream_uniform() {
  long continueStream = 1;
  return ran3(&continueStream);
}

int draw_allele_count(const BnumMat& b, int r, int a, double u) {
  // B(r, a) is stored at cells[r - 1][a - 1]. The sum below reads column a - 2, which is why a
  // must be at least 2.
  const double target = u * b.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(a - 1)];
  // The other a - 1 alleles need one copy each: with r = 5 and a = 3, at most 3 can go to this
  // one. The loop ends there without reading the table for that count.
  const int last = r - a + 1;
  double total = 0.0;
  int j = 1;
  for (; j < last; ++j) {
    total += b.cells[static_cast<std::size_t>(r - j - 1)][static_cast<std::size_t>(a - 2)] / j;
    if (total >= target) break;
  }
  return j;
}

void draw_configuration(const BnumMat& b, int n, int k, std::vector<int>& counts, UniformSource uniform) {
  counts.clear();
  if (k < 1 || k > n) return;
  int r = n;
  int a = k;
  // Both r and a shrink with each draw, so the next one is conditional on what is left. For n = 10
  // and k = 3, draws of 4 and 5 leave 1 copy for the last allele.
  for (int allele = 0; allele < k - 1; ++allele, --a) {
    const int j = draw_allele_count(b, r, a, uniform());
    counts.push_back(j);
    r -= j;
  }
  counts.push_back(r);
}

AHaplFreq first_rand_freq(const BnumMat& b, int n, int k, UniformSource uniform) {
  if (k < 1 || k > n) return AHaplFreq();
  // A single allele takes all copies without using a deviate, so the random stream does not
  // advance.
  const double count = k == 1 ? n : draw_allele_count(b, n, k, uniform());
  return AHaplFreq(count, count * count);
}

std::vector<int> redundant_haplotypes(const RectMat& dist, int m) {
  std::vector<int> keeper(static_cast<std::size_t>(std::max(m, 0)));
  for (int v = 0; v < m; ++v) keeper[v] = v;
  if (dist.nRows < m || dist.nCols < m) return keeper;
  for (int i = 0; i < m; ++i) {
    // An absorbed haplotype absorbs no others. In a chain with d(1,0) = 0, d(2,1) = 0 and d(2,0) =
    // 1, haplotype 2 keeps itself, unlike in check_hapl_freqs.
    if (keeper[i] != i) continue;
    for (int j = i + 1; j < m; ++j)
      if (keeper[j] == j && dist(j, i) == 0.0) keeper[j] = i;
  }
  return keeper;
}

}  // namespace ewens
