// Per-locus diversity of a sample: gene copies with data, number of
// alleles, observed and expected heterozygosity, allele-size range and the
// Garza-Williamson statistic, their means and standard deviations over
// loci, and the per-locus table of the result document.
#pragma once

#include <climits>
#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include "input/alldb.h"
#include "stats/nucdist.h"

// Whether an allele counts as data: its name does not begin with the
// missing-data character nor, for DNA data, with an ambiguity code.
inline bool is_usable_allele(std::string_view name, char missing, bool dnaData) {
  if (name.empty()) return true;
  if (name.front() == missing) return false;
  return !(dnaData && is_ambiguity_code(name.front()));
}

// Expected heterozygosity (1 - sum of squared counts / n^2) n / (n - 1) of
// the allele counts among n gene copies; 0 for n < 2.
double expected_heterozygosity(std::span<const double> counts, double n);
// The same from the sum of the squared counts.
double expected_heterozygosity_of_sums(double sumSquares, double n);

// The distinct usable alleles of one locus with their gene copies, in the
// order first met. Alleles are the same exactly when they are the same record.
class LocusAlleleTally {
public:
  // Haplotype form: `copies` gene copies carry the usable allele a.
  void add(TAllele* a, int copies);
  // Genotype form: `individuals` individuals carry a1 and a2, each usable or not.
  void add_genotype(TAllele* a1, bool usable1, TAllele* a2, bool usable2, int individuals);

  long long gene_copies() const { return geneCopies_; }
  int num_alleles() const { return static_cast<int>(alleles_.size()); }
  const std::vector<TAllele*>& alleles() const { return alleles_; }
  const std::vector<double>& copies() const { return copies_; }
  // Frequency of the i-th listed allele; 0 without gene copies.
  double frequency(int i) const;
  double expected_heterozygosity() const;
  // Heterozygous among the individuals typed at both copies; 0 when none.
  double observed_heterozygosity() const;
  // Forgets the locus counted, keeping the room for the next one.
  void clear();

private:
  void count(TAllele* a, int copies);

  std::vector<TAllele*> alleles_;
  std::vector<double> copies_;
  // Summed in 64 bits: the copies of many entries pass the int range.
  long long geneCopies_ = 0;
  long long typed_ = 0;
  long long heterozygous_ = 0;
};

// Enters `copies` gene copies of allele a at locus l into a database
// pooled over samples; an allele that is not usable enters with 0 copies,
// so that it exists there all the same.
inline void pool_allele(TAlleleDB& pooled, int l, const TAllele& a, int copies, bool usable) {
  pooled.InsertAllPos(l, a.name, usable ? static_cast<double>(copies) : 0.0);
}
// The alleles met at one locus of a sample with their gene copies, in the
// order first met, so that each distinct allele is judged, pooled and
// tallied once rather than once per haplotype or genotype.
class LocusAllelePool {
public:
  LocusAllelePool(char missing, bool dnaData) : missing_(missing), dnaData_(dnaData) {}
  // `copies` gene copies of allele a; returns whether a is usable.
  bool add(TAllele* a, int copies) {
    // Most copies carry the allele met last (at a monomorphic site, all).
    if (!entries_.empty() && entries_[last_].allele == a) {
      Entry& e = entries_[last_];
      e.copies += copies;
      ++e.hits;
      return e.usable;
    }
    return add_other(a, copies, 1);
  }
  // The same as `hits` additions of a totalling `copies` gene copies.
  bool add(TAllele* a, int copies, int hits) { return add_other(a, copies, hits); }
  // Every allele met into `pooled` at locus l, as pool_allele would enter
  // them one by one in the order met.
  void pool(TAlleleDB& pooled, int l) const;
  // The usable alleles into `tally`, as LocusAlleleTally::add in the order met.
  void tally(LocusAlleleTally& t) const;
  // Forgets the alleles met, keeping the room for the next locus.
  void clear() {
    entries_.clear();
    last_ = 0;
  }

private:
  struct Entry {
    TAllele* allele;
    int copies;
    int hits;  // additions of the allele
    bool usable;
  };
  bool add_other(TAllele* a, int copies, int hits);
  std::vector<Entry> entries_;
  std::size_t last_ = 0;  // entry of the allele met last
  char missing_;
  bool dnaData_;
};

// The sample's frequency of each listed allele into entry sampleIndex of the
// allele's per-population frequencies, where it has that entry; nothing
// for a locus without gene copies.
void store_sample_frequencies(const LocusAlleleTally& tally, int sampleIndex);

// A microsatellite allele's name read as a number (the standard text-to-
// double reading: "inf" and "nan" read as such); 0 for a name that is not
// a number.
double allele_size_value(std::string_view name);
// Size of a microsatellite allele: allele_size_value plus one half,
// truncated toward zero; 0 when that is not a finite int.
int allele_size(std::string_view name);

struct AlleleSizeStats {
  int minSize = INT_MAX;
  int maxSize = -INT_MAX;
  double meanSize = 0.0;  // weighted by the allele frequencies
  int range = 0;          // 0 when no allele was seen
  double garzaWilliamson = 0.0;  // number of alleles / (range + 1)
};
AlleleSizeStats allele_size_stats(const LocusAlleleTally& tally);

// One locus of the table.
struct LocusRow {
  long long geneCopies = 0;
  int numAlleles = 0;
  double obsHet = 0.0;
  double expHet = 0.0;
  bool polymorphic = false;
  AlleleSizeStats sizes;
};

struct MeanSd {
  double mean = 0.0;
  double sd = 0.0;
};
// Mean and standard deviation of m values, the variance with the factor
// m / (m - 1); a single value, or none, has standard deviation 0.
MeanSd mean_and_sd(std::span<const double> x);
// The same from the running sums of n values and of their squares: the
// variance (sumSquares - sum^2 / n) / (n - 1), an s.d. of 0 below two values
// or for a variance that rounding leaves not above 0; all 0 for no value.
MeanSd mean_and_sd_of_sums(double sum, double sumSquares, long n);
// The variance alone, 0 below two values.
double variance_of_sums(double sum, double sumSquares, long n);

// A locus where `hits` haplotypes carrying `copies` gene copies all hold
// allele a: pooled into `pooled` at locus l, its frequency stored for
// sample sampleIndex and its row formed into `row` (a fresh row, left so
// when a is not usable), as LocusAllelePool and LocusAlleleTally give them
// for that one allele, without their lists. Inline: most sites of
// sequences come here.
inline void count_one_allele(TAlleleDB& pooled, int l, TAllele& a, int copies, int hits, int sampleIndex,
                             char missing, bool dnaData, LocusRow& row) {
  const bool usable = is_usable_allele(a.name.view(), missing, dnaData);
  const bool refused = l < 0 || l > pooled.num_loci();
  for (int k = 0; k < (refused ? hits : 1); ++k) pool_allele(pooled, l, a, copies, usable);
  if (!usable) return;
  row.geneCopies = copies;
  row.numAlleles = 1;
  // One allele: 1 - n^2 / n^2 is exactly 0, and so is the heterozygosity;
  // its frequency n / n is exactly 1.
  row.expHet = 0.0;
  if (copies != 0 && sampleIndex >= 0 && sampleIndex < static_cast<int>(a.popFreq.size()))
    a.popFreq[static_cast<std::size_t>(sampleIndex)] = 1.0;
}

// Means and standard deviations over the polymorphic loci (the printed rows).
struct PolymorphicLocusStats {
  int count = 0;
  MeanSd geneCopies, numAlleles, obsHet, expHet, sizeRange, garzaWilliamson;
};
PolymorphicLocusStats polymorphic_locus_stats(std::span<const LocusRow> rows);

// The summaries a sample keeps for the summary tables. `sizesComputed` says
// whether the size statistics were formed (MICROSAT data; for genotypes only
// with a size flag).
struct LocusSummary {
  MeanSd geneCopies, numAlleles, expHet, sizeRange, garzaWilliamson;
};
LocusSummary stored_locus_summary(std::span<const LocusRow> rows, bool genotypeForm, bool dnaData,
                                  bool sizesComputed);
// The same with the rows' polymorphic_locus_stats formed already.
LocusSummary stored_locus_summary(std::span<const LocusRow> rows, const PolymorphicLocusStats& p, bool genotypeForm,
                                  bool dnaData, bool sizesComputed);

// The per-locus table: a row per polymorphic locus, then the means and
// standard deviations over them when there is one and at least two loci.
// The genotype form adds the observed heterozygosity; sizeColumns adds the
// allelic range and the Garza-Williamson statistic (MICROSAT data).
void write_locus_table(std::ostream& os, std::span<const LocusRow> rows, bool genotypeForm, bool sizeColumns);
// The same with the rows' polymorphic_locus_stats formed already.
void write_locus_table(std::ostream& os, std::span<const LocusRow> rows, const PolymorphicLocusStats& p,
                       bool genotypeForm, bool sizeColumns);
