// One row of a summary table over samples: a label, one cell per sample,
// and the mean and standard deviation over the samples. Cells that are not
// available or that stand for an infinite value are shown but never enter
// the mean, so one missing result cannot drag a summary.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numtext.h"
#include "stats/sentinels.h"

// How a row shows its cells and summary.
//  Plain: every cell shows its value.
//  Guarded: a negative cell is a result that was not computed ("N.A.").
//  Flagged: as guarded, and any "N.A." cell makes the summary "N.A.".
enum class RowForm { Plain, Guarded, Flagged };

// Conventional: the value a sample shows where the statistic is not
// defined (Tajima's D of a sample without segregating site, Fs of one
// allele, H of one gene copy: 0); shown and reported, never averaged.
enum class CellKind { Value, NotAvailable, Infinite, Conventional };

struct Cell {
  double value = 0.0;
  CellKind kind = CellKind::Value;
};

// The cell of a value in a row of `form`: NaN and, outside plain rows,
// negative values are not available; infinities and the infinite-value
// sentinel (the largest single-precision value) are infinite.
inline Cell classify_cell(double value, RowForm form) {
  if (std::isnan(value)) return {value, CellKind::NotAvailable};
  if (form != RowForm::Plain && value < 0.0) return {value, CellKind::NotAvailable};
  if (std::isinf(value) || std::fabs(value) >= infinite_theta) return {value, CellKind::Infinite};
  return {value, CellKind::Value};
}
// The value a summary-statistics slot receives for a cell: NaN when not
// available, an infinity for an infinite cell, else the value.
double line_value(const Cell& cell);

struct RowSummary {
  bool available = false;  // false: the summary cells show "N.A."
  double mean = 0.0;
  double sd = 0.0;
};
// Mean and standard deviation (with the factor m / (m - 1)) over the m
// cells holding a value; not available when there is none or, for a
// flagged row, when a cell is not available.
RowSummary summarize_row(std::span<const Cell> cells, RowForm form);
// The mean and the standard deviation as slots receive them (NaN when the
// summary is not available).
double summary_mean(const RowSummary& s);
double summary_sd(const RowSummary& s);

struct RowLayout {
  int labelWidth = 20;
  int cellWidth = 12;
  int cellDecimals = 5;  // < 0: cells are integers
  int summaryDecimals = 5;
  // Cells at or above this value are written in scientific notation.
  double scientificFrom = std::numeric_limits<double>::infinity();
};

// Width of the mean and s.d. columns.
inline constexpr int kSummaryWidth = 12;

// One cell right-aligned in `width`: "N.A.", an integer (decimals < 0), or
// fixed notation with `decimals`. Leaves the stream in fixed notation with
// shown decimal point and right alignment.
void write_cell(std::ostream& out, const Cell& cell, int width, int decimals);
// The label, the cells and the two summary cells, without a line end;
// returns the summary.
RowSummary write_row(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                     const RowLayout& layout);

// write_row, then a third cell in the summary width and the line end.
RowSummary write_row_with_tail(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                               const RowLayout& layout, const Cell& tail, int tailDecimals);

// The rows of a per-locus table, written as write_row_with_tail writes them
// one by one (the same text, the stream left in the same state) but gathered
// in memory and handed to the stream in large pieces. Nothing else may write
// to the stream until flush(), which the destructor calls.
class RowBatch {
public:
  explicit RowBatch(std::ostream& out) : out_(out) {}
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;
  ~RowBatch() { flush(); }
  // write_row_with_tail with the label `label` written as a number.
  RowSummary row_with_tail(long long label, std::span<const Cell> cells, RowForm form, const RowLayout& layout,
                           const Cell& tail, int tailDecimals);
  // The row before again (the same cells, tail, form and layout) under the
  // label `label`: false, writing nothing, when there is no such row in
  // the batch. Most loci of sequences repeat the row of the locus before.
  bool repeat_with_label(long long label) { return repeat_with_labels(label, 1); }
  // The same for `count` rows under the labels label, label + 1, ...
  bool repeat_with_labels(long long label, long long count);
  // Whether the row before can be repeated.
  bool can_repeat() const { return lastWritten_ && out_.fill() == last_.fill; }
  // The rows gathered so far into the stream.
  void flush();

private:
  // Pieces stay below the size where copying and clearing memory switch
  // to string instructions, which cost per byte.
  static constexpr std::size_t kPiece = 1536;
  // Whether the row repeats the one before in everything but its label.
  bool repeats(std::span<const Cell> cells, RowForm form, const RowLayout& layout, const Cell& tail,
               int tailDecimals, char fill) const;

  // The label, then the text after it of the row before.
  void put_labelled_rest(long long label, int width, char fill);
  // The row kept counted up to the label `label`, the next one, and added
  // to the text; false, doing nothing, where the row must be formed anew.
  bool count_up(long long label, int width, char fill);
  // Whether the row kept can be counted up to the label `label`.
  bool counts_on(long long label, int width, char fill) const {
    return rowLabel_ >= 0 && label == rowLabel_ + 1 && width == rowLabelWidth_ && fill == rowFill_;
  }
  // The kept row counted up to its next label, in place; false, changing
  // nothing, where the label needs more room than the row gives it.
  bool next_row_label();
  // Up to `count` (> 0) rows under the labels after the kept row's, as many
  // as fill the piece, each the kept row counted up; the number written.
  long long copy_counted_rows(long long count);

  std::ostream& out_;
  TextLine text_;
  // The last row written from last_, whole, and its label, so that the next
  // row under the next number is mostly that text with one digit changed.
  std::string row_;
  long long rowLabel_ = -1;  // -1: none kept
  int rowLabelWidth_ = 0;
  char rowFill_ = ' ';
  std::size_t rowLabelLength_ = 0;
  int precision_ = -1;  // the precision the last row that sets one leaves
  bool pending_ = false;
  // The row before, with the text after its label.
  struct Last {
    bool valid = false;
    std::vector<Cell> cells;
    RowForm form = RowForm::Plain;
    RowLayout layout;
    Cell tail;
    int tailDecimals = 0;
    char fill = ' ';
    std::string rest;
    int precision = -1;
    RowSummary summary;
  } last_;
  bool lastWritten_ = false;  // the row before was written from last_
};

// `count` '-' characters and a line end (only the line end for count <= 0).
std::ostream& printLine(std::ostream& out, int count);
