// Rows of the summary tables and the small statistics behind them: which
// cells enter a mean, how a row is laid out, theta from heterozygosity, the
// pooled size range and modified Garza-Williamson index, and the counts of
// substitution sites over samples.
#include "driver/sumrow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/garza_williamson.h"
#include "driver/sitecount.h"
#include "driver/thetah.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfiniteSentinel = 3.4028234663852886e38;
const double kRoot2 = std::sqrt(2.0);

std::vector<Cell> cells_of(const std::vector<double>& values, RowForm form) {
  std::vector<Cell> c;
  for (double v : values) c.push_back(classify_cell(v, form));
  return c;
}

TEST(SummaryRow, OnlyAvailableFiniteCellsEnterTheMean) {
  struct Case {
    const char* what;
    std::vector<double> values;
    RowForm form;
    bool available;
    double mean, sd;
  };
  const std::vector<Case> cases = {
      {"guarded N.A. left out", {0.9, -1.0, 0.9}, RowForm::Guarded, true, 0.9, 0.0},
      {"guarded, mean of the rest", {0.2, -1.0, 0.5}, RowForm::Guarded, true, 0.35, 0.2121320344},
      {"flagged with an N.A.", {0.2, -1.0, 0.5}, RowForm::Flagged, false, 0, 0},
      {"plain keeps -1", {-1.0, -3.0}, RowForm::Plain, true, -2.0, kRoot2},
      {"plain drops sentinels", {1.0, kInfiniteSentinel, 3.0, -kInfiniteSentinel}, RowForm::Plain, true, 2.0, kRoot2},
      {"plain drops NaN", {kNaN, 4.0}, RowForm::Plain, true, 4.0, 0.0},
      {"no valid cell", {kNaN, kInfiniteSentinel}, RowForm::Plain, false, 0, 0},
      {"guarded, all not computed", {-1.0, -1.0}, RowForm::Guarded, false, 0, 0},
      {"flagged drops an infinite cell", {2.0, kInfiniteSentinel, 4.0}, RowForm::Flagged, true, 3.0, kRoot2},
  };
  for (const Case& c : cases) {
    const RowSummary s = summarize_row(cells_of(c.values, c.form), c.form);
    EXPECT_EQ(s.available, c.available) << c.what;
    if (!c.available) {
      EXPECT_TRUE(std::isnan(summary_mean(s))) << c.what;
      EXPECT_TRUE(std::isnan(summary_sd(s))) << c.what;
      continue;
    }
    EXPECT_NEAR(s.mean, c.mean, 1e-9) << c.what;
    EXPECT_NEAR(s.sd, c.sd, 1e-9) << c.what;
  }
}

TEST(SummaryRow, SlotValuesNeverCarrySentinels) {
  EXPECT_TRUE(std::isnan(line_value(classify_cell(-1.0, RowForm::Guarded))));
  EXPECT_EQ(line_value(classify_cell(-1.0, RowForm::Plain)), -1.0);
  EXPECT_TRUE(std::isnan(line_value(classify_cell(kNaN, RowForm::Plain))));
  EXPECT_EQ(line_value(classify_cell(kInfiniteSentinel, RowForm::Plain)), std::numeric_limits<double>::infinity());
  EXPECT_EQ(line_value(classify_cell(-kInfiniteSentinel, RowForm::Plain)), -std::numeric_limits<double>::infinity());
}

TEST(SummaryRow, LayoutOfIntegerAndRealRows) {
  std::ostringstream out;
  RowLayout integers{20, 12, -1, 3};
  write_row(out, "No. of loci", cells_of({300, 7}, RowForm::Plain), RowForm::Plain, integers);
  out << "\n";
  RowLayout reals{6, 12, 5, 5};
  write_row(out, "1", cells_of({0.25, -1.0}, RowForm::Guarded), RowForm::Guarded, reals);
  out << "\n";
  write_row(out, "2", cells_of({1.0}, RowForm::Plain), RowForm::Plain, reals);
  EXPECT_EQ(out.str(),
            "         No. of loci         300           7     153.500     207.182\n"
            "     1     0.25000        N.A.     0.25000     0.00000\n"
            "     2     1.00000     1.00000     0.00000");
}

// A row written cell by cell through write_cell, as the table layout defines it.
std::string cell_by_cell(std::ostream& out, std::string_view label, const std::vector<Cell>& cells, RowForm form,
                         const RowLayout& layout, const Cell* tail, int tailDecimals) {
  std::ostringstream text;
  text.fill(out.fill());
  text.precision(out.precision());
  text << std::right << std::setw(layout.labelWidth) << label;
  for (const Cell& c : cells) write_cell(text, c, layout.cellWidth, layout.cellDecimals);
  const RowSummary s = summarize_row(cells, form);
  const CellKind kind = s.available ? CellKind::Value : CellKind::NotAvailable;
  write_cell(text, {s.mean, kind}, kSummaryWidth, layout.summaryDecimals);
  write_cell(text, {s.sd, kind}, kSummaryWidth, layout.summaryDecimals);
  if (tail) {
    write_cell(text, *tail, kSummaryWidth, tailDecimals);
    text << "\n";
  }
  out.precision(text.precision());
  return text.str();
}

TEST(SummaryRow, RepeatedRowsAsCellByCell) {
  // Rows that repeat the cells of the row before (monomorphic loci) reuse
  // their text: the labels, a sign of zero, the decimals, the fill and the
  // third cell must still tell them apart.
  struct Row {
    std::string label;
    std::vector<double> values;
    RowLayout layout;
    char fill;
    double tail;  // NaN: no third cell
    int tailDecimals;
  };
  const RowLayout reals{6, 12, 5, 5}, integers{6, 12, -1, 3};
  const std::vector<Row> rows = {
      {"1", {0.0, 0.0, 0.0}, reals, ' ', 0.0, 5},      {"2", {0.0, 0.0, 0.0}, reals, ' ', 0.0, 5},
      {"3", {0.0, -0.0, 0.0}, reals, ' ', 0.0, 5},     {"10", {0.0, -0.0, 0.0}, reals, ' ', 0.25, 5},
      {"11", {0.0, -0.0, 0.0}, integers, ' ', 0.25, -1}, {"12", {0.0, -0.0, 0.0}, integers, '*', 2.0, -1},
      {"13", {1.0, 1.0, 1.0}, integers, ' ', kNaN, 0},  {"14", {1.0, 1.0, 1.0}, integers, ' ', 1.0, -1},
      {"15", {1.0, 1.0, 1.0}, reals, ' ', kNaN, 0},
  };
  for (const Row& r : rows) {
    const std::vector<Cell> cells = cells_of(r.values, RowForm::Plain);
    std::ostringstream out, expectedState;
    out.fill(r.fill);
    out.precision(11);
    expectedState.fill(r.fill);
    expectedState.precision(11);
    const bool hasTail = !std::isnan(r.tail);
    const Cell tail = classify_cell(hasTail ? r.tail : 0.0, RowForm::Plain);
    const std::string expected =
        cell_by_cell(expectedState, r.label, cells, RowForm::Plain, r.layout, hasTail ? &tail : nullptr, r.tailDecimals);
    if (hasTail)
      write_row_with_tail(out, r.label, cells, RowForm::Plain, r.layout, tail, r.tailDecimals);
    else
      write_row(out, r.label, cells, RowForm::Plain, r.layout);
    EXPECT_EQ(out.str(), expected) << r.label;
    EXPECT_EQ(out.precision(), expectedState.precision()) << r.label;
    EXPECT_EQ(out.flags() & (std::ios::fixed | std::ios::showpoint | std::ios::right),
              std::ios::fixed | std::ios::showpoint | std::ios::right)
        << r.label;
  }
}

TEST(SummaryRow, BatchOfLocusRowsAsCellByCell) {
  // A table of many loci, written in pieces: mostly one repeated row, rows
  // returning to a text met two rows before, a locus without data, one
  // cell in scientific notation, and labels past the width.
  RowLayout layout{6, 12, 5, 5};
  layout.scientificFrom = 1e6;
  std::ostringstream out, expectedState;
  for (std::ostream* s : {static_cast<std::ostream*>(&out), static_cast<std::ostream*>(&expectedState)}) {
    s->fill('.');
    s->precision(11);
  }
  std::string expected;
  {
    RowBatch batch(out);
    for (long long l = 1; l <= 120; ++l) {
      std::vector<double> values{0.0, 0.0, 0.0};
      double tail = 0.0;
      if (l % 7 == 0) values = {0.5, 0.0, 0.25}, tail = 0.125;
      if (l % 7 == 1 && l > 1) values = {0.5, 0.0, 0.25};
      if (l == 50) values = {kNaN, kNaN, kNaN}, tail = kNaN;
      if (l == 90) values = {2e6, 0.5, 0.0};
      const long long label = l == 120 ? 12345678 : l;
      const std::vector<Cell> cells = cells_of(values, RowForm::Plain);
      const Cell tailCell = classify_cell(tail, RowForm::Plain);
      if (l == 90) {
        // The scientific row as the row writer alone writes it.
        std::ostringstream alone;
        alone.fill('.');
        alone.precision(expectedState.precision());
        write_row_with_tail(alone, std::to_string(label), cells, RowForm::Plain, layout, tailCell, 5);
        expected += alone.str();
        expectedState.precision(alone.precision());
      } else {
        expected += cell_by_cell(expectedState, std::to_string(label), cells, RowForm::Plain, layout, &tailCell, 5);
      }
      const RowSummary s = batch.row_with_tail(label, cells, RowForm::Plain, layout, tailCell, 5);
      const RowSummary want = summarize_row(cells, RowForm::Plain);
      EXPECT_EQ(s.available, want.available) << l;
      if (want.available) {
        EXPECT_EQ(s.mean, want.mean) << l;
      }
    }
  }
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(out.precision(), expectedState.precision());
  EXPECT_EQ(out.flags() & (std::ios::fixed | std::ios::showpoint | std::ios::right),
            std::ios::fixed | std::ios::showpoint | std::ios::right);
}

TEST(SummaryRow, BatchRepeatsTheRowBeforeUnderTheNextLabels) {
  // The row before again under later labels, counted across a carry into
  // the padding, one filling the width and one past it, and with a fill
  // that is a digit; no row to repeat at the start or after a row in
  // scientific notation.
  RowLayout layout{6, 12, 5, 5};
  layout.scientificFrom = 1e6;
  for (char fill : {' ', '0'}) {
    std::ostringstream out, expectedState;
    for (std::ostream* s : {static_cast<std::ostream*>(&out), static_cast<std::ostream*>(&expectedState)}) {
      s->fill(fill);
      s->precision(11);
    }
    const std::vector<Cell> cells = cells_of({0.5, 0.0, 0.25}, RowForm::Plain);
    const std::vector<Cell> large = cells_of({2e6, 0.0, 0.25}, RowForm::Plain);
    const Cell tail = classify_cell(0.125, RowForm::Plain);
    std::string expected;
    {
      RowBatch batch(out);
      EXPECT_FALSE(batch.repeat_with_label(1));
      for (long long label : {8LL, 9LL, 10LL, 99LL, 100LL, 101LL, 99998LL, 99999LL, 100000LL, 999999LL, 1000000LL,
                              1000001LL, 7LL}) {
        expected += cell_by_cell(expectedState, std::to_string(label), cells, RowForm::Plain, layout, &tail, 5);
        if (label == 8 || label == 99 || label == 99998 || label == 999999 || label == 7)
          batch.row_with_tail(label, cells, RowForm::Plain, layout, tail, 5);
        else
          EXPECT_TRUE(batch.repeat_with_label(label)) << label;
      }
      std::ostringstream alone;
      alone.fill(fill);
      alone.precision(expectedState.precision());
      write_row_with_tail(alone, "2", large, RowForm::Plain, layout, tail, 5);
      expected += alone.str();
      batch.row_with_tail(2, large, RowForm::Plain, layout, tail, 5);
      EXPECT_FALSE(batch.repeat_with_label(3));
    }
    EXPECT_EQ(out.str(), expected) << fill;
  }
}

TEST(SummaryRow, BatchRepeatsARunOfRows) {
  // A run of repeats under consecutive labels, through carries (9 -> 10,
  // 99 -> 100, 999 -> 1000) and many pieces, as the rows one by one; none
  // without a row before, and an empty run writes nothing.
  RowLayout layout{6, 12, 5, 5};
  std::ostringstream out, expectedState;
  for (std::ostream* s : {static_cast<std::ostream*>(&out), static_cast<std::ostream*>(&expectedState)}) {
    s->precision(11);
  }
  const std::vector<Cell> cells = cells_of({0.5, 0.0, 0.25}, RowForm::Plain);
  const Cell tail = classify_cell(0.125, RowForm::Plain);
  std::string expected;
  {
    RowBatch batch(out);
    EXPECT_FALSE(batch.repeat_with_labels(1, 3));
    EXPECT_FALSE(batch.can_repeat());
    for (long long label = 5; label <= 1200; ++label)
      expected += cell_by_cell(expectedState, std::to_string(label), cells, RowForm::Plain, layout, &tail, 5);
    batch.row_with_tail(5, cells, RowForm::Plain, layout, tail, 5);
    EXPECT_TRUE(batch.can_repeat());
    EXPECT_TRUE(batch.repeat_with_labels(6, 0));
    EXPECT_TRUE(batch.repeat_with_labels(6, 1195));
  }
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(out.precision(), expectedState.precision());
}

TEST(SummaryRow, BatchRunsOfEveryLabelWidth) {
  // Runs that start inside a decade and at one, outgrow a narrow label
  // column and resume after a different row, as the rows one by one.
  const std::vector<Cell> cells = cells_of({0.5, 0.0, 0.25}, RowForm::Plain);
  const std::vector<Cell> other = cells_of({0.75, 1.0, 0.0}, RowForm::Plain);
  const Cell tail = classify_cell(0.125, RowForm::Plain);
  for (int width : {1, 2, 3, 6}) {
    const RowLayout layout{width, 12, 5, 5};
    std::ostringstream out, expectedState;
    std::string expected;
    {
      RowBatch batch(out);
      long long label = 1;
      for (long long next : {37LL, 120LL, 131LL, 1150LL}) {
        batch.row_with_tail(label, cells, RowForm::Plain, layout, tail, 5);
        EXPECT_TRUE(batch.repeat_with_labels(label + 1, next - label - 1));
        for (long long l = label; l < next; ++l)
          expected += cell_by_cell(expectedState, std::to_string(l), cells, RowForm::Plain, layout, &tail, 5);
        batch.row_with_tail(next, other, RowForm::Plain, layout, tail, 5);
        expected += cell_by_cell(expectedState, std::to_string(next), other, RowForm::Plain, layout, &tail, 5);
        label = next + 1;
      }
    }
    EXPECT_EQ(out.str(), expected) << width;
  }
}

TEST(SummaryRow, LargeCellsInScientificNotationOnly) {
  std::ostringstream out;
  RowLayout layout{25, 12, 5, 5};
  layout.scientificFrom = 100000.0;
  write_row(out, "M", cells_of({250000.0, 50000.0}, RowForm::Plain), RowForm::Plain, layout);
  write_cell(out, {2.0}, 12, 5);
  EXPECT_EQ(out.str(),
            std::string(24, ' ') + "M" + " 2.50000e+05 50000.00000150000.00000141421.35624" + "     2.00000");
}

TEST(SummaryRow, DashedLines) {
  std::ostringstream out;
  printLine(out, 3);
  printLine(out, 0);
  printLine(out, -2);
  EXPECT_EQ(out.str(), "---\n\n\n");
}

TEST(ThetaFromHeterozygosity, InfiniteAllelesAndStepwise) {
  EXPECT_DOUBLE_EQ(*theta_h_infinite_alleles(0.5), 1.0);
  EXPECT_DOUBLE_EQ(*theta_h_infinite_alleles(0.75), 3.0);
  EXPECT_DOUBLE_EQ(*theta_h_infinite_alleles(0.0), 0.0);
  EXPECT_DOUBLE_EQ(*theta_h_stepwise(0.5), 1.5);
  EXPECT_DOUBLE_EQ(*theta_h_stepwise(0.75), 7.5);
  for (double h : {1.0, 1.5, -0.1, kNaN}) {
    EXPECT_FALSE(theta_h_infinite_alleles(h)) << h;
    EXPECT_FALSE(theta_h_stepwise(h)) << h;
  }
}

TEST(GarzaWilliamsonOverSamples, PooledRangeAndModifiedIndex) {
  const std::vector<int> low{10, 16}, high{20, 30};
  EXPECT_EQ(pooled_size_range(low, high), 20);
  // A sample without an allele carries its search start values.
  const std::vector<int> lowWithEmpty{INT_MAX, 16}, highWithEmpty{-INT_MAX, 30};
  EXPECT_EQ(pooled_size_range(lowWithEmpty, highWithEmpty), 14);
  const std::vector<int> noneLow{INT_MAX, INT_MAX}, noneHigh{-INT_MAX, -INT_MAX};
  EXPECT_FALSE(pooled_size_range(noneLow, noneHigh));
  EXPECT_FALSE(pooled_size_range({}, {}));
  EXPECT_DOUBLE_EQ(modified_garza_williamson(0.5, 4, 9), 0.25);
}

TEST(SubstitutionSitesOverSamples, PrivateSites) {
  // Site 0 in sample 1 only; site 1 in samples 0 and 2; site 2 not pooled;
  // site 3 beyond sample 0's flags, a transversion in sample 2 only.
  const std::vector<int> ts0{0, 1, 1}, tv0{0, 0, 0};
  const std::vector<int> ts1{1, 0, 0, 0}, tv1{0, 0, 0, 0};
  const std::vector<int> ts2{0, 0, 0, 0}, tv2{0, 2, 0, 1};
  const std::vector<SampleSiteFlags> flags{{ts0, tv0}, {ts1, tv1}, {ts2, tv2}};
  const std::vector<bool> pooled{true, true, false, true};
  EXPECT_EQ(private_substitution_sites(pooled, flags), (std::vector<int>{0, 1, 1}));
}

TEST(SubstitutionSitesOverSamples, SitesWithThreeStatesCountInTheTotal) {
  struct Case {
    std::vector<std::string_view> names;
    bool dna;
    bool counts;
  };
  const std::vector<Case> cases = {
      {{"A", "G", "T", "N"}, true, true},  // N is an ambiguity code: 4 - 1
      {{"A", "G", "?"}, true, false},      // missing data: 3 - 1
      {{"", "A", "G"}, true, true},        // the blank and two states
      {{"A", "G"}, true, false},           // two entries
      {{"", "A", "-", "N"}, false, true},  // only the gap is left out outside DNA
      {{"", "A", "-", "N"}, true, false},  // gap and ambiguity code left out
      {{"?", "A", "G"}, true, true},       // the first entry always stays
  };
  for (const Case& c : cases) EXPECT_EQ(site_counts_in_total(c.names, '?', c.dna), c.counts) << c.names.size();
}

}  // namespace
