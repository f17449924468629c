// Neutrality tests over samples: the Ewens-Watterson, Chakraborty, Tajima
// and Fu blocks with the results each sample's tests left.
#include <iomanip>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/sample_tables.h"

namespace {

// The underline is as long as the title: "Fu's FS test" gives a line of 12.
void block_title(TableWriter& w, const char* title) {
  w.out << title << "\n";
  printLine(w.out, static_cast<int>(std::string_view(title).size()));
}

// Bundles the writer with the two layouts that the test blocks share. It is filled by position,
// and both layouts have the same type, so swapping the members would still compile but print
// counts with decimals and reals without.
struct NeutralityRows {
  TableWriter& w;
  RowLayout integers;
  RowLayout reals;

  // For cells that the caller has already built or adjusted. The summary is returned so that the
  // caller can store the mean and s.d. of the very row that was written.
  RowSummary plain(std::string_view label, std::vector<Cell> cells, bool integer = false) {
    return w.row(label, cells, RowForm::Plain, integer ? integers : reals);
  }
  // The same form reads the cells and writes the row, so the two cannot disagree on which values
  // count as N.A.
  template <class Get>
  RowSummary of(std::string_view label, RowForm form, Get get) {
    return w.row(label, w.cells(form, get), form, reals);
  }
  void sample_size() {
    plain("Sample size",
          w.cells(RowForm::Plain, [](const PopGenetics& p) { return static_cast<long long>(p.sampleSize); }), true);
  }
  // The label tells whether the haplotypes were inferred from the distance matrix or taken as
  // given. When they were inferred and the data are not genotypic, a second row shows the number
  // before the inference.
  void allele_counts() {
    const bool inferred = w.options.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    plain(inferred ? "Real no. of alleles" : "No. of alleles(unchecked)",
          w.cells(RowForm::Plain, [](const PopGenetics& p) { return p.haplotype_count(); }), true);
    if (inferred && w.pass.genotypicData == 0)
      plain("Orig. no. of alleles",
            w.cells(RowForm::Plain, [](const PopGenetics& p) { return p.original_haplotype_count(); }), true);
  }
};

}  // namespace

// Each block is written only if its task was asked for, and the Tajima and Fu blocks also need DNA
// or RFLP data. The summary slots are filled inside those two blocks, so they stay untouched when
// the block is skipped.
void write_neutrality_section(TableWriter& w) {
  const TableSpec& table = kNeutralityTable;
  const int length = w.begin(table);
  NeutralityRows rows{w, w.layout(table.labelWidth, -1, 5), w.layout(table.labelWidth, 5, 5)};
  const RowForm flagged = RowForm::Flagged;
  TSumStat& ss = w.sumStat;

  if (w.wants(settings::TASK_EWENS_WATTERSON)) {
    block_title(w, "Ewens-Watterson test");
    rows.sample_size();
    rows.allele_counts();
    rows.of("Observed F value", flagged, [](const PopGenetics& p) { return p.ewObservedF; });
    rows.of("Expected F value", flagged, [](const PopGenetics& p) { return p.ewExpectedF; });
    // The less-than sign is escaped because the label goes into a markup document, where a bare
    // one could be read as the start of a tag.
    rows.of("   Watterson test: Pr(rand F &lt;= obs F)", flagged, [](const PopGenetics& p) { return p.ewPValue; });
    rows.of("Slatkin's exact test P-value", flagged, [](const PopGenetics& p) { return p.slatkinPValue; });
  }
  if (w.wants(settings::TASK_CHAKRABORTY)) {
    block_title(w, "Chakraborty's test");
    rows.sample_size();
    rows.allele_counts();
    rows.of("Obs. homozygosity", RowForm::Guarded, [](const PopGenetics& p) { return p.homozygosity; });
    // A sample whose test did not run shows "N.A." and stays out of the mean.
    rows.of("Exp. no. of alleles", RowForm::Guarded,
            [](const PopGenetics& p) { return p.chakrabortyExpectedNumAlleles; });
    rows.of("P(k or more alleles)", flagged, [](const PopGenetics& p) { return p.chakrabortyPValue; });
  }
  if (w.wants(settings::TASK_TAJIMA) && w.dna_or_rflp()) {
    block_title(w, "Tajima's D test");
    rows.sample_size();
    rows.plain("S", w.cells(RowForm::Plain, substitution_sites), true);
    rows.of("Pi", RowForm::Plain, [](const PopGenetics& p) { return p.meanPairwiseDiff; });
    // The second function tells which samples have a defined D. The others show a value set by
    // convention, as the gene diversity of a single gene copy does in the basic table.
    const std::vector<Cell> d = w.over_sites(w.conventional_unless(
        w.cells(RowForm::Plain, [](const PopGenetics& p) { return p.tajimaDValue; }),
        [](const PopGenetics& p) { return p.tajimaDDefined; }));
    // The row is written while the argument is evaluated, and its summary goes straight to the
    // slots. The per-sample slots then take the same cells.
    store_summary(rows.plain("Tajima's D", d), ss.wantMeanTajimaD, ss.meanTajimaD, ss.wantSdTajimaD, ss.sdTajimaD);
    store_cells(ss.allTajimaD, d);
    rows.of("Tajima's D p-value", flagged, [](const PopGenetics& p) { return p.tajimaDPValue; });
  }
  if (w.wants(settings::TASK_FU_FS) && w.dna_or_rflp()) {
    block_title(w, "Fu's FS test");
    rows.allele_counts();
    // Reads the same field as the Theta_pi row of the molecular diversity table.
    rows.of("Theta_pi", flagged, [](const PopGenetics& p) { return p.thetaPi; });
    // Theta(k) and Chakraborty's test compute an expected number of alleles
    // too: this row shows Fu's own, and "N.A." where the test stopped before it.
    rows.of("Exp. no. of alleles", RowForm::Guarded, [](const PopGenetics& p) { return p.fuExpectedNumAlleles; });
    // An Fs that could not be computed is NaN and shows "N.A.".
    const std::vector<Cell> fs = w.over_sites(w.conventional_unless(
        w.cells(RowForm::Plain, [](const PopGenetics& p) { return p.fuFs; }),
        [](const PopGenetics& p) { return p.fuFsDefined; }));
    // Stored in the same way as Tajima's D: the row first, its summary into the mean and s.d.
    // slots, then the cells themselves into the per-sample slots.
    store_summary(rows.plain("FS", fs), ss.wantMeanFuFs, ss.meanFuFs, ss.wantSdFuFs, ss.sdFuFs);
    store_cells(ss.allFuFs, fs);
    rows.of("FS p-value", flagged, [](const PopGenetics& p) { return p.fuFsPValue; });
  }
  w.end(table, length);
}
