// The frame shared by the summary tables over samples: anchors, titles,
// dashed lines, headings, XML elements and rows. Internal to the writer.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "config/sumstat.h"
#include "core/arrays.h"
#include "driver/sample.h"
#include "driver/sumrow.h"
#include "population/popgen.h"

inline constexpr double kNotAvailable = std::numeric_limits<double>::quiet_NaN();

// Entry l (from 0) of a per-locus list; NaN when the list is shorter.
template <class T>
double locus_entry(const MY_TArrayAsVector<T>& list, int l) {
  return l >= 0 && l < list.count() ? static_cast<double>(list[l]) : kNotAvailable;
}

// The frame of one table: anchor tag and navigation title, title text,
// optional XML element with its samp value, label heading and width, the
// line length without the sample columns, and an optional third heading.
struct TableSpec {
  const char* tag;
  const char* navigation;
  std::string_view title;
  const char* element = nullptr;
  const char* samp = nullptr;
  std::string_view label = "Locus#";
  int labelWidth = 6;
  int lineBase = 30;
  std::string_view third = {};
  // An empty line after the opened element.
  bool blankAfterElement = false;
};

// The tables, in output order.
// clang-format off
inline constexpr TableSpec kBasicTable{"Basic", "Basic indices", "Basic properties", nullptr, nullptr, "Statistics", 20, 44};
inline constexpr TableSpec kHeterozygosityTable{"het", "Heterozygosity", "Expected heterozygosity", "sumExpHeterozygosity", "heteroz", "Locus#", 6, 42, "Tot. Het."};
inline constexpr TableSpec kThetaHInfiniteAllelesTable{"thetaH", "Theta(H)", "Theta(H) under the infinite-allele model", "sumThetaH", "thetaH"};
inline constexpr TableSpec kThetaHStepwiseTable{"thetaH", "Theta(H)", "Theta(H) under the stepwise mutation model", "sumThetaH", "thetaH"};
inline constexpr TableSpec kNumAllelesTable{"numAll", "No. of alleles", "Number of alleles", "sumNumAlleles", "numAlleles", "Locus#", 6, 42, "Tot. number"};
inline constexpr TableSpec kSizeRangeTable{"allRange", "Allelic range", "Allelic size range", "sumAllelicSizeRange", "range", "Locus#", 6, 42, "Tot. range"};
inline constexpr TableSpec kGarzaWilliamsonTable{"GW", "Garza-Williamson index", "Garza-Williamson index", "sumGWIndex", "GWIndex"};
inline constexpr TableSpec kModifiedGarzaWilliamsonTable{"GWN", "Garza-Williamson modified index", "Garza-Williamson modified index", "sumModGWIndex", "modGWIndex"};
inline constexpr TableSpec kMolecularDiversityTable{"moldiv", "Molecular diversity", "Molecular diversity indexes", "sumMolecDivIndexes", "moldiv", "Statistics", 25, 49, {}, true};
inline constexpr TableSpec kNeutralityTable{"neutests", "Neutrality tests", "Neutrality tests", nullptr, nullptr, "Statistics", 60, 84};
inline constexpr TableSpec kMismatchTable{"mismatch", "Mismatch analysis", "Mismatch analysis", nullptr, nullptr, "Statistics", 25, 49};
// clang-format on

struct TableWriter {
  const SummaryPass& pass;
  settings& options;
  std::ostream& out;
  TSumStat& sumStat;
  int n = 0;
  int width = 12;  // of a sample column

  // Anchor, title underlined from above, the XML element (or a line feed),
  // and the heading between dashed lines; returns the line length.
  int begin(const TableSpec& t);
  // The closing dashed line, then the XML element closed.
  void end(const TableSpec& t, int length);
  // In XML mode, the element closed and a line feed.
  void close_element(const char* element);
  void line(int length) { printLine(out, length); }
  // Label heading, the sample names, "Mean", "s.d." and an optional third
  // heading; a line feed. Sets right alignment, fixed notation and showpoint.
  void heading(std::string_view label, int labelWidth, std::string_view third = {});

  RowLayout layout(int labelWidth, int cellDecimals, int summaryDecimals) const {
    return {labelWidth, width, cellDecimals, summaryDecimals};
  }
  // A row without its line end.
  RowSummary put(std::string_view label, const std::vector<Cell>& cells, RowForm form, const RowLayout& l) {
    return write_row(out, label, cells, form, l);
  }
  // A row with its line end.
  RowSummary row(std::string_view label, const std::vector<Cell>& cells, RowForm form, const RowLayout& l) {
    const RowSummary s = put(label, cells, form, l);
    out << "\n";
    return s;
  }
  // A third cell, 12 wide.
  void tail(double value, int decimals) {
    write_cell(out, classify_cell(value, RowForm::Plain), kSummaryWidth, decimals);
  }
  // Each sample's entry l (from 0) of a per-locus list.
  template <class T>
  std::vector<Cell> locus_cells(MY_TArrayAsVector<T> PopGenetics::*list, int l) const {
    std::vector<Cell> c;
    locus_cells_into(c, list, l);
    return c;
  }
  // The same into `c`, whose room serves the next locus.
  template <class T>
  void locus_cells_into(std::vector<Cell>& c, MY_TArrayAsVector<T> PopGenetics::*list, int l) const {
    c.clear();
    for (const PopGenetics* p : pass.samples) c.push_back(classify_cell(locus_entry(p->*list, l), RowForm::Plain));
  }

  // One cell per sample from `get`.
  template <class Get>
  std::vector<Cell> cells(RowForm form, Get get) const {
    std::vector<Cell> c;
    c.reserve(pass.samples.size());
    for (PopGenetics* p : pass.samples) c.push_back(classify_cell(static_cast<double>(get(*p)), form));
    return c;
  }

  // `c` with the cells of the samples where `defined` is false marked as
  // conventional values: shown, but left out of the means over samples.
  template <class Defined>
  std::vector<Cell> conventional_unless(std::vector<Cell> c, Defined defined) const {
    for (std::size_t i = 0; i < c.size() && i < pass.samples.size(); ++i)
      if (c[i].kind == CellKind::Value && !defined(*pass.samples[i])) c[i].kind = CellKind::Conventional;
    return c;
  }

  // `c`, a statistic over the sites of sequences, with the cells of the
  // samples that have no usable site (every site dropped for missing data)
  // marked not available: the statistic rests on nothing there.
  std::vector<Cell> over_sites(std::vector<Cell> c) const {
    for (std::size_t i = 0; i < c.size() && i < pass.samples.size(); ++i)
      if (!has_usable_site(*pass.samples[i])) c[i].kind = CellKind::NotAvailable;
    return c;
  }
  // A sequence sample without usable site has a haplotype count and a gene
  // diversity only by its labels: haplotypes defined by the distances
  // between its sequences would all be one.
  std::vector<Cell> over_haplotypes(std::vector<Cell> c) const {
    return options.InferHaplotypeDefinitionFromDistanceMatrix && !unphased() ? over_sites(std::move(c)) : c;
  }
  // False for a sequence sample whose site census kept no site.
  bool has_usable_site(const PopGenetics& p) const {
    return !dna_or_rflp() || p.numUsableSites > 0 || p.usableSites.empty() ||
           std::any_of(p.usableSites.begin(), p.usableSites.end(), [](int u) { return u != 0; });
  }

  // The data are genotypes of unknown phase (by the settings' copies of the profile).
  bool unphased() const;
  bool dna_or_rflp() const { return pass.dataType == DNA || pass.dataType == RFLP; }
  bool wants(long taskBits) const;
};

// Substitution sites of a DNA or RFLP sample; NaN for another class.
double substitution_sites(const PopGenetics& p);

// Replaces `list` with the slot values of the cells.
void store_cells(TSumStat::ValueList& list, const std::vector<Cell>& cells);
// Stores the summary's mean and s.d. into the slots whose flags are set.
void store_summary(const RowSummary& s, bool wantMean, double& mean, bool wantSd, double& sd);

// The sections.
void write_basic_section(TableWriter& w);
// `K`: the number of pooled alleles of each locus (NaN when unknown).
void write_size_tables(TableWriter& w, const std::vector<double>& K);
void write_molecular_diversity_section(TableWriter& w);
void write_neutrality_section(TableWriter& w);
void write_mismatch_section(TableWriter& w);
