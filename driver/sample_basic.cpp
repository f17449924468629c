// Basic indices over samples: sizes, expected heterozygosity, theta(H) and
// the numbers of alleles per locus, then the size tables of microsatellite
// data and the exports of the pass.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/sample_tables.h"
#include "driver/thetah.h"
#include "input/alldb.h"
#include "stats/locusdiv.h"

namespace {

constexpr double kThetaOfFullHeterozygosity = 9999.0;

// Mean and s.d. of the values that are known (0 and 0 when none is).
MeanSd known_mean_and_sd(const std::vector<double>& values) {
  std::vector<double> known;
  for (double v : values)
    if (!std::isnan(v)) known.push_back(v);
  return mean_and_sd(known);
}

int num_loci_of_pass(const SummaryPass& pass) { return static_cast<int>(pass.samples.front()->locusExpHet.count()); }

const TLocus* pooled_locus(int l) {
  return l < PopGenetics::globalAllelicDB.num_loci() ? PopGenetics::globalAllelicDB.locus_at(l) : nullptr;
}

// Whether the row of a per-locus table repeats the row of the locus before:
// every sample's entry and the third cell hold the same values, bit for bit.
template <class T>
class LocusRowRepeats {
public:
  LocusRowRepeats(const SummaryPass& pass, MY_TArrayAsVector<T> PopGenetics::*list) {
    lists_.reserve(pass.samples.size());
    for (const PopGenetics* p : pass.samples) {
      const MY_TArrayAsVector<T>& values = p->*list;
      lists_.push_back({values.count() > 0 ? &values[0] : nullptr, values.count()});
    }
  }
  // Asked for each locus in turn, from 0.
  bool as_before(int l, double tail) {
    const bool sameTail = l > 0 && same_bits(tail, lastTail_);
    lastTail_ = tail;
    if (!sameTail) return false;
    for (const List& list : lists_) {
      // Entries beyond the list show N.A.
      if (l >= list.count) {
        if (l == list.count) return false;
        continue;
      }
      if (!same_bits(static_cast<double>(list.values[l]), static_cast<double>(list.values[l - 1]))) return false;
    }
    return true;
  }

private:
  static bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  struct List {
    const T* values;
    long count;
  };
  std::vector<List> lists_;
  double lastTail_ = 0.0;
};

// The rows of a per-locus table, one per locus in turn: a row repeating the
// one before waits, with the others like it, to be written as a run.
template <class T>
class LocusRows {
public:
  LocusRows(TableWriter& w, MY_TArrayAsVector<T> PopGenetics::*list)
      : w_(w), list_(list), same_(w.pass, list), rows_(w.out) {}
  LocusRows(const LocusRows&) = delete;
  LocusRows& operator=(const LocusRows&) = delete;
  ~LocusRows() { write_run(); }

  // Locus l with the third cell `tail`.
  void add(int l, double tail, RowForm form, const RowLayout& layout, int tailDecimals) {
    if (same_.as_before(l, tail) && rows_.can_repeat()) {
      if (run_ == 0) runStart_ = l;
      ++run_;
      return;
    }
    write_run();
    w_.locus_cells_into(cells_, list_, l);
    rows_.row_with_tail(l + 1, cells_, form, layout, classify_cell(tail, form), tailDecimals);
  }

private:
  void write_run() {
    if (run_ > 0) rows_.repeat_with_labels(runStart_ + 1, run_);
    run_ = 0;
  }
  TableWriter& w_;
  MY_TArrayAsVector<T> PopGenetics::*list_;
  LocusRowRepeats<T> same_;
  RowBatch rows_;
  std::vector<Cell> cells_;
  long long runStart_ = 0;
  long long run_ = 0;
};

void write_basic_properties(TableWriter& w) {
  const TableSpec& table = kBasicTable;
  const int length = w.begin(table);
  const RowLayout layout = w.layout(20, -1, 3);
  const RowForm plain = RowForm::Plain;
  w.row("No. of gene copies", w.cells(plain, [](const PopGenetics& p) { return static_cast<long long>(p.sampleSize); }),
        plain, layout);
  w.row("No. of loci", w.cells(plain, [](PopGenetics& p) { return p.num_loci(); }), plain, layout);
  w.row("No. of usable loci", w.cells(plain, [](const PopGenetics& p) { return p.numUsableSites; }), plain, layout);
  const bool sites = w.dna_or_rflp();
  const std::vector<Cell> polym = w.over_sites(w.cells(plain, [sites](const PopGenetics& p) {
    return sites ? substitution_sites(p) : static_cast<double>(p.numPolymorphicSites);
  }));
  const RowSummary s = w.row("No. of polym. loci", polym, plain, layout);
  store_cells(w.sumStat.allS, polym);
  store_summary(s, w.sumStat.wantMeanS, w.sumStat.meanS, w.sumStat.wantSdS, w.sumStat.sdS);
  w.end(table, length);
}

void write_expected_heterozygosity(TableWriter& w, int L) {
  const TableSpec& table = kHeterozygosityTable;
  const int length = w.begin(table);
  const RowLayout layout = w.layout(6, 5, 5);
  const RowForm plain = RowForm::Plain;
  std::vector<double> pooled;  // the non-zero pooled heterozygosities
  {
    LocusRows rows(w, &PopGenetics::locusExpHet);
    for (int l = 0; l < L; ++l) {
      const TLocus* locus = pooled_locus(l);
      const double h = locus ? computeHeterozygosity(locus) : kNotAvailable;
      rows.add(l, h, plain, layout, 5);
      if (!std::isnan(h) && h != 0.0) pooled.push_back(h);
    }
  }
  const MeanSd pooledSummary = mean_and_sd(pooled);
  if (L >= 1) w.line(length);

  const std::vector<Cell> v =
      w.cells(plain, [L](const PopGenetics& p) { return L >= 1 ? p.meanExpHet : p.geneDiversity; });
  w.put("Mean", v, plain, layout);
  w.tail(pooledSummary.mean, 5);
  w.out << "\n";

  // The slots hold the gene diversity of each sample, or the mean over loci
  // for genotypes of unknown phase; a diversity that was not computed is -1.
  TSumStat& ss = w.sumStat;
  const bool unphased = w.unphased();
  // The gene diversity of one gene copy is not defined: it shows 0.
  const std::vector<Cell> h = w.over_haplotypes(
      unphased ? v
               : w.conventional_unless(w.cells(RowForm::Guarded, [](const PopGenetics& p) { return p.geneDiversity; }),
                                       [](const PopGenetics& p) { return p.sampleSize > 1; }));
  const std::vector<Cell> hSd =
      w.over_haplotypes(unphased ? w.cells(plain, [](const PopGenetics& p) { return p.sdExpHet; })
                                 : w.cells(plain, [](const PopGenetics& p) { return p.geneDiversitySd; }));
  store_cells(ss.allH, h);
  store_cells(ss.allSdH, hSd);
  store_summary(summarize_row(h, RowForm::Guarded), ss.wantMeanH, ss.meanH, ss.wantSdH, ss.sdH);
  if (ss.wantTotH) ss.totH = pooledSummary.mean;

  if (L >= 1) {
    w.put("s.d.", w.cells(plain, [](const PopGenetics& p) { return p.sdExpHet; }), plain, layout);
    w.tail(pooledSummary.sd, 5);
    w.out << "\n";
  }
  w.end(table, length);
}

void write_theta_h(TableWriter& w, int L) {
  const bool stepwise = w.pass.dataType == MICROSAT;
  const TableSpec& table = stepwise ? kThetaHStepwiseTable : kThetaHInfiniteAllelesTable;
  const int length = w.begin(table);
  const RowLayout layout = w.layout(6, 5, 5);
  const RowForm plain = RowForm::Plain;
  // A locus that gives no finite theta shows N.A. and does not count.
  auto locusTheta = [stepwise](double h) {
    const std::optional<double> t =
        stepwise ? (h > 0.0 ? theta_h_stepwise(h) : std::nullopt) : theta_h_infinite_alleles(h);
    return t.value_or(kNotAvailable);
  };
  for (int l = 0; l < L; ++l)
    w.row(std::to_string(l + 1),
          w.cells(plain, [l, &locusTheta](const PopGenetics& p) { return locusTheta(locus_entry(p.locusExpHet, l)); }),
          plain, layout);
  w.line(length);
  std::vector<Cell> fromMean;
  for (const PopGenetics* p : w.pass.samples) {
    const double H = p->meanExpHet;
    if (stepwise && H == 1.0) {
      // Shown as 9999, a stand-in for an infinite theta, and left out of the mean.
      fromMean.push_back({kThetaOfFullHeterozygosity, CellKind::Infinite});
      continue;
    }
    const std::optional<double> t = stepwise ? theta_h_stepwise(H) : theta_h_infinite_alleles(H);
    fromMean.push_back(classify_cell(t.value_or(kNotAvailable), plain));
  }
  w.row("Theta from\nMean H", fromMean, plain, layout);
  w.end(table, length);
}

// The number of alleles of each pooled locus, an allele named by the
// missing-data character left out; NaN for a locus the database lacks.
std::vector<double> pooled_allele_numbers(int L, char missing) {
  std::vector<double> K;
  for (int l = 0; l < L; ++l) {
    const TLocus* locus = pooled_locus(l);
    if (!locus) {
      K.push_back(kNotAvailable);
      continue;
    }
    int k = locus->num_alleles();
    for (int i = 0; i < locus->num_alleles(); ++i) {
      const TAllele* a = locus->alleles[i];
      if (a && a->name.len() > 0 && a->name[0] == missing) {
        --k;
        break;
      }
    }
    K.push_back(k);
  }
  return K;
}

void write_number_of_alleles(TableWriter& w, int L, const std::vector<double>& K) {
  const TableSpec& table = kNumAllelesTable;
  const int length = w.begin(table);
  const RowForm plain = RowForm::Plain;
  std::vector<double> polymorphicK;
  const RowLayout rowLayout = w.layout(6, -1, 3);
  {
    LocusRows rows(w, &PopGenetics::locusNumAlleles);
    for (int l = 0; l < L; ++l) {
      const double k = K[static_cast<std::size_t>(l)];
      rows.add(l, k, plain, rowLayout, -1);
      if (k > 1) polymorphicK.push_back(k);
    }
  }
  const MeanSd allLoci = known_mean_and_sd(K);
  const MeanSd polymorphicLoci = mean_and_sd(polymorphicK);
  const MeanSd& reported = w.pass.dataType == DNA ? polymorphicLoci : allLoci;
  if (L >= 1) w.line(length);

  const RowLayout layout = w.layout(6, 3, 3);
  const std::vector<Cell> v = w.cells(plain, [](const PopGenetics& p) { return p.meanNumAlleles; });
  w.put("Mean", v, plain, layout);
  w.tail(allLoci.mean, 3);
  w.out << "\n";

  // The slots hold the numbers of haplotypes, or the means over loci for
  // genotypes of unknown phase.
  TSumStat& ss = w.sumStat;
  const bool unphased = w.unphased();
  const std::vector<Cell> k =
      w.over_haplotypes(unphased ? v : w.cells(plain, [](const PopGenetics& p) { return p.haplotype_count(); }));
  const std::vector<Cell> kSd =
      w.over_haplotypes(unphased ? w.cells(plain, [](const PopGenetics& p) { return p.sdNumAlleles; })
                                 : w.cells(plain, [](const PopGenetics&) { return 0; }));
  store_cells(ss.allK, k);
  store_cells(ss.allSdK, kSd);
  store_summary(summarize_row(k, plain), ss.wantMeanK, ss.meanK, ss.wantSdK, ss.sdK);
  if (ss.wantTotK) ss.totK = unphased ? reported.mean : w.pass.numHaplotypeDefinitions;

  if (L >= 1) {
    w.put("s.d.", w.cells(plain, [](const PopGenetics& p) { return p.sdNumAlleles; }), plain, layout);
    w.tail(reported.sd, 3);
    w.out << "\n";
  }
  w.end(table, length);
}

void run_exports(TableWriter& w) {
  settings& s = w.options;
  if (s.ComputeMissDataFreq) {
    PopGenetics::globalAllelicDB.destroy();
    for (PopGenetics* p : w.pass.samples) {
      if (s.genotypic_data)
        p->computeAlleFreqDipl(p->phenotypes, s);
      else
        p->computeAlleFreqHapl(s);
    }
  }
  // The allele-frequency export and the site-frequency spectra are supplied
  // by the samples of the pass once they exist.
  if (s.ComputeAllAlleleFreqs && w.pass.exportAlleleFrequencies) w.pass.exportAlleleFrequencies(s);
  if ((s.ComputePopSFS || s.ComputeJointSFS || s.ComputeMultiSFS) && w.pass.exportSiteFrequencySpectra)
    w.pass.exportSiteFrequencySpectra(s);
}

}  // namespace

void write_basic_section(TableWriter& w) {
  const int L = num_loci_of_pass(w.pass);
  write_basic_properties(w);
  write_expected_heterozygosity(w, L);
  if (w.pass.dataType == MICROSAT || w.pass.dataType == STANDARD) write_theta_h(w, L);
  const std::vector<double> K = pooled_allele_numbers(L, w.pass.missingData);
  write_number_of_alleles(w, L, K);
  if (w.pass.dataType == MICROSAT) write_size_tables(w, K);
  run_exports(w);
}
