/*
 * Turns the allele counts of a locus into diversity figures, then reduces rows of such figures to
 * means and standard deviations and prints them. A LocusAllelePool gathers alleles with their
 * usability and passes the usable ones to a LocusAlleleTally, from which frequencies,
 * heterozygosities and allele-size statistics are read. The LocusRow records go through
 * polymorphic_locus_stats, whose result serves both stored_locus_summary and write_locus_table.
 * Pool and tally add to what they already hold, so they must be cleared between loci.
 */
#include "stats/locusdiv.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <string>

#include "core/numtext.h"
#include "input/alldb.h"
#include "stats/nucdist.h"

// Nei, Molecular Evolutionary Genetics (1987), eq. 8.4; Garza and Williamson, Mol. Ecol. 10 (2001).

double expected_heterozygosity(std::span<const double> counts, double n) {
  // With counts 3 and 1 among n = 4 copies the sum of squares is 10, and the result is (1 - 10/16)
  // * 4/3 = 0.5.
  double s = 0.0;
  for (double c : counts) s += c * c;
  return expected_heterozygosity_of_sums(s, n);
}

double expected_heterozygosity_of_sums(double sumSquares, double n) {
  // One gene copy would make the divisor n - 1 zero.
  if (n < 2) return 0.0;
  return (1.0 - sumSquares / (n * n)) * n / (n - 1);
}

// Finds the allele by a linear search on its address. alleles_ and copies_ are parallel, so both
// must grow together. The totals are left to the callers, which know whether they count gene
// copies or individuals.
void LocusAlleleTally::count(TAllele* a, int copies) {
  for (std::size_t i = 0; i < alleles_.size(); ++i) {
    if (alleles_[i] == a) {
      copies_[i] += copies;
      return;
    }
  }
  alleles_.push_back(a);
  copies_.push_back(copies);
}

void LocusAlleleTally::clear() {
  alleles_.clear();
  copies_.clear();
  // The totals must go with the lists, or the next locus would divide its copies by a sum that
  // includes the old one.
  geneCopies_ = typed_ = heterozygous_ = 0;
}

void LocusAlleleTally::add(TAllele* a, int copies) {
  // Leaves typed_ and heterozygous_ alone, so a tally filled only this way has an observed
  // heterozygosity of 0.
  count(a, copies);
  geneCopies_ += copies;
}

// A homozygote passes through count twice and so gives its allele two copies per individual. Three
// individuals A/A and two A/B give A 8 copies and B 2, 10 gene copies, 5 typed and 2 heterozygous:
// observed heterozygosity 0.4.
void LocusAlleleTally::add_genotype(TAllele* a1, bool usable1, TAllele* a2, bool usable2, int individuals) {
  if (usable1) count(a1, individuals);
  if (usable2) count(a2, individuals);
  if (usable1 && usable2) {
    geneCopies_ += 2LL * individuals;
    typed_ += individuals;
    if (a1 != a2) heterozygous_ += individuals;
  } else if (usable1 || usable2) {
    // A half-typed individual still adds its one usable copy to the frequencies, but it is not
    // counted as typed, since its heterozygosity cannot be told.
    geneCopies_ += individuals;
  }
}

double LocusAlleleTally::frequency(int i) const {
  // Only the divisor is guarded; i must lie in 0 .. num_alleles() - 1.
  return geneCopies_ != 0 ? copies_[i] / static_cast<double>(geneCopies_) : 0.0;
}

double LocusAlleleTally::expected_heterozygosity() const {
  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // free function.
  return ::expected_heterozygosity(copies_, static_cast<double>(geneCopies_));
}

double LocusAlleleTally::observed_heterozygosity() const {
  return typed_ != 0 ? static_cast<double>(heterozygous_) / static_cast<double>(typed_) : 0.0;
}

// The slow path behind the inline add. An allele's name is judged only when it is first met, and
// later additions reuse the stored flag. Setting last_ lets the next copy of the same allele skip
// the search.
bool LocusAllelePool::add_other(TAllele* a, int copies, int hits) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.allele == a) {
      e.copies += copies;
      e.hits += hits;
      last_ = i;
      return e.usable;
    }
  }
  const bool usable = is_usable_allele(a->name.view(), missing_, dnaData_);
  // Taken before the push, the size is the index the new entry is about to get.
  last_ = entries_.size();
  entries_.push_back({a, copies, hits, usable});
  return usable;
}

// Unusable entries are passed on too, and pool_allele enters them with 0 copies. An allele added
// three times with 2 copies each makes one call with 6 copies, or three such calls at a refused
// locus.
void LocusAllelePool::pool(TAlleleDB& pooled, int l) const {
  // A locus the database cannot take reports each refused entry, as the
  // entries one by one would.
  const bool refused = l < 0 || l > pooled.num_loci();
  for (const Entry& e : entries_)
    for (int k = 0; k < (refused ? e.hits : 1); ++k) pool_allele(pooled, l, *e.allele, e.copies, e.usable);
}

void LocusAllelePool::tally(LocusAlleleTally& t) const {
  for (const Entry& e : entries_)
    if (e.usable) t.add(e.allele, e.copies);
}

void store_sample_frequencies(const LocusAlleleTally& tally, int sampleIndex) {
  if (tally.num_alleles() == 0 || tally.gene_copies() == 0 || sampleIndex < 0) return;
  for (int i = 0; i < tally.num_alleles(); ++i) {
    auto& freqs = tally.alleles()[static_cast<std::size_t>(i)]->popFreq;
    // The length is checked per allele, so a record with too few entries is skipped while the
    // others are still written.
    if (sampleIndex < static_cast<int>(freqs.size())) freqs[static_cast<std::size_t>(sampleIndex)] = tally.frequency(i);
  }
}

double allele_size_value(std::string_view name) {
  // strtod needs a terminated string, which a string_view does not promise, hence the copy. It
  // reads the longest numeric beginning, so "12a" gives 12.
  const std::string text(name);
  return std::strtod(text.c_str(), nullptr);
}

int allele_size(std::string_view name) {
  const double v = allele_size_value(name) + 0.5;
  // Converting a double outside the int range is undefined, so such values are caught first. The
  // bounds lie one beyond the int limits because truncation brings 2147483647.5 back into range.
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return 0;
  return static_cast<int>(v);
}

// Sizes 100, 102 and 106 give a range of 6 and a Garza-Williamson value of 3/7. The numerator
// counts distinct allele records, so two alleles of equal size count as two.
AlleleSizeStats allele_size_stats(const LocusAlleleTally& tally) {
  AlleleSizeStats s;
  const int k = tally.num_alleles();
  for (int i = 0; i < k; ++i) {
    const int size = allele_size(tally.alleles()[i]->name.view());
    // Two separate tests, not an else: the first allele has to replace both start values.
    if (size < s.minSize) s.minSize = size;
    if (size > s.maxSize) s.maxSize = size;
    s.meanSize += size * tally.frequency(i);
  }
  // A locus without data has no range; its start values would not fit.
  s.range = k > 0 ? s.maxSize - s.minSize : 0;
  s.garzaWilliamson = static_cast<double>(k) / (s.range + 1.0);
  return s;
}

namespace {

// Running sums of values taken in order, and their mean and standard
// deviation as mean_and_sd gives them: the same additions in the same order.
struct RunningMoments {
  double sum = 0.0;
  double sum2 = 0.0;
  std::size_t n = 0;
  void add(double v) {
    sum += v;
    sum2 += v * v;
    ++n;
  }
  MeanSd mean_and_sd() const {
    MeanSd r;
    if (n == 0) return r;
    const double m = static_cast<double>(n);
    r.mean = sum / m;
    if (n < 2) return r;  // one value: variance 0
    // Mean square minus squared mean, scaled to the m - 1 divisor. Values 1, 2, 3 have sums 6 and
    // 14, so (14/3 - 4) * 3/2 = 1.
    const double var = (sum2 / m - r.mean * r.mean) * m / (m - 1);
    // Rounding can leave the variance of equal values slightly below 0, where the square root
    // would be NaN.
    r.sd = var > 0 ? std::sqrt(var) : 0.0;
    return r;
  }
};

}  // namespace

MeanSd mean_and_sd(std::span<const double> x) {
  RunningMoments s;
  for (double v : x) s.add(v);
  return s.mean_and_sd();
}

MeanSd mean_and_sd_of_sums(double sum, double sumSquares, long n) {
  MeanSd r;
  if (n <= 0) return r;
  const double m = static_cast<double>(n);
  r.mean = sum / m;
  const double var = variance_of_sums(sum, sumSquares, n);
  r.sd = var > 0 ? std::sqrt(var) : 0.0;
  return r;
}

double variance_of_sums(double sum, double sumSquares, long n) {
  if (n < 2) return 0.0;
  const double m = static_cast<double>(n);
  // Algebraically the same as the variance in RunningMoments but rounded differently, so the last
  // digits of the two may differ. Sums 6 and 14 of three values give (14 - 12) / 2 = 1.
  return (sumSquares - sum * sum / m) / (m - 1);
}

namespace {

template <class Get>
MeanSd column_stats(std::span<const LocusRow> rows, bool polymorphicOnly, Get get) {
  RunningMoments s;
  for (const LocusRow& r : rows)
    if (!polymorphicOnly || r.polymorphic) s.add(get(r));
  return s.mean_and_sd();
}

template <class Get>
double polymorphic_sum(std::span<const LocusRow> rows, Get get) {
  double s = 0.0;
  for (const LocusRow& r : rows)
    if (r.polymorphic) s += get(r);
  return s;
}

// These readers fix how each column becomes a double, so the statistics and the stored summary
// take the same values from a row.
constexpr auto copies_of = [](const LocusRow& r) { return static_cast<double>(r.geneCopies); };
constexpr auto alleles_of = [](const LocusRow& r) { return static_cast<double>(r.numAlleles); };
constexpr auto obs_het_of = [](const LocusRow& r) { return r.obsHet; };
constexpr auto exp_het_of = [](const LocusRow& r) { return r.expHet; };
constexpr auto range_of = [](const LocusRow& r) { return static_cast<double>(r.sizes.range); };
constexpr auto gw_of = [](const LocusRow& r) { return r.sizes.garzaWilliamson; };

}  // namespace

PolymorphicLocusStats polymorphic_locus_stats(std::span<const LocusRow> rows) {
  // All columns in one pass over the rows, each summed in row order.
  std::array<RunningMoments, 6> s;
  for (const LocusRow& r : rows) {
    if (!r.polymorphic) continue;
    s[0].add(copies_of(r));
    s[1].add(alleles_of(r));
    s[2].add(obs_het_of(r));
    s[3].add(exp_het_of(r));
    s[4].add(range_of(r));
    s[5].add(gw_of(r));
  }
  PolymorphicLocusStats p;
  // Each polymorphic row adds once to every column, so any of the six counters would give the
  // number of loci.
  p.count = static_cast<int>(s[0].n);
  p.geneCopies = s[0].mean_and_sd();
  p.numAlleles = s[1].mean_and_sd();
  p.obsHet = s[2].mean_and_sd();
  p.expHet = s[3].mean_and_sd();
  p.sizeRange = s[4].mean_and_sd();
  p.garzaWilliamson = s[5].mean_and_sd();
  return p;
}

LocusSummary stored_locus_summary(std::span<const LocusRow> rows, bool genotypeForm, bool dnaData,
                                  bool sizesComputed) {
  return stored_locus_summary(rows, polymorphic_locus_stats(rows), genotypeForm, dnaData, sizesComputed);
}

LocusSummary stored_locus_summary(std::span<const LocusRow> rows, const PolymorphicLocusStats& p, bool genotypeForm,
                                  bool dnaData, bool sizesComputed) {
  LocusSummary s;
  // The same test decides whether write_locus_table prints its mean and s.d. rows.
  if (p.count >= 1 && rows.size() >= 2) {
    // Genotypic DNA data take heterozygosity and allele number over the polymorphic loci only, but
    // gene copies over all rows. Other data take all three over all rows.
    const bool printedOnly = genotypeForm && dnaData;
    if (printedOnly) {
      s.geneCopies = column_stats(rows, false, copies_of);
      s.expHet = p.expHet;
      s.numAlleles = p.numAlleles;
    } else {
      // The three columns in one pass, each summed in row order.
      RunningMoments copies, expHet, alleles;
      for (const LocusRow& r : rows) {
        copies.add(copies_of(r));
        expHet.add(exp_het_of(r));
        alleles.add(alleles_of(r));
      }
      s.geneCopies = copies.mean_and_sd();
      s.expHet = expHet.mean_and_sd();
      s.numAlleles = alleles.mean_and_sd();
    }
    // The size columns cover the polymorphic loci in either case; when sizes were not computed
    // they keep their zeros.
    if (sizesComputed) {
      s.sizeRange = p.sizeRange;
      s.garzaWilliamson = p.garzaWilliamson;
    }
    return s;
  }
  // Reached with fewer than two rows or with no polymorphic one. The sum is then the value of the
  // single polymorphic row, or 0, and the standard deviations stay 0.
  s.expHet.mean = polymorphic_sum(rows, exp_het_of);
  s.geneCopies.mean = polymorphic_sum(rows, copies_of);
  // Unlike the sums around it, this takes the first row whether or not it is polymorphic.
  s.numAlleles.mean = rows.empty() ? 0.0 : rows.front().numAlleles;
  if (sizesComputed) {
    s.sizeRange.mean = polymorphic_sum(rows, range_of);
    s.garzaWilliamson.mean = polymorphic_sum(rows, gw_of);
  }
  return s;
}

namespace {

// The text of a table built in memory and handed to the stream at once,
// as the stream would write it in its fill character; a stream showing
// plus signs gets its fixed numbers from the stream itself.
class TableText {
public:
  // Fill and sign flag are read once here, so changes made to the stream afterwards do not reach
  // the buffered text.
  explicit TableText(std::ostream& os)
      : os_(os), fill_(os.fill()), streamNumbers_((os.flags() & std::ios::showpos) != 0) {}
  // Writes what is still buffered; the stream must therefore outlive this object.
  ~TableText() { flush(); }
  void text(std::string_view t, int width = 0) { line_.right(t, width, fill_); }
  void integer(long long v, int width) { line_.integer(v, width, fill_); }
  void fixed(double v, int width, int decimals) {
    if (!streamNumbers_) return line_.fixed(v, width, decimals, fill_);
    // The buffered text has to go out first, or the number would land ahead of the columns to its
    // left.
    flush();
    put_fixed(os_, v, width, decimals);
  }
  void flush() {
    put_text(os_, line_.view());
    line_.clear();
  }

private:
  std::ostream& os_;
  TextLine line_;
  char fill_;
  bool streamNumbers_;
};

}  // namespace

void write_locus_table(std::ostream& os, std::span<const LocusRow> rows, bool genotypeForm, bool sizeColumns) {
  write_locus_table(os, rows, polymorphic_locus_stats(rows), genotypeForm, sizeColumns);
}

void write_locus_table(std::ostream& os, std::span<const LocusRow> rows, const PolymorphicLocusStats& p,
                       bool genotypeForm, bool sizeColumns) {
  const std::string dashes(sizeColumns ? 69 : 49, '-');
  // What writing the table piece by piece leaves on the stream.
  os.setf(std::ios::right, std::ios::adjustfield);
  os.setf(std::ios::showpoint);
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(5);
  TableText t(os);
  t.text("\n\nResults are only shown for polymorphic loci\n");
  t.text(dashes);
  t.text("\n");
  // The width includes the newline: the 5 characters get 11 fill characters in front, so the word
  // ends in column 15, directly above "gene".
  t.text("Num.\n", 16);
  t.text("gene", 15);
  t.text("Num.", 9);
  if (genotypeForm) {
    t.text("Obs.", 12);
    t.text("Exp.", 10);
  } else {
    t.text("Exp.", 12);
  }
  if (sizeColumns) {
    t.text("Allelic", 10);
    t.text("G-W", 11);
  }
  t.text("\n");
  t.text("Locus#", 6);
  t.text("copies", 10);
  t.text("alleles", 10);
  if (genotypeForm) t.text("Het.", 10);
  t.text("Het", 10);
  if (sizeColumns) {
    t.text("range", 10);
    t.text("stat.", 12);
  }
  t.text("\n");
  t.text(dashes);
  t.text("\n");
  for (std::size_t l = 0; l < rows.size(); ++l) {
    const LocusRow& r = rows[l];
    if (!r.polymorphic) continue;
    // Numbered by position among all rows, so skipped monomorphic loci leave gaps: polymorphic
    // rows 0 and 2 print as 1 and 3.
    t.integer(static_cast<long long>(l + 1), 6);
    t.integer(r.geneCopies, 10);
    t.integer(r.numAlleles, 10);
    if (genotypeForm) t.fixed(r.obsHet, 10, 5);
    t.fixed(r.expHet, 10, 5);
    if (sizeColumns) {
      t.integer(r.sizes.range, 10);
      t.fixed(r.sizes.garzaWilliamson, 12, 5);
    }
    t.text("\n");
  }
  t.text(dashes);
  t.text("\n");
  if (p.count >= 1 && rows.size() >= 2) {
    // The member pointer picks mean or sd out of each pair, so both rows share one layout. The
    // widths must match those of the locus rows above.
    auto statsRow = [&](const char* label, double MeanSd::* field) {
      t.text(label, 6);
      t.fixed(p.geneCopies.*field, 10, 3);
      t.fixed(p.numAlleles.*field, 10, 3);
      if (genotypeForm) t.fixed(p.obsHet.*field, 10, 5);
      t.fixed(p.expHet.*field, 10, 5);
      if (sizeColumns) {
        t.fixed(p.sizeRange.*field, 10, 3);
        t.fixed(p.garzaWilliamson.*field, 12, 5);
      }
      t.text("\n");
    };
    statsRow("Mean", &MeanSd::mean);
    statsRow("s.d.", &MeanSd::sd);
    t.text("\n");
    t.text(dashes);
    t.text("\n");
  }
  t.text("\n");
}
