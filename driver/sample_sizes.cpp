// Microsatellite size tables over samples: allelic size range, the
// Garza-Williamson index and its form scaled to the pooled size range.
#include <optional>
#include <string>
#include <vector>

#include "driver/garza_williamson.h"
#include "driver/sample_tables.h"
#include "stats/locusdiv.h"

namespace {

// Pooled size range of each locus; none for a locus where no sample holds
// an allele.
std::vector<std::optional<long long>> pooled_ranges(const SummaryPass& pass, int L) {
  // Gets one entry per locus, empty ones included, so that the tables can index it by locus number
  // without a check.
  std::vector<std::optional<long long>> R;
  for (int l = 0; l < L; ++l) {
    std::vector<int> low, high;
    for (const PopGenetics* p : pass.samples) {
      // A sample whose list ends before this locus adds nothing to the pooled range, rather than a
      // size of 0 that would stretch it.
      if (l < p->locusMinSize.count()) low.push_back(p->locusMinSize[l]);
      if (l < p->locusMaxSize.count()) high.push_back(p->locusMaxSize[l]);
    }
    R.push_back(pooled_size_range(low, high));
  }
  return R;
}

double value_or_na(const std::optional<long long>& v) { return v ? static_cast<double>(*v) : kNotAvailable; }

// K and R must both hold at least L entries, as they are read by locus without a bounds check. The
// last column shows the pooled range, which is measured over all samples together and is not the
// mean of the sample ranges.
void write_size_range(TableWriter& w, int L, const std::vector<double>& K,
                      const std::vector<std::optional<long long>>& R) {
  const TableSpec& table = kSizeRangeTable;
  const int length = w.begin(table);
  const RowForm plain = RowForm::Plain;
  TSumStat& ss = w.sumStat;
  // Loci without an allele in any sample are left out of the totals.
  double gwSum = 0.0;
  int gwLoci = 0;
  std::vector<double> ranges;
  for (int l = 0; l < L; ++l) {
    const auto at = static_cast<std::size_t>(l);
    // The line is left open by put so that the pooled range can be added as its last cell.
    w.put(std::to_string(l + 1), w.locus_cells(&PopGenetics::locusSizeRange, l), plain, w.layout(6, -1, 3));
    w.tail(value_or_na(R[at]), -1);
    w.out << "\n";
    // Skipped only after the line is complete: the locus still has its row, with N.A. in the last
    // cell, but does not enter the pooled mean.
    if (!R[at]) continue;
    ranges.push_back(static_cast<double>(*R[at]));
    // K is NaN for a locus that the pooled database lacks. Its range still counts in the mean
    // range, but it adds nothing to the index and is not in its divisor.
    if (!std::isnan(K[at])) {
      // Number of alleles over the number of sizes that the range spans. With 5 alleles and a
      // range of 9 the locus adds 5 / 10 = 0.5. The added 1 also keeps the divisor from being 0
      // when all alleles have one size.
      gwSum += K[at] / (static_cast<double>(*R[at]) + 1.0);
      ++gwLoci;
    }
  }
  // Set without asking whether it is wanted, and 0 when no locus contributed.
  ss.totGW = gwLoci > 0 ? gwSum / gwLoci : 0.0;
  w.line(length);
  const MeanSd pooled = mean_and_sd(ranges);

  const RowLayout layout = w.layout(6, 3, 3);
  const std::vector<Cell> means = w.cells(plain, [](const PopGenetics& p) { return p.meanSizeRange; });
  const RowSummary s = w.put("Mean", means, plain, layout);
  w.tail(pooled.mean, 3);
  w.out << "\n";
  store_cells(ss.allRange, means);
  // The mean and s.d. of the range are stored directly, with no wanted flags to ask, unlike those
  // of the other tables.
  ss.meanRange = summary_mean(s);
  ss.sdRange = summary_sd(s);
  ss.totRange = pooled.mean;

  const std::vector<Cell> sds = w.cells(plain, [](const PopGenetics& p) { return p.sdSizeRange; });
  w.put("s.d.", sds, plain, layout);
  w.tail(pooled.sd, 3);
  w.out << "\n";
  store_cells(ss.allSdRange, sds);
  w.end(table, length);
}

// There is no pooled column here, so complete lines are written with row. The per-locus indices
// and their mean and s.d. were left in the samples earlier; this only shows them and fills the
// slots.
void write_garza_williamson(TableWriter& w, int L) {
  const TableSpec& table = kGarzaWilliamsonTable;
  const int length = w.begin(table);
  const RowLayout layout = w.layout(6, 5, 5);
  const RowForm plain = RowForm::Plain;
  for (int l = 0; l < L; ++l)
    w.row(std::to_string(l + 1), w.locus_cells(&PopGenetics::locusGarzaWilliamson, l), plain, layout);
  w.line(length);
  TSumStat& ss = w.sumStat;
  const std::vector<Cell> means = w.cells(plain, [](const PopGenetics& p) { return p.meanGarzaWilliamson; });
  store_summary(w.row("Mean", means, plain, layout), ss.wantMeanGW, ss.meanGW, ss.wantSdGW, ss.sdGW);
  store_cells(ss.allGW, means);
  const std::vector<Cell> sds = w.cells(plain, [](const PopGenetics& p) { return p.sdGarzaWilliamson; });
  w.row("s.d.", sds, plain, layout);
  store_cells(ss.allSdGW, sds);
  w.end(table, length);
}

// Unlike the other size tables, this one also changes the samples: the indices are worked out
// while the locus rows are written, and their mean and s.d. are stored in each sample and then
// read back for the last two rows.
void write_modified_garza_williamson(TableWriter& w, int L, const std::vector<std::optional<long long>>& R) {
  const TableSpec& table = kModifiedGarzaWilliamsonTable;
  const int length = w.begin(table);
  const RowLayout layout = w.layout(6, 5, 5);
  const RowForm plain = RowForm::Plain;
  // Each sample's modified indices over the loci that have a pooled range.
  std::vector<std::vector<double>> perSample(w.pass.samples.size());
  for (int l = 0; l < L; ++l) {
    std::vector<Cell> cells;
    for (std::size_t s = 0; s < w.pass.samples.size(); ++s) {
      const PopGenetics& p = *w.pass.samples[s];
      const double gw = locus_entry(p.locusGarzaWilliamson, l);
      const double range = locus_entry(p.locusSizeRange, l);
      const std::optional<long long>& pooled = R[static_cast<std::size_t>(l)];
      // An index needs the pooled range as well as the sample's own index and range. The NaN test
      // must stay ahead of the call below, because converting a NaN range to int is undefined.
      if (!pooled || std::isnan(gw) || std::isnan(range)) {
        cells.push_back({kNotAvailable, CellKind::NotAvailable});
        continue;
      }
      const double g = modified_garza_williamson(gw, static_cast<int>(range), *pooled);
      // Collected by sample while the cells are collected by locus, so that the means can be taken
      // down the columns once all rows are written.
      perSample[s].push_back(g);
      cells.push_back(classify_cell(g, plain));
    }
    w.row(std::to_string(l + 1), cells, plain, layout);
  }
  w.line(length);
  // A sample without such a locus has no modified index (N.A.).
  for (std::size_t s = 0; s < w.pass.samples.size(); ++s) {
    PopGenetics& p = *w.pass.samples[s];
    const MeanSd m = mean_and_sd(perSample[s]);
    // Without this test a sample with no index at all would show a mean of 0, as if it had been
    // measured.
    p.meanModifiedGW = perSample[s].empty() ? kNotAvailable : m.mean;
    p.sdModifiedGW = perSample[s].empty() ? kNotAvailable : m.sd;
  }
  TSumStat& ss = w.sumStat;
  // Built only now because the loop above has just set the field.
  const std::vector<Cell> means = w.cells(plain, [](const PopGenetics& p) { return p.meanModifiedGW; });
  store_cells(ss.allNGW, means);
  store_summary(w.row("Mean", means, plain, layout), ss.wantMeanNGW, ss.meanNGW, ss.wantSdNGW, ss.sdNGW);
  const std::vector<Cell> sds = w.cells(plain, [](const PopGenetics& p) { return p.sdModifiedGW; });
  w.row("s.d.", sds, plain, layout);
  store_cells(ss.allSdNGW, sds);
  w.end(table, length);
}

}  // namespace

// The number of loci comes from K, which has one entry per locus. The pooled ranges are worked out
// once and shared by the first and last table, so both leave out the same loci.
void write_size_tables(TableWriter& w, const std::vector<double>& K) {
  const int L = static_cast<int>(K.size());
  const std::vector<std::optional<long long>> R = pooled_ranges(w.pass, L);
  write_size_range(w, L, K, R);
  write_garza_williamson(w, L);
  write_modified_garza_williamson(w, L, R);
}
